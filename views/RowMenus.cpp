/*
 * Works out which entries a row's popup menu offers and opens that menu beside the pointer.
 * RowMenus::open() asks entries() for the list, which hands the row to the builder for its kind;
 * the builders read the row's roles and, for some kinds, also the Database. Nothing is kept
 * between calls, so a menu reflects the state at the moment it opens. An entry's code, not its
 * caption, identifies the choice, and one caption can stand for different codes.
 */
#include "views/RowMenus.h"

#include "base/Clock.h"
#include "data/Database.h"
#include "data/kalvoroDataModel.h"
#include "models/localRecordingsSequenceDataModel.h"
#include "views/AbstractListView.h"
#include "views/ActionIcons.h"

#include <QCoreApplication>
#include <QCursor>

namespace {
using Item = contextMenu::CONTEXT_MENU_ITEM;
using R = kalvoroDataModel;

// Captions are looked up in the "AbstractListView" translation context, so a new caption needs its
// translation there; without one, Qt returns the source text unchanged.
QString listMenuText(const char* text)
{
    return QCoreApplication::translate("AbstractListView", text);
}

RowMenuEntry entry(const char* caption, const QString& icon, Item code)
{
    return RowMenuEntry{listMenuText(caption), icon, code};
}

QList<RowMenuEntry> station(const QModelIndex& index)
{
    // The favourite state comes from the store by station id, not from a role of the row. Both
    // variants carry the same code FAVORITE; only caption and icon differ.
    const bool favorite = Database::instance()->isFavoriteChannel(index.data(R::IdRole).toInt());
    return {entry("Anhoeren", ActionIcons::kListen, contextMenu::LISTEN),
            favorite ? entry("Favoriten-", ActionIcons::kFavMinus, contextMenu::FAVORITE)
                     : entry("Favoriten+", ActionIcons::kFavPlus, contextMenu::FAVORITE),
            entry("Details", ActionIcons::kDetails, contextMenu::STATION_DETAILS),
            entry("Aufnehmen", ActionIcons::kRecord, contextMenu::RECORD),
            entry("Homepage", ActionIcons::kHomepage, contextMenu::STATION_HOMEPAGE)};
}

QList<RowMenuEntry> broadcast(const QModelIndex& index)
{
    QList<RowMenuEntry> list{entry("Details", ActionIcons::kDetails, contextMenu::DETAILS)};
    bool planned = false;
    bool regular = false;
    const int status = index.data(R::RecordingStatusRole).toInt();
    // Any status but -99 counts as planned, and the local lookup is then skipped. A missing role
    // converts to 0, so a model must deliver -99 explicitly for a row without such a status.
    if (status != -99) {
        planned = true;
        regular = index.data(R::GroupIdRole).toInt() != 0;
    } else {
        const QString localId = index.data(R::LocalRecordingIdRole).toString();
        if (!localId.isEmpty()) {
            const QModelIndex local = Database::instance()->getLocalRecordingDetailsFromHash(localId);
            // An id on the row is not enough: if the store no longer finds the recording, the row
            // counts as unplanned and offers "Aufnehmen".
            if (local.isValid()) {
                planned = true;
                regular = local.data(R::GroupIdRole).toInt() != 0;
            }
        }
    }
    if (planned) {
        list << entry("Nicht Aufnehmen", ActionIcons::kDelete, contextMenu::CANCEL);
        list << (regular ? entry("nicht Regelmaessig", ActionIcons::kRegular, contextMenu::STOP_REGULAR)
                         : entry("Regelmaessig", ActionIcons::kRegular, contextMenu::MAKE_REGULAR));
    } else {
        list << entry("Aufnehmen", ActionIcons::kRecord, contextMenu::RECORD_BROADCAST);
    }
    // An invalid start counts as now.
    const QDateTime start = index.data(R::StartTimeRole).toDateTime();
    // The value is positive for a future start and negative once the broadcast has begun, so
    // running and past ones keep the listen entry. With the limit of 899, a start 899 seconds away
    // still offers it and one 900 seconds away does not.
    const qint64 ahead = start.isValid() ? Clock::now().secsTo(start) : 0;
    if (ahead <= RowMenus::kListenAheadSecs)
        list << entry("Anhoeren", ActionIcons::kListen, contextMenu::LISTEN);
    list << entry("Homepage", ActionIcons::kHomepage, contextMenu::BROADCAST_HOMEPAGE);
    return list;
}

QList<RowMenuEntry> cloudRecording(const QModelIndex& index)
{
    QList<RowMenuEntry> list{entry("Details", ActionIcons::kDetails, contextMenu::DETAILS)};
    const int status = index.data(R::RecordingStatusRole).toInt();
    if (Database::isRecordingDone(status)) {
        // A finished recording offers either playback or download, depending on whether the store
        // has it as downloaded.
        if (Database::instance()->isRecordingDownloaded(index.data(R::IdRole).toString()))
            list << entry("Anhoeren", ActionIcons::kListen, contextMenu::LISTEN_RECORDING);
        else
            list << entry("Herunterladen", ActionIcons::kDownload, contextMenu::DOWNLOAD);
        list << entry("Löschen", ActionIcons::kDelete, contextMenu::DELETE);
    } else {
        // Both branches look the same to the user but differ in code: status 1 sends CANCEL, any
        // other unfinished status sends DELETE.
        list << (status == 1 ? entry("Abbrechen", ActionIcons::kDelete, contextMenu::CANCEL)
                             : entry("Abbrechen", ActionIcons::kDelete, contextMenu::DELETE));
        list << (index.data(R::GroupIdRole).toInt() != 0
                     ? entry("nicht Regelmaessig", ActionIcons::kRegular, contextMenu::STOP_REGULAR)
                     : entry("Regelmässig", ActionIcons::kRegular, contextMenu::MAKE_REGULAR));
    }
    return list;
}

QList<RowMenuEntry> localRecording(const QModelIndex& index)
{
    QList<RowMenuEntry> list{entry("Details", ActionIcons::kDetails, contextMenu::DETAILS)};
    const int status = index.data(R::RecordingStatusRole).toInt();
    if (Database::isRecordingDone(status)) {
        // The row plays its group, as the pane does.
        if (localRecordingsSequenceDataModel::groupPlays(index.data(R::GroupIdsRole).toString()))
            list << entry("Anhoeren", ActionIcons::kListen, contextMenu::LISTEN_RECORDING);
        list << entry("Löschen", ActionIcons::kDelete, contextMenu::DELETE)
             << entry("Ordner", ActionIcons::kFolder, contextMenu::OPEN_FOLDER);
    } else {
        list << (status == 1 ? entry("Abbrechen", ActionIcons::kDelete, contextMenu::CANCEL)
                             : entry("Loeschen", ActionIcons::kDelete, contextMenu::DELETE));
        // A group id alone does not make a local recording periodic here; its rule must be active
        // too. With group 7 and rule value 0 the row offers MAKE_REGULAR.
        const bool ruleActive = index.data(R::GroupIdRole).toInt() != 0 && index.data(R::RuleActiveRole).toInt() == 1;
        list << (ruleActive ? entry("nicht mehr Regelmaessig", ActionIcons::kRegular, contextMenu::STOP_REGULAR)
                            : entry("Regelmaessig", ActionIcons::kRegular, contextMenu::MAKE_REGULAR));
    }
    return list;
}

QList<RowMenuEntry> podcast(const QModelIndex& index)
{
    const bool subscribed = index.data(R::FavoriteRole).toInt() == 1;
    QList<RowMenuEntry> list{entry("Details", ActionIcons::kDetails, contextMenu::PODCAST_DETAILS),
                             entry("Anhoeren", ActionIcons::kListen, contextMenu::LISTEN_PODCAST)};
    if (subscribed)
        list << entry("Loeschen", ActionIcons::kUnsubscribe, contextMenu::UNSUBSCRIBE)
             << entry("Ordner", ActionIcons::kFolder, contextMenu::OPEN_FOLDER);
    else
        list << entry("Abonnieren", ActionIcons::kSubscribe, contextMenu::SUBSCRIBE);
    return list;
}
}

