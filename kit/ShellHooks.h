#pragma once
#include <QModelIndex>
#include <QString>
#include <QVariant>

class PopupFactory;
class QWidget;

// What the list views, row menus and panes need of the main window: playback, closing the open
// popups, the windows popups hang on, navigation and the content area's reloads. The main window
// installs its implementation; without one the calls do nothing (but close the open popups) and
// the parents are null.
// Core code uses AppHooks instead.
class ShellHooks
{
public:
    virtual ~ShellHooks() = default;

    static ShellHooks* instance();          // never null
    static void install(ShellHooks* hooks); // nullptr restores the empty default

    // Player bar: stops what plays and plays index (seq: the episode or part to play).
    virtual void playIndex(const QModelIndex& index, const QModelIndex& seq)
    {
        Q_UNUSED(index)
        Q_UNUSED(seq)
    }
    // Closes every open popup (menus, panes, dialogs, feedbacks); the default closes every
    // popup of the registry.
    virtual void closePopUps();

    // Parent of the detail panes.
    virtual QWidget* mainWindow() const { return nullptr; }
    // The main window's widget that holds the content area: parent of dialogs and feedbacks.
    virtual QWidget* contentHost() const { return nullptr; }

    // Side navigation: shows the page of that main and sub entry (18, 19 is "Mein Programm").
    virtual void navigate(int mainItemId, int subItemId)
    {
        Q_UNUSED(mainItemId)
        Q_UNUSED(subItemId)
    }

    // Content area.
    // Sets role of the row in whichever content model owns index, drops its cached tiles, repaints.
    virtual void setModelData(const QModelIndex& index, const QVariant& value, int role)
    {
        Q_UNUSED(index)
        Q_UNUSED(value)
        Q_UNUSED(role)
    }
    virtual void reloadContent() { }         // the shown list model reloads
    virtual void favoritesChanged() { }      // the station favourites reload
    virtual void localPodcastChanged() { }   // the subscribed podcasts reload
    virtual void localRecordingChanged() { } // the planned and the done local recordings reload

    // The settings dialog's announcements: the window restyles for a new theme or zoom, and
    // follows a changed account tier.
    virtual void onThemeChanged() { }
    virtual void onPlusChanged() { }

    // A command from outside the window (a "dazivid" link clicked on the start splash).
    virtual void externCall(const QString& command) { Q_UNUSED(command) }

    // Opens row menus and detail panes. The default is the program's own factory.
    virtual PopupFactory* popups();
};
