#pragma once
#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread (self-pipe), so that the
// recorder can finish its running recordings before it ends.
class TerminationSignal : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;

    // False when the pipe or the handlers could not be set up.
    bool isInstalled() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private slots:
    void onReadable();

private:
    QSocketNotifier* m_notifier = nullptr;
};
