/*
 * Shows a model as a grid of tiles and turns clicks, Enter and menu requests into actions that
 * depend on the kind of row. rowKind() reads that kind from the installed delegate,
 * handleLineClicked() runs the main action and openRowMenu() opens the menu. The current index is
 * shared state: hovering, keys and focus move it, and followCurrentTile() keeps a menu button on
 * the current tile, so it has to run after a change to tiles, scrolling or visibility. Edit mode
 * turns the row actions off and leaves mouse selection to the base class.
 */
#include "views/AbstractListView.h"

#include "base/FilterSource.h"
#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "data/cloudRecordingManager.h"
#include "data/kalvoroDataModel.h"
#include "kit/ShellHooks.h"
#include "models/BroadcastMyFilterModel.h"
#include "views/AbstractViewDelegate.h"
#include "views/BroadcastDelegate.h"
#include "views/ChannelDelegate.h"
#include "views/RowActionDispatcher.h"
#include "views/RowMenus.h"
#include "views/WishlistDelegate.h"
#include "views/cloudrecordingDelegate.h"
#include "views/localrecordingDelegate.h"
#include "views/podcastDelegate.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>

namespace {
constexpr int kNaviBroadcasts = 18;
constexpr int kNaviMyProgramme = 19;
// Milliseconds between asking for the page and selecting the wishlist entry on it.
constexpr int kWishlistJumpMs = 200;
}

AbstractListView::AbstractListView(QWidget* parent)
    : QListView(parent)
{
    m_textFont.setFamily(listeFont);

    setViewportMargins(0, 0, 0, 0);
    // A bar that is always there keeps the viewport's width, and so the number of tiles in a row,
    // independent of the list's length.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setCursor(Qt::PointingHandCursor);
    viewport()->setAutoFillBackground(false);
    // Without tracking, moves with no button pressed would not arrive, and neither entered nor the
    // hover test in mouseMoveEvent() would work.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAttribute(Qt::WA_Hover, true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Screen readers list the tiles as its cells, by their display text.
    setAccessibleName(tr("Liste"));
    // Tiles: a fixed grid of equal cells that the content area sizes.
    setViewMode(QListView::IconMode);
    // Icon mode lets tiles be dragged about by default; static movement and no drag and drop keep
    // them in the grid.
    setMovement(QListView::Static);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);

    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &AbstractListView::setScrollBarScrollable);
    // Starts disabled; the connection above enables it as soon as there is a range to scroll.
    verticalScrollBar()->setEnabled(false);
    // Enter arrives here through activated, while mouseReleaseEvent() calls the same method
    // directly.
    connect(this, &QAbstractItemView::activated, this, &AbstractListView::handleLineClicked);
    connect(this, &QAbstractItemView::entered, this, &AbstractListView::itemEntered);
    edit = false;
    connect(cloudRecordingManager::instance(), &cloudRecordingManager::updateProgress, this,
            &AbstractListView::updateDownloadProgress);
    m_dispatcher = new RowActionDispatcher(this);
    // Beside the view, like the row menus: screen readers list only the view's cells.
    m_tileMenu = new TileMenuButton(popupHost());
    connect(m_tileMenu.data(), &QAbstractButton::clicked, this, [this] { openCurrentRowMenu(); });
}

AbstractListView::~AbstractListView()
{
    // It lives beside the view, with the view's parent.
    delete m_tileMenu.data();
}

// The widget that holds the menu button. A view without a parent holds it itself, and
// followCurrentTile() moves the button when the parent changes.
QWidget* AbstractListView::popupHost()
{
    return parentWidget() ? parentWidget() : this;
}

