#pragma once
#include "kit/FocusFrame.h"
#include "kit/PopupFactory.h"
#include "kit/contextMenu.h"
#include "views/TileMenuButton.h"

#include <QFont>
#include <QListView>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QVector>

#include <optional>

class AbstractViewDelegate;
class RowActionDispatcher;

// The list of every list page: a grid of square tiles. A click plays the row or opens its
// pane, the tile's menu spot or a right click opens the row menu, Return acts like a click.
// The context-menu key and Shift+F10 open the current tile's row menu, and so does the menu
// control that screen readers find over the current tile's spot. With the keyboard's focus it
// always has a current tile (the first, when none was chosen), drawn with the focus frame.
// The kind of rows comes from the class of the installed delegate.
class AbstractListView : public QListView
{
    Q_OBJECT
public:
    explicit AbstractListView(QWidget* parent = nullptr);
    ~AbstractListView() override;

    // The row kind for the installed delegate; none for a delegate of another class.
    std::optional<PopupFactory::RowKind> rowKind() const;
    // What the empty list shows now ("" for nothing).
    QString emptyText() const;

    int getRow(int value) const;
    QModelIndex getIndexAt(int row) const;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void setModel(QAbstractItemModel* model) override;

    // Places a row menu next to the pointer inside the view (clear of the scroll bar) and opens it;
    // a menu opened without the pointer, over the current tile's menu spot.
    void showContextMenu(contextMenu* menu);
    // The menu spot of a tile (viewport coordinates); empty when the tile has none (another
    // delegate, edit mode).
    QRect menuSpot(const QModelIndex& index) const;
    // The control over the current tile's menu spot (for tests).
    TileMenuButton* tileMenuButton() const { return m_tileMenu; }
    // The widget row menus and messages hang on: the view's parent, so screen readers find
    // them (the view itself lists only its cells); the view when it has none.
    QWidget* popupHost();
    RowActionDispatcher* dispatcher() const { return m_dispatcher; }

    // Whether the current tile is drawn with the focus frame.
    bool showsFocus() const { return m_focusFrame.shown() && hasFocus(); }

    // Edit mode: clicks select rows (several at once); no hover, no actions.
    bool edit = false;

public slots:
    virtual void handleLineClicked(const QModelIndex& index);
    void itemEntered(const QModelIndex& index);
    void setfilterDelayed(int id);
    void updateImg(const QModelIndex& index);
    void updateDownloadProgress(QString recordingId);
    void setEditMode(bool on);
    void onMovedToCloud(bool ok, QModelIndex index);
    // Opens the current tile's row menu over its menu spot, without the pointer (keys, the menu
    // control); once while it is open. False when there is no current tile that has a menu.
    bool openCurrentRowMenu();
    // Carries out the entry chosen in a row menu of this view.
    void onContextMenuClicked(QModelIndex index, contextMenu::CONTEXT_MENU_ITEM item);
    void reset() override;

protected:
    bool event(QEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QVector<int>& roles = QVector<int>()) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // Row menus by kind.
    virtual void handleContextMenuChannel(const QModelIndex& index);
    virtual void handleContextMenuBroadcast(const QModelIndex& index);
    virtual void handleContextMenuRecording(const QModelIndex& index);
    virtual void handleContextMenuLocalRecording(const QModelIndex& index);
    virtual void handleContextMenuWishlist(const QModelIndex& index);
    virtual void handleContextMenuPodcast(const QModelIndex& index);

private slots:
    void setScrollBarScrollable(int min, int max);

private:
    AbstractViewDelegate* tileDelegate() const;
    void openRowMenu(PopupFactory::RowKind kind, const QModelIndex& index);
    // Puts the menu control over the current tile's spot, or hides it.
    void followCurrentTile();
    // Focus and key events: the first tile becomes current when the keys bring the focus to a
    // list without one, and the current tile's frame follows.
    void followFocus(QEvent* event);

    QFont m_textFont;
    RowActionDispatcher* m_dispatcher = nullptr;
    // The release that ends a double click acts no more.
    bool m_swallowRelease = false;
    QPointer<TileMenuButton> m_tileMenu;
    // Where a menu opened without the pointer goes (view coordinates), while it is being opened.
    std::optional<QPoint> m_menuAnchor;
    // The open menu opened without the pointer: the context-menu key may come as a key and as a
    // context-menu event, which open one menu between them.
    QPointer<contextMenu> m_keyMenu;
    FocusFrame m_focusFrame;
};