QList<RowMenuEntry> RowMenus::entries(PopupFactory::RowKind kind, const QModelIndex& index)
{
    using K = PopupFactory::RowKind;
    switch (kind) {
    case K::Station:
        return station(index);
    case K::Broadcast:
        return broadcast(index);
    case K::Cloudrecording:
        return cloudRecording(index);
    case K::Localrecording:
        return localRecording(index);
    case K::Wishlist:
        return {entry("Loeschen", ActionIcons::kDelete, contextMenu::DELETE_WISHLIST)};
    case K::Podcast:
        return podcast(index);
    }
    // Reached only for a kind outside the cases above; open() then builds a menu without entries.
    return {};
}

QPoint RowMenus::place(const QPoint& pointer, const QSize& menu, const QSize& free)
{
    // Shifting by 10 pixels puts the pointer just inside the menu's corner; nearer than that to
    // the edge, the corner stays at 0.
    const int x0 = pointer.x() > 10 ? pointer.x() - 10 : 0;
    const int y0 = pointer.y() > 10 ? pointer.y() - 10 : 0;
    // A menu that would stick out is pushed back to end at the far edge. Pointer x 300, menu width
    // 120, free width 350: x0 is 290, 290 + 120 exceeds 350, so x becomes 230. This needs a menu
    // no larger than the free area.
    const int x = x0 + menu.width() <= free.width() ? x0 : free.width() - menu.width();
    const int y = y0 + menu.height() <= free.height() ? y0 : free.height() - menu.height();
    return QPoint(x, y);
}

contextMenu* RowMenus::open(QAbstractItemView* view, const QModelIndex& index, PopupFactory::RowKind kind)
{
    if (!view)
        return nullptr;
    auto* list = qobject_cast<AbstractListView*>(view);
    // A popup inside the list view would be hidden from screen readers (the view lists only its
    // cells), so the menu hangs on the view's parent, placed over the view.
    QWidget* host = list ? list->popupHost() : (view->parentWidget() ? view->parentWidget() : view);
    auto* menu = new contextMenu(host, index, false);
    for (const RowMenuEntry& e : entries(kind, index))
        menu->init_label(e.caption, e.icon, e.code);
    if (list) {
        // Connected before the menu is shown, so no choice can be missed. For other views nothing
        // is connected here; the caller has to use the returned menu.
        QObject::connect(menu, &contextMenu::itemClicked, list, &AbstractListView::onContextMenuClicked);
        list->showContextMenu(menu);
    } else {
        const QSize size = menu->sizeHint();
        // The entries must already be in the menu, since its size hint feeds the placement. The
        // position is worked out in view coordinates and then mapped to the host: (230, 5) in a
        // view lying at (20, 50) becomes (250, 55).
        const QPoint at = place(view->mapFromGlobal(QCursor::pos()), size, view->size());
        const QPoint inHost = host == view ? at : view->mapTo(host, at);
        menu->growTo(inHost.x(), inHost.y(), size);
        menu->raise();
    }
    return menu;
}
