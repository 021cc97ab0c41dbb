#pragma once
#include "kit/popupWnd.h"

#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QSize>
#include <QString>

class Label;
class QVBoxLayout;

// The small popup listing the actions of one row: a column of entries, each a caption with an
// icon and an action code. Choosing an entry only reports the row and the code; whoever built
// the menu acts on it. The detail panes derive from it, their buttons are the same entries.
// From the keyboard: it takes the focus when it opens (opened without the pointer, its first
// entry); Up and Down, Tab and Shift+Tab go through its entries, Return and Space choose the
// focused one, Esc closes it and the focus goes back to where it was. Without a close button it
// closes when the pointer leaves it, unless it was opened without the pointer.
class contextMenu : public popupWnd
{
    Q_OBJECT
public:
    // Action codes of the row menus, the panes' buttons, the episode rows and the player bar.
    enum CONTEXT_MENU_ITEM
    {
        LISTEN = 0,
        RECORD = 1,
        STATION_DETAILS = 2,
        STATION_HOMEPAGE = 3,
        FAVORITE = 4,
        DETAILS = 5,
        RECORD_BROADCAST = 6,
        BROADCAST_HOMEPAGE = 7,
        DOWNLOAD = 8,
        CANCEL = 9,
        DELETE = 10,
        LISTEN_RECORDING = 11,
        MAKE_REGULAR = 12,
        STOP_REGULAR = 13,
        RECORD_ON_SERVER = 14,
        OPEN_FOLDER = 15,
        DELETE_WISHLIST = 16,
        PODCAST_DETAILS = 18,
        SUBSCRIBE = 19,
        UNSUBSCRIBE = 20,
        LISTEN_PODCAST = 21,
        DOWNLOAD_EPISODE = 22,
        DELETE_EPISODE = 23,
    };
    Q_ENUM(CONTEXT_MENU_ITEM)

    // An empty, hidden menu over parent for index; closeButton asks for a close button.
    contextMenu(QWidget* parent, QModelIndex index, bool closeButton);

    // Appends an entry (caption, icon resource, code) and returns it.
    virtual QWidget* init_label(QString text, QString icon, CONTEXT_MENU_ITEM item);
    // The size the menu opens at: the widest entry plus a margin, the height its layout needs.
    virtual QSize sizeHint();
    using popupWnd::sizeHint;

    QList<Label*> entries() const { return m_entries; }
    QModelIndex index() const { return m_index; }

signals:
    void itemClicked(QModelIndex index, contextMenu::CONTEXT_MENU_ITEM item);

public slots:
    void onLabelClicked();
    // Chooses the focused entry.
    void onReturnPressed() override;

protected:
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Clicks the entry or button that has the focus inside the popup; false when none has it.
    bool chooseFocused();

private:
    // Persistent, so a list reloaded while the menu is open hands on no stale row.
    QPersistentModelIndex m_index;
    QVBoxLayout* m_layout = nullptr;
    QList<Label*> m_entries;
    bool m_hasCloseButton = false;
};
