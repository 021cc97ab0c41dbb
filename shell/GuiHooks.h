#pragma once
#include "base/AppHooks.h"

#include <QPointer>
#include <QWidget>

// The window's side of the core's hooks: messages and questions open a PlayerPopup over the
// host, requests the server request popup over the request host (the content frame); the
// content and navigation calls go to the main window through ShellHooks.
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

    // The open settings dialog answers for the store.
    bool settingsDialogOpen() const override;
    QObject* settingsDialogContext() const override;
    void settingsThemeChanged() override;
    void settingsPlusChanged() override;

    void setContentModelData(const QModelIndex& index, const QVariant& value, int role) override;
    void contentLocalRecordingChanged() override;
    void contentFavoritesChanged() override;
    void contentFilterChanged() override;
    void contentLocalPodcastChanged() override;
    void setCurrentNavItem(int menuItemId) override;
    void setCurrentNavSubItem(int mainItemId, int subItemId) override;

private:
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_requestHost;
};
