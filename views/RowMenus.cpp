#include "views/RowMenus.h"

#include "base/Clock.h"
#include "data/Database.h"
#include "data/kalvoroDataModel.h"
#include "views/AbstractListView.h"

#include <QCoreApplication>
#include <QCursor>

namespace {
using Item = contextMenu::CONTEXT_MENU_ITEM;
using R = kalvoroDataModel;

const QString kIconListen = QStringLiteral(":/Images/Bubble/Dark-Anhoeren-Unselect-512px.png");
const QString kIconFavMinus = QStringLiteral(":/Images/Bubble/Dark-Anhoeren-Fav-Minus-Unselect-512px.png");
const QString kIconFavPlus = QStringLiteral(":/Images/Bubble/Dark-Anhoeren-Fav-Plus-Unselect-512px.png");
const QString kIconDetails = QStringLiteral(":/Images/Bubble/Dark-Details-Unselect-512px.png");
const QString kIconRecord = QStringLiteral(":/Images/Bubble/Dark-Details-Aufnehmen-Unselect-512px.png");
const QString kIconWeb = QStringLiteral(":/Images/Bubble/Dark-Webseite-Unselect-512px.png");
const QString kIconDelete = QStringLiteral(":/Images/Bubble/Dark-Webseite-Loeschen-Unselect-512px.png");
const QString kIconDownload = QStringLiteral(":/Images/Bubble/Dark-Webseite-Download-Unselect-512px.png");
const QString kIconRegular = QStringLiteral(":/Images/Bubble/Dark-Regelmaessig-Unselect-512px.png");
const QString kIconFolder = QStringLiteral(":/Images/icons/Dark-Folder-Unselect-512px.png");
const QString kIconUnsubscribe = QStringLiteral(":/Images/icons/Dark-Podcast-Abbestellen-Unselect-512px.png");
const QString kIconSubscribe = QStringLiteral(":/Images/icons/Dark-Podcast-Abonieren-Unselect-512px.png");

QString tr(const char* text)
{
    return QCoreApplication::translate("AbstractListView", text);
}

RowMenuEntry entry(const char* caption, const QString& icon, Item code)
{
    return RowMenuEntry{tr(caption), icon, code};
}

QList<RowMenuEntry> station(const QModelIndex& index)
{
    const bool favorite = Database::instance()->isFavoriteChannel(index.data(R::IdRole).toInt());
    return {entry("Anhoeren", kIconListen, contextMenu::LISTEN),
            favorite ? entry("Favoriten-", kIconFavMinus, contextMenu::FAVORITE)
                     : entry("Favoriten+", kIconFavPlus, contextMenu::FAVORITE),
            entry("Details", kIconDetails, contextMenu::STATION_DETAILS),
            entry("Aufnehmen", kIconRecord, contextMenu::RECORD),
            entry("Homepage", kIconWeb, contextMenu::STATION_HOMEPAGE)};
}

QList<RowMenuEntry> broadcast(const QModelIndex& index)
{
    QList<RowMenuEntry> list{entry("Details", kIconDetails, contextMenu::DETAILS)};
    bool planned = false;
    bool regular = false;
    const int status = index.data(R::RecordingStatusRole).toInt();
    if (status != -99) {
        planned = true;
        regular = index.data(R::GroupIdRole).toInt() != 0;
    } else {
        const QString localId = index.data(R::LocalRecordingIdRole).toString();
        if (!localId.isEmpty()) {
            const QModelIndex local = Database::instance()->getLocalRecordingDetailsFromHash(localId);
            if (local.isValid()) {
                planned = true;
                regular = local.data(R::GroupIdRole).toInt() != 0;
            }
        }
    }
    if (planned) {
        list << entry("Nicht Aufnehmen", kIconDelete, contextMenu::CANCEL);
        list << (regular ? entry("nicht Regelmaessig", kIconRegular, contextMenu::STOP_REGULAR)
                         : entry("Regelmaessig", kIconRegular, contextMenu::MAKE_REGULAR));
    } else {
        list << entry("Aufnehmen", kIconRecord, contextMenu::RECORD_BROADCAST);
    }
    // An invalid start counts as now.
    const QDateTime start = index.data(R::StartTimeRole).toDateTime();
    const qint64 ahead = start.isValid() ? Clock::now().secsTo(start) : 0;
    if (ahead <= RowMenus::kListenAheadSecs)
        list << entry("Anhoeren", kIconListen, contextMenu::LISTEN);
    list << entry("Homepage", kIconWeb, contextMenu::BROADCAST_HOMEPAGE);
    return list;
}

QList<RowMenuEntry> cloudRecording(const QModelIndex& index)
{
    QList<RowMenuEntry> list{entry("Details", kIconDetails, contextMenu::DETAILS)};
    const int status = index.data(R::RecordingStatusRole).toInt();
    if (Database::isRecordingDone(status)) {
        if (Database::instance()->isRecordingDownloaded(index.data(R::IdRole).toString()))
            list << entry("Anhoeren", kIconListen, contextMenu::LISTEN_RECORDING);
        else
            list << entry("Herunterladen", kIconDownload, contextMenu::DOWNLOAD);
        list << entry("Löschen", kIconDelete, contextMenu::DELETE);
    } else {
        list << (status == 1 ? entry("Abbrechen", kIconDelete, contextMenu::CANCEL)
                             : entry("Abbrechen", kIconDelete, contextMenu::DELETE));
        list << (index.data(R::GroupIdRole).toInt() != 0
                     ? entry("nicht Regelmaessig", kIconRegular, contextMenu::STOP_REGULAR)
                     : entry("Regelmässig", kIconRegular, contextMenu::MAKE_REGULAR));
    }
    return list;
}

QList<RowMenuEntry> localRecording(const QModelIndex& index)
{
    QList<RowMenuEntry> list{entry("Details", kIconDetails, contextMenu::DETAILS)};
    const int status = index.data(R::RecordingStatusRole).toInt();
    if (Database::isRecordingDone(status)) {
        list << entry("Anhoeren", kIconListen, contextMenu::LISTEN_RECORDING)
             << entry("Löschen", kIconDelete, contextMenu::DELETE)
             << entry("Ordner", kIconFolder, contextMenu::OPEN_FOLDER);
    } else {
        list << (status == 1 ? entry("Abbrechen", kIconDelete, contextMenu::CANCEL)
                             : entry("Loeschen", kIconDelete, contextMenu::DELETE));
        const bool ruleActive = index.data(R::GroupIdRole).toInt() != 0 && index.data(R::RuleActiveRole).toInt() == 1;
        list << (ruleActive ? entry("nicht mehr Regelmaessig", kIconRegular, contextMenu::STOP_REGULAR)
                            : entry("Regelmaessig", kIconRegular, contextMenu::MAKE_REGULAR));
    }
    return list;
}

QList<RowMenuEntry> podcast(const QModelIndex& index)
{
    const bool subscribed = index.data(R::FavoriteRole).toInt() == 1;
    QList<RowMenuEntry> list{entry("Details", kIconDetails, contextMenu::PODCAST_DETAILS),
                             entry("Anhoeren", kIconListen, contextMenu::LISTEN_PODCAST)};
    if (subscribed)
        list << entry("Loeschen", kIconUnsubscribe, contextMenu::UNSUBSCRIBE)
             << entry("Ordner", kIconFolder, contextMenu::OPEN_FOLDER);
    else
        list << entry("Abonnieren", kIconSubscribe, contextMenu::SUBSCRIBE);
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
        return {entry("Loeschen", kIconDelete, contextMenu::DELETE_WISHLIST)};
    case K::Podcast:
        return podcast(index);
    }
    return {};
}

QPoint RowMenus::place(const QPoint& pointer, const QSize& menu, const QSize& free)
{
    const int x0 = pointer.x() > 10 ? pointer.x() - 10 : 0;
    const int y0 = pointer.y() > 10 ? pointer.y() - 10 : 0;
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
        QObject::connect(menu, &contextMenu::itemClicked, list, &AbstractListView::onContextMenuClicked);
        list->showContextMenu(menu);
    } else {
        const QSize size = menu->sizeHint();
        const QPoint at = place(view->mapFromGlobal(QCursor::pos()), size, view->size());
        const QPoint inHost = host == view ? at : view->mapTo(host, at);
        menu->growTo(inHost.x(), inHost.y(), size);
        menu->raise();
    }
    return menu;
}
