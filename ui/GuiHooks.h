#pragma once
#include "app/AppHooks.h"

#include <QPointer>
#include <QWidget>

// The popup half of the core's hooks: messages and questions open a PlayerPopup over the
// host, requests the server request popup over the request host (the content frame). The
// main window derives from it for the content and navigation half.
class GuiHooks : public AppHooks
{
public:
    explicit GuiHooks(QWidget* host, QWidget* requestHost = nullptr);

    void setHosts(QWidget* host, QWidget* requestHost = nullptr);

    void showMessage(const QString& title, const QString& text, int type, int timeoutSec) override;
    bool askQuestion(const QString& title, const QString& text, int type, int timeoutSec,
                     const QList<QPair<int, QString>>& buttons, int pendingAnswer,
                     std::function<void(int)> onAnswer) override;
    bool serverResponseFeedback(const QJsonObject& request, const QString& busyText, const QString& okText,
                                const QString& errorText, const QModelIndex& index) override;

private:
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_requestHost;
};