// Places and opens a menu. An anchor is set only while openCurrentRowMenu() is running, so its
// presence tells a keyboard or button request from a pointer one, which opens at the cursor.
void AbstractListView::showContextMenu(contextMenu* menu)
{
    if (!menu)
        return;
    const QSize size = menu->sizeHint();
    // The scroll bar's width is taken off so that the menu is placed beside it: a view 800 wide
    // with a bar of 16 leaves 784.
    const QSize free(width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this), height());
    const QPoint at = RowMenus::place(m_menuAnchor ? *m_menuAnchor : mapFromGlobal(QCursor::pos()), size, free);
    QWidget* host = menu->parentWidget();
    // The place is in the view's coordinates. mapTo() needs the menu's parent to be an ancestor of
    // the view.
    const QPoint inHost = (host == this || !host) ? at : mapTo(host, at);
    if (m_menuAnchor) {
        menu->setOpenedWithoutPointer(true);
        // Remembered so that a repeated request for the same tile does not open a second menu.
        m_keyMenu = menu;
        connect(menu, &popupWnd::shrinking, this, [this, menu] {
            // A newer menu may have taken the place by now, and the older one must not clear it
            // while closing.
            if (m_keyMenu == menu)
                m_keyMenu = nullptr;
        });
    }
    menu->growTo(inHost.x(), inHost.y(), size);
    menu->raise();
}

// The menu area of a tile in viewport coordinates. It is empty in edit mode, for an invalid index
// and for a delegate without a row kind, which is what hides the menu button.
QRect AbstractListView::menuSpot(const QModelIndex& index) const
{
    AbstractViewDelegate* d = tileDelegate();
    if (!d || edit || !index.isValid() || !rowKind())
        return QRect();
    return d->menuRect.translated(visualRect(index).topLeft());
}

// Opens the current tile's menu for the keyboard or the menu button. True means the request is
// dealt with, also when that menu is open already; false lets the caller pass the event on.
bool AbstractListView::openCurrentRowMenu()
{
    const QModelIndex index = currentIndex();
    const std::optional<PopupFactory::RowKind> kind = rowKind();
    if (edit || !index.isValid() || !kind || !tileDelegate())
        return false;
    if (m_keyMenu && m_keyMenu->index() == index)
        return true;
    if (m_keyMenu)
        m_keyMenu->close();
    // Scrolling comes first, because the spot is computed from where the tile is on screen.
    scrollTo(index);
    m_menuAnchor = viewport()->mapTo(this, menuSpot(index).center());
    openRowMenu(*kind, index);
    // A later right click must find no anchor, or its menu would open at this tile instead of at
    // the cursor.
    m_menuAnchor.reset();
    return true;
}

// Moves the menu button to the current tile's spot or hides it. It may be called at any time, as
// each call works everything out afresh from the current index.
void AbstractListView::followCurrentTile()
{
    if (!m_tileMenu)
        return;
    QWidget* host = popupHost();
    if (m_tileMenu->parentWidget() != host)
        m_tileMenu->setParent(host);
    const QModelIndex index = currentIndex();
    const QRect spot = menuSpot(index);
    // Only a spot that is shown whole: the control lies outside the view and is not clipped by it.
    if (!isVisible() || spot.isEmpty() || !viewport()->rect().contains(spot)) {
        m_tileMenu->hide();
        return;
    }
    // The button is named after its tile, by the accessible text or else the display text, so that
    // a screen reader can tell which row it belongs to.
    QString name = index.data(Qt::AccessibleTextRole).toString();
    if (name.isEmpty())
        name = index.data(Qt::DisplayRole).toString();
    m_tileMenu->showAt(QRect(viewport()->mapTo(host, spot.topLeft()), spot.size()), name);
}

bool AbstractListView::event(QEvent* event)
{
    // The base goes first, so that what follows sees the view's new state; its result is returned
    // unchanged.
    const bool result = QListView::event(event);
    followFocus(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ParentChange:
        followCurrentTile();
        break;
    default:
        break;
    }
    return result;
}

