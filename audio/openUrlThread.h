#pragma once
#include <QString>
#include <QThread>

class CAudioPlay;

// Opens a stream on a thread of its own, so the window stays responsive while the player core
// connects and, for a playlist, tries its entries. It ends when the opening does; the result
// is read from the player core afterwards.
class openUrlThread : public QThread
{
    Q_OBJECT
public:
    explicit openUrlThread(QObject* parent = nullptr);

    QString url;
    CAudioPlay* player = nullptr; // not owned

protected:
    void run() override;
};
