#pragma once
#include "kit/popupWnd.h"

#include <QJsonObject>
#include <QPersistentModelIndex>
#include <QString>

class QLabel;
class QTimer;
class WaitingSpinnerWidget;

// Sends one user action to the web interface and tells the user how it went: a busy text with
// a spinner, then the success or error text, closing a few seconds later. On success the
// affected row, list or table is brought up to date by the request's "actionName".
class serverResponseFeedback : public popupWnd
{
    Q_OBJECT
public:
    serverResponseFeedback(QWidget* parent, QJsonObject request, QString busyText, QString okText, QString errorText,
                           QModelIndex index = QModelIndex(), bool startNow = true);
    ~serverResponseFeedback() override;

    // Sends the request (an empty one only shows the success text). Connect done() before.
    void start();
    // Shows the busy text and spinner until showResult() tells how a local change went.
    void awaitResult();

    QLabel* textLabel() const { return m_label; }
    QTimer* closeTimer() const { return m_closeTimer; }
    WaitingSpinnerWidget* spinner() const { return m_spinner; }

    static constexpr int kCloseMs = 5000;
    static constexpr int kLockedCloseMs = 8000;
    static QString lockedInfoPath() { return QStringLiteral("/radio/radioaufnehmen/funkwolke/einstellungen/plus"); }

signals:
    void done(bool ok);

public slots:
    void onServerResp();
    void showResult(int result);

private:
    void applyUpdates(const QJsonObject& answer);
    void placeCentred();

    QJsonObject m_request;
    QString m_busyText;
    QString m_okText;
    QString m_errorText;
    QLabel* m_label = nullptr;
    QPersistentModelIndex m_index;
    WaitingSpinnerWidget* m_spinner = nullptr;
    QTimer* m_closeTimer = nullptr;
};