// Gives the keys a starting point when focus arrives without a click, and repaints the current
// tile when the focus frame reports a change.
void AbstractListView::followFocus(QEvent* event)
{
    const auto* focus = event->type() == QEvent::FocusIn ? static_cast<QFocusEvent*>(event) : nullptr;
    if (focus && focus->reason() != Qt::MouseFocusReason && !currentIndex().isValid() && model() && selectionModel()) {
        // Without a current tile the keys would have nothing to act on, and nothing shows where
        // they are; a click chooses its own tile.
        for (int row = 0; row < model()->rowCount(rootIndex()); ++row) {
            if (isRowHidden(row))
                continue;
            // NoUpdate makes the tile current without selecting it. The loop stops at the first
            // row that is not hidden.
            selectionModel()->setCurrentIndex(model()->index(row, modelColumn(), rootIndex()),
                                              QItemSelectionModel::NoUpdate);
            break;
        }
    }
    if (m_focusFrame.follow(event) && currentIndex().isValid())
        viewport()->update(visualRect(currentIndex()));
}

// From here to scrollContentsBy() each override lets the base finish first, because
// followCurrentTile() reads the current index and the tile positions that the base has just
// changed.
void AbstractListView::setModel(QAbstractItemModel* model)
{
    QListView::setModel(model);
    followCurrentTile();
}

void AbstractListView::reset()
{
    QListView::reset();
    followCurrentTile();
}

void AbstractListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                   const QVector<int>& roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    // The button carries the tile's text as its name, so changed data can matter to it even when
    // nothing moved.
    followCurrentTile();
}

void AbstractListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QListView::currentChanged(current, previous);
    followCurrentTile();
}

void AbstractListView::updateGeometries()
{
    QListView::updateGeometries();
    followCurrentTile();
}

void AbstractListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // The button lies outside the viewport and does not scroll along with the tiles.
    followCurrentTile();
}

void AbstractListView::contextMenuEvent(QContextMenuEvent* event)
{
    // The pointer's right button opens the menu on its release; the keyboard's menu request
    // opens the current tile's.
    if (event->reason() == QContextMenuEvent::Mouse || !openCurrentRowMenu()) {
        // An ignored event goes on to the parent, also when the current tile has no menu to open.
        event->ignore();
        return;
    }
    event->accept();
}

// Takes the item chosen in a row menu. Without a row kind there is nothing to dispatch, so the
// popups are only closed.
void AbstractListView::onContextMenuClicked(QModelIndex index, contextMenu::CONTEXT_MENU_ITEM item)
{
    if (const auto kind = rowKind())
        m_dispatcher->dispatch(*kind, index, item);
    else
        ShellHooks::instance()->closePopUps();
}

AbstractViewDelegate* AbstractListView::tileDelegate() const
{
    return qobject_cast<AbstractViewDelegate*>(itemDelegate());
}

// The delegate's class decides the kind of all rows in the view. No delegate, or one of another
// class, gives nullopt, and callers then do nothing with the row.
std::optional<PopupFactory::RowKind> AbstractListView::rowKind() const
{
    using K = PopupFactory::RowKind;
    QAbstractItemDelegate* d = itemDelegate();
    // The recording delegates derive from BroadcastDelegate: ask for them first.
    if (qobject_cast<ChannelDelegate*>(d))
        return K::Station;
    if (qobject_cast<WishlistDelegate*>(d))
        return K::Wishlist;
    if (qobject_cast<cloudrecordingDelegate*>(d))
        return K::Cloudrecording;
    if (qobject_cast<localrecordingDelegate*>(d))
        return K::Localrecording;
    if (qobject_cast<BroadcastDelegate*>(d))
        return K::Broadcast;
    if (qobject_cast<podcastDelegate*>(d))
        return K::Podcast;
    return std::nullopt;
}

// The common way to a row menu for the right button, a click on the tile's menu area and
// openCurrentRowMenu().
void AbstractListView::openRowMenu(PopupFactory::RowKind kind, const QModelIndex& index)
{
    using K = PopupFactory::RowKind;
    switch (kind) {
    case K::Station:
        handleContextMenuChannel(index);
        break;
    case K::Wishlist:
        handleContextMenuWishlist(index);
        break;
    case K::Cloudrecording:
        handleContextMenuRecording(index);
        break;
    case K::Localrecording:
        handleContextMenuLocalRecording(index);
        break;
    case K::Broadcast:
        handleContextMenuBroadcast(index);
        break;
    case K::Podcast:
        handleContextMenuPodcast(index);
        break;
    }
}

