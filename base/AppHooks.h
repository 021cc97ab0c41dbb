#pragma once
#include <QJsonObject>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>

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
    {
        Q_UNUSED(title)
        Q_UNUSED(text)
        Q_UNUSED(type)
        Q_UNUSED(timeoutSec)
    }
    // A message popup with answer buttons (code, text) in this order and `pendingAnswer`
    // preset as its answer; timeoutSec 0 keeps it open. onAnswer gets the code the user chose.
    // Returns false when nobody shows it.
    virtual bool askQuestion(const QString& title, const QString& text, int type, int timeoutSec,
                             const QList<QPair<int, QString>>& buttons, int pendingAnswer,
                             std::function<void(int)> onAnswer)
    {
        Q_UNUSED(title)
        Q_UNUSED(text)
        Q_UNUSED(type)
        Q_UNUSED(timeoutSec)
        Q_UNUSED(buttons)
        Q_UNUSED(pendingAnswer)
        Q_UNUSED(onAnswer)
        return false;
    }
    // The server request popup: shows busy/ok/error texts for one request. Returns false when
    // nobody shows it (the caller then sends the request itself when it must be sent).
    virtual bool serverResponseFeedback(const QJsonObject& request, const QString& busyText, const QString& okText,
                                        const QString& errorText, const QModelIndex& index)
    {
        Q_UNUSED(request)
        Q_UNUSED(busyText)
        Q_UNUSED(okText)
        Q_UNUSED(errorText)
        Q_UNUSED(index)
        return false;
    }

    // Content area.
    virtual void setContentModelData(const QModelIndex& index, const QVariant& value, int role)
    {
        Q_UNUSED(index)
        Q_UNUSED(value)
        Q_UNUSED(role)
    }
    virtual void contentLocalRecordingChanged() { }
    virtual void contentFavoritesChanged() { }
    virtual void contentFilterChanged() { }
    virtual void contentLocalPodcastChanged() { }

    // Navigation.
    virtual void setCurrentNavItem(int menuItemId) { Q_UNUSED(menuItemId) }
    // Navi::setCurrentNavItem(main entry, sub entry): opens that page as if its sub entry were clicked.
    virtual void setCurrentNavSubItem(int mainItemId, int subItemId)
    {
        Q_UNUSED(mainItemId)
        Q_UNUSED(subItemId)
    }

    // The open settings dialog, when there is one.
    virtual bool settingsDialogOpen() const { return false; }
    // The open dialog as the context of its deferred work (the zoom save): that work dies with it.
    virtual QObject* settingsDialogContext() const { return nullptr; }
    virtual void settingsThemeChanged() { }
    virtual void settingsPlusChanged() { }
};
