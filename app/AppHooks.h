#pragma once
#include <QJsonObject>
#include <QModelIndex>
#include <QString>
#include <QVariant>

// Effects of core code on the window. The window installs its implementation at
// start-up; the recorder and core tests keep the default, which does nothing.
// Add a method here (with an empty default) when core code needs a new effect.
class AppHooks
{
public:
    virtual ~AppHooks() = default;

    static AppHooks* instance();          // never null
    static void install(AppHooks* hooks); // nullptr restores the empty default

    // Popups.
    virtual void showMessage(const QString& title, const QString& text, int type, int timeoutSec)
    { Q_UNUSED(title) Q_UNUSED(text) Q_UNUSED(type) Q_UNUSED(timeoutSec) }
    // The server request popup: shows busy/ok/error texts for one request. Returns false when
    // nobody shows it (the caller then sends the request itself when it must be sent).
    virtual bool serverResponseFeedback(const QJsonObject& request, const QString& busyText, const QString& okText,
                                        const QString& errorText, const QModelIndex& index)
    { Q_UNUSED(request) Q_UNUSED(busyText) Q_UNUSED(okText) Q_UNUSED(errorText) Q_UNUSED(index) return false; }

    // Content area.
    virtual void setContentModelData(const QModelIndex& index, const QVariant& value, int role)
    { Q_UNUSED(index) Q_UNUSED(value) Q_UNUSED(role) }
    virtual void contentLocalRecordingChanged() {}
    virtual void contentFavoritesChanged() {}
    virtual void contentFilterChanged() {}

    // Navigation.
    virtual void setCurrentNavItem(int menuItemId) { Q_UNUSED(menuItemId) }

    // The open settings dialog, when there is one.
    virtual bool settingsDialogOpen() const { return false; }
    virtual void settingsThemeChanged() {}
    virtual void settingsPlusChanged() {}
};