// This handler and the five below differ only in the row kind they pass to the factory.
void AbstractListView::handleContextMenuChannel(const QModelIndex& index)
{
    ShellHooks::instance()->popups()->rowMenu(this, index, PopupFactory::RowKind::Station);
}

void AbstractListView::handleContextMenuBroadcast(const QModelIndex& index)
{
    ShellHooks::instance()->popups()->rowMenu(this, index, PopupFactory::RowKind::Broadcast);
}

void AbstractListView::handleContextMenuRecording(const QModelIndex& index)
{
    ShellHooks::instance()->popups()->rowMenu(this, index, PopupFactory::RowKind::Cloudrecording);
}

void AbstractListView::handleContextMenuLocalRecording(const QModelIndex& index)
{
    ShellHooks::instance()->popups()->rowMenu(this, index, PopupFactory::RowKind::Localrecording);
}

void AbstractListView::handleContextMenuWishlist(const QModelIndex& index)
{
    ShellHooks::instance()->popups()->rowMenu(this, index, PopupFactory::RowKind::Wishlist);
}

void AbstractListView::handleContextMenuPodcast(const QModelIndex& index)
{
    ShellHooks::instance()->popups()->rowMenu(this, index, PopupFactory::RowKind::Podcast);
}

// The main action of a row, for a left click and for Enter. Stations and finished local recordings
// are passed on through clicked; the other kinds navigate or open details after closing what is
// open.
void AbstractListView::handleLineClicked(const QModelIndex& index)
{
    using K = PopupFactory::RowKind;
    if (edit || !index.isValid())
        return;
    const std::optional<K> kind = rowKind();
    if (!kind)
        return;
    AbstractViewDelegate* d = tileDelegate();
    // mouseMoveEvent() sets hoverIndex while the pointer is on a tile's menu area, so a click
    // there opens the menu instead of the row.
    if (d && index == d->hoverIndex) {
        openRowMenu(*kind, index);
        return;
    }

    ShellHooks* shell = ShellHooks::instance();
    PopupFactory* popups = shell->popups();
    switch (*kind) {
    case K::Station:
        emit clicked(index);
        break;
    case K::Wishlist: {
        shell->navigate(kNaviBroadcasts, kNaviMyProgramme);
        // The id is read now and captured as a number, so the timer does not depend on an index
        // that may no longer be valid. With the view as context, the call is dropped if the view
        // is deleted first.
        const int id = index.data(kalvoroDataModel::IdRole).toInt();
        QTimer::singleShot(kWishlistJumpMs, Qt::PreciseTimer, this, [this, id] { setfilterDelayed(id); });
        break;
    }
    case K::Cloudrecording:
        shell->closePopUps();
        popups->cloudrecordingDetails(shell->mainWindow(), index);
        break;
    case K::Localrecording:
        // Only a finished recording is passed on as a click; an unfinished one shows its details.
        if (Database::isRecordingDone(index.data(kalvoroDataModel::RecordingStatusRole).toInt())) {
            emit clicked(index);
        } else {
            shell->closePopUps();
            popups->localrecordingDetails(shell->mainWindow(), index);
        }
        break;
    case K::Broadcast: {
        const QString localId = index.data(kalvoroDataModel::LocalRecordingIdRole).toString();
        const QString cloudId = index.data(kalvoroDataModel::ServerRecordingIdRole).toString();
        shell->closePopUps();
        // The local recording comes before the cloud one, and the broadcast's own details are the
        // last resort: with both ids set, the local details open.
        if (!localId.isEmpty())
            popups->localrecordingDetails(shell->mainWindow(),
                                          Database::instance()->getLocalRecordingDetailsFromHash(localId));
        else if (!cloudId.isEmpty())
            popups->cloudrecordingDetailsById(shell->mainWindow(), cloudId);
        else
            popups->broadcastDetails(shell->mainWindow(), index);
        break;
    }
    case K::Podcast:
        shell->closePopUps();
        popups->podcastDetails(shell->mainWindow(), index);
        break;
    }
}

