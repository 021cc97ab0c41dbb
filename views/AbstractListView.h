#pragma once
#include "kit/PopupFactory.h"
#include "kit/contextMenu.h"

#include <QFont>
#include <QListView>

#include <optional>

class AbstractViewDelegate;
class RowActionDispatcher;

// The list of every list page: a grid of square tiles. A click plays the row or opens its
// pane, the tile's menu spot or a right click opens the row menu, Return acts like a click.
// The kind of rows comes from the class of the installed delegate.
class AbstractListView : public QListView
{
    Q_OBJECT
public:
    explicit AbstractListView(QWidget* parent = nullptr);

    // The row kind for the installed delegate; none for a delegate of another class.
    std::optional<PopupFactory::RowKind> rowKind() const;
    // What the empty list shows now ("" for nothing).
    QString emptyText() const;

    int getRow(int value) const;
    QModelIndex getIndexAt(int row) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Places a row menu next to the pointer inside the view (clear of the scroll bar) and opens it.
    void showContextMenu(contextMenu* menu);
    // The widget row menus and messages hang on: the view's parent, so screen readers find
    // them (the view itself lists only its cells); the view when it has none.
    QWidget* popupHost();
    RowActionDispatcher* dispatcher() const { return m_dispatcher; }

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
    // Carries out the entry chosen in a row menu of this view.
    void onContextMenuClicked(QModelIndex index, contextMenu::CONTEXT_MENU_ITEM item);

protected:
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

    QFont m_textFont;
    RowActionDispatcher* m_dispatcher = nullptr;
    // The release that ends a double click acts no more.
    bool m_swallowRelease = false;
};
