/*
 * Carries out the core's hook calls with no state of its own beyond two guarded host pointers.
 * Calls that open a popup test their host first and do nothing, or return false, when it is null;
 * the settings calls test the global g_settings in the same way. Content and navigation calls go
 * straight on to the ShellHooks instance.
 */
#include "shell/GuiHooks.h"

#include "dialogs/settings.h"
#include "kit/PlayerPopup.h"
#include "kit/ShellHooks.h"
#include "kit/serverResponseFeedback.h"

GuiHooks::GuiHooks(QWidget* host, QWidget* requestHost)
{
    setHosts(host, requestHost);
}

void GuiHooks::setHosts(QWidget* host, QWidget* requestHost)
{
    m_host = host;
    // Without a request host, both kinds of popup share the one host.
    m_requestHost = requestHost ? requestHost : host;
}

void GuiHooks::showMessage(const QString& title, const QString& text, int type, int timeoutSec)
{
    // The QPointer turns null when the host is destroyed, so a late message is dropped.
    if (m_host)
        new PlayerPopup(title, text, type, m_host, timeoutSec);
}

bool GuiHooks::askQuestion(const QString& title, const QString& text, int type, int timeoutSec,
                           const QList<QPair<int, QString>>& buttons, int pendingAnswer,
                           std::function<void(int)> onAnswer)
{
    // On false no popup exists and onAnswer is never called.
    if (!m_host)
        return false;
    auto* popup = new PlayerPopup(title, text, type, m_host, timeoutSec);
    for (const auto& button : buttons)
        popup->addWarningButton(button.first, button.second);
    popup->restartTimer(pendingAnswer);
    // Calling an empty std::function throws, so one is not connected. With the popup as context,
    // the connection ends with it.
    if (onAnswer)
        QObject::connect(popup, &PlayerPopup::result, popup, [onAnswer](int code) { onAnswer(code); });
    return true;
}

bool GuiHooks::serverResponseFeedback(const QJsonObject& request, const QString& busyText, const QString& okText,
                                      const QString& errorText, const QModelIndex& index)
{
    if (!m_requestHost)
        return false;
    // The leading :: is needed: inside this method the plain name finds the method, not the class.
    new ::serverResponseFeedback(m_requestHost, request, busyText, okText, errorText, index, true);
    return true;
}

bool GuiHooks::settingsDialogOpen() const
{
    return g_settings != nullptr;
}

QObject* GuiHooks::settingsDialogContext() const
{
    // Null while no settings dialog exists, so callers must check it.
    return g_settings ? g_settings->deferredContext() : nullptr;
}

void GuiHooks::settingsThemeChanged()
{
    if (g_settings)
        emit g_settings->themeChanged();
}

void GuiHooks::settingsPlusChanged()
{
    if (g_settings)
        emit g_settings->plusChanged();
}

void GuiHooks::setContentModelData(const QModelIndex& index, const QVariant& value, int role)
{
    ShellHooks::instance()->setModelData(index, value, role);
}

void GuiHooks::contentLocalRecordingChanged()
{
    ShellHooks::instance()->localRecordingChanged();
}

void GuiHooks::contentFavoritesChanged()
{
    ShellHooks::instance()->favoritesChanged();
}

void GuiHooks::contentFilterChanged()
{
    ShellHooks::instance()->reloadContent();
}

void GuiHooks::contentLocalPodcastChanged()
{
    ShellHooks::instance()->localPodcastChanged();
}

void GuiHooks::setCurrentNavItem(int menuItemId)
{
    // A main entry alone: its first page.
    ShellHooks::instance()->navigate(menuItemId, -1);
}

void GuiHooks::setCurrentNavSubItem(int mainItemId, int subItemId)
{
    ShellHooks::instance()->navigate(mainItemId, subItemId);
}