// Hovering makes a tile current, so the keys and the menu button act on the tile under the
// pointer. In edit mode the current tile stays where it is.
void AbstractListView::itemEntered(const QModelIndex& index)
{
    if (edit)
        return;
    // The tile under the pointer is visible already; scrolling it fully into view would make
    // every wheel turn over the list snap to whole rows (scrolling moves tiles under the pointer).
    const bool autoScrolls = hasAutoScroll();
    setAutoScroll(false);
    setCurrentIndex(index);
    setAutoScroll(autoScrolls);
}

// Runs after the navigation delay; if no such model is shown by then, the selection is skipped.
void AbstractListView::setfilterDelayed(int id)
{
    if (BroadcastMyFilterModel* my = BroadcastMyFilterModel::shown())
        my->selectWishlist(id);
}

void AbstractListView::updateImg(const QModelIndex& index)
{
    AbstractViewDelegate* d = tileDelegate();
    if (!d)
        return;
    // The delegate's entry for this id goes before the repaint, so that painting cannot use it
    // again.
    d->removeFromHashById(index.data(kalvoroDataModel::IdRole).toString());
    update(index);
}

void AbstractListView::updateDownloadProgress(QString recordingId)
{
    if (AbstractViewDelegate* d = tileDelegate())
        d->removeFromHashById(recordingId);
    // Only the id is known here, not the tile, so the whole viewport is repainted.
    viewport()->update();
}

// Switches between row actions and multiple selection. The selection is dropped in both
// directions, so none carries over from one mode to the other.
void AbstractListView::setEditMode(bool on)
{
    edit = on;
    setSelectionMode(on ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    clearSelection();
    viewport()->update();
    // The spot is empty in edit mode, so this hides the button on entering and brings it back on
    // leaving.
    followCurrentTile();
}

void AbstractListView::onMovedToCloud(bool ok, QModelIndex index)
{
    // The local copy is deleted only after a successful move; a failed one leaves it and the list
    // untouched.
    if (!ok)
        return;
    Database::instance()->deleteLocalRecording(index);
    ShellHooks::instance()->reloadContent();
}

// Searches the first column for a display value equal to the number and returns the first matching
// row, or -1 without a model or a match. The search is linear.
int AbstractListView::getRow(int value) const
{
    if (!model())
        return -1;
    const int rows = model()->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (model()->index(row, 0).data(Qt::DisplayRole) == QVariant(value))
            return row;
    }
    return -1;
}

QModelIndex AbstractListView::getIndexAt(int row) const
{
    return model() ? model()->index(row, 0) : QModelIndex();
}

bool AbstractListView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == verticalScrollBar() && event->type() == QEvent::MouseButtonPress) {
        verticalScrollBar()->setSingleStep(QApplication::wheelScrollLines());
        verticalScrollBar()->setPageStep(QApplication::wheelScrollLines());
    }
    // False lets the scroll bar handle the press itself, now with the new steps.
    return false;
}

void AbstractListView::mouseReleaseEvent(QMouseEvent* event)
{
    // A double click arrives as press, release, double click, release: the first release acts, and
    // this branch drops the last one.
    if (m_swallowRelease) {
        m_swallowRelease = false;
        setState(NoState);
        return;
    }
    const QModelIndex index = indexAt(event->pos());
    // Empty space and edit mode stay with the base, which does the selecting.
    if (!index.isValid() || edit) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    // The view acts itself; the base would emit clicked a second time.
    setState(NoState);
    if (!tileDelegate())
        return;
    if (event->button() == Qt::LeftButton) {
        handleLineClicked(index);
    } else if (event->button() == Qt::RightButton) {
        if (const auto kind = rowKind())
            openRowMenu(*kind, index);
    }
}

void AbstractListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The first release has acted already; the base would activate the row again.
    m_swallowRelease = true;
    event->accept();
}

// Keeps hoverIndex in step with the pointer: set on a tile's menu area, cleared when the pointer
// is elsewhere on a tile. The tile is repainted so that its delegate can show the difference.
void AbstractListView::mouseMoveEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    AbstractViewDelegate* d = tileDelegate();
    if (index.isValid() && d) {
        // The area is relative to the tile: 24 by 24 at (150, 10) in a tile at (200, 120) covers x
        // 350 to 373 and y 130 to 153, so a pointer at (360, 140) is on it.
        const QRect spot = d->menuRect.translated(visualRect(index).topLeft());
        if (spot.contains(event->pos())) {
            d->hoverIndex = index;
            update(index);
        } else if (d->hoverIndex.isValid()) {
            d->hoverIndex = QModelIndex();
            update(index);
        }
    }
    QListView::mouseMoveEvent(event);
}

void AbstractListView::wheelEvent(QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    // The axis with the larger turn counts, and the vertical one on a tie.
    const int delta = qAbs(angle.x()) > qAbs(angle.y()) ? angle.x() : angle.y();
    QScrollBar* bar = verticalScrollBar();
    // The angle is used as the distance: at 300 a turn of 120 leads to 180 and one of -120 to 420.
    // At 50 a turn of 120 would give -70 and stops at a minimum of 0.
    bar->setValue(qBound(bar->minimum(), bar->value() - delta, bar->maximum()));
    event->accept();
}

void AbstractListView::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // In edit mode, or without a current tile, Enter goes to the base.
    if (!edit && enter && currentIndex().isValid()) {
        emit activated(currentIndex());
        event->accept();
        return;
    }
    // The keypad flag says only where the key sits and would make the exact comparisons below
    // fail.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool menuKey = event->key() == Qt::Key_Menu && modifiers == Qt::NoModifier;
    const bool shiftF10 = event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier;
    // When no menu can open, the key goes on to the base instead of being swallowed.
    if ((menuKey || shiftF10) && openCurrentRowMenu()) {
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

// The text for a list without rows, or an empty string when nothing should be drawn. The order
// matters: a pending request comes before both messages, so a list that is still loading is not
// called empty. A missing model counts as an empty list.
QString AbstractListView::emptyText() const
{
    QAbstractItemModel* m = model();
    if (m && m->rowCount(rootIndex()) > 0)
        return QString();
    auto* rows = qobject_cast<kalvoroDataModel*>(m);
    if (rows && rows->pendingRequests > 0)
        return QString();
    if (rows && rows->filtered) {
        const int group = FilterSource::instance() ? FilterSource::instance()->currentGroup() : 0;
        // A filtered list in group 3 stays blank, while group 5 says that nothing was found, as
        // does a missing filter source, which counts as group 0.
        switch (group) {
        case 2:
        case 3:
        case 4:
        case 6:
            return QString();
        default:
            return tr("Keine Treffer");
        }
    }
    return tr("Deine Liste ist leer.");
}

void AbstractListView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    const QString text = emptyText();
    if (text.isEmpty())
        return;
    QPainter painter(viewport());
    // Worked out on each paint, so a changed scale takes effect without a separate update.
    m_textFont.setPixelSize(PlayerMainBase::scaleToSystem(14));
    painter.setFont(m_textFont);
    painter.setPen(schriftSelect);
    painter.drawText(QRect(0, 0, width(), height()), Qt::AlignCenter, text);
}

void AbstractListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
}

void AbstractListView::setScrollBarScrollable(int min, int max)
{
    // Equal ends mean that everything fits: 0 to 0 disables the bar, 0 to 340 enables it.
    verticalScrollBar()->setEnabled(min != max);
}
