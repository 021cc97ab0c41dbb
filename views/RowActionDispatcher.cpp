/*
 * Carries out the action chosen in a row's menu. dispatch closes the menus, drops rows that have
 * gone and hands the item to the handler for the row's kind. The handlers open a pane, change the
 * local database, or build a request with WebActions and pass it to send, which shows its progress
 * and outcome with wording from texts. Broadcast rows can stand for a local or a server recording,
 * so their handler first works out which one is meant. Listening to a broadcast goes through the
 * station chain.
 */
#include "views/RowActionDispatcher.h"

#include "base/AsciiDate.h"
#include "data/Database.h"
#include "data/InterfaceStatus.h"
#include "data/PodcastUpdater.h"
#include "data/WebActions.h"
#include "data/cloudRecordingManager.h"
#include "data/kalvoroDataModel.h"
#include "data/podcastSeriesDataModel.h"
#include "data/settingsBase.h"
#include "kit/IndexText.h"
#include "kit/LinkOpener.h"
#include "kit/PlayerPopup.h"
#include "kit/ShellHooks.h"
#include "kit/serverResponseFeedback.h"
#include "views/AbstractListView.h"
#include "views/BroadcastStationChain.h"

#include <QFileInfo>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace {
using Item = contextMenu::CONTEXT_MENU_ITEM;
using R = kalvoroDataModel;

// Fourteen digits without separators: year, month, day, hour, minute, second.
constexpr const char* kTimeFormat = "yyyyMMddHHmmss";

// A local recording's periodic kind: a series of parts, else the broadcast's next dates.
regularType seriesKind(const QModelIndex& index)
{
    // A missing part count reads as 0 and so counts as a single broadcast, just as 1 does.
    return index.data(R::NumberOfPartsRole).toInt() >= 2 ? regularBroadcastSeries : regularBroadcastNext;
}
}

// The view owns the dispatcher and the dispatcher owns the chain, so a lookup still waiting ends
// with the view.
RowActionDispatcher::RowActionDispatcher(AbstractListView* view)
    : QObject(view)
    , m_view(view)
    , m_chain(new BroadcastStationChain(this))
{ }

// Returns the busy, success and error texts for an action name. periodic and broadcastRow matter
// only for "changeRecording", where everything but "SERIES" is worded as ending the rule. An
// unknown action gives three empty texts, so a new action needs an entry here.
RowActionDispatcher::Texts RowActionDispatcher::texts(const QString& action, const QString& periodic, bool broadcastRow)
{
    if (action == QLatin1String("addToFavoriten"))
        return {tr("bearbeite Favoriten..."), tr("Der Sender wurde zu den Favoriten hinzugefügt"),
                tr("Fehler beim Hinzufuegen")};
    if (action == QLatin1String("removeFromFavoriten"))
        return {tr("bearbeite Favoriten..."), tr("Der Sender wurde aus deinen Favoriten entfernt"),
                tr("Fehler beim Entfernen")};
    if (action == QLatin1String("recordBroadcast"))
        return {tr("programmiere die Aufnahme..."), tr("Aufnahme erfolgreich eingeplant"),
                tr("Fehler beim einplanen der Aufnahme")};
    if (action == QLatin1String("removeRecording"))
        return {tr("entferne die Aufnahme..."), tr("Aufnahme erfolgreich entfernt"),
                tr("Fehler beim Entfernen der Aufnahme")};
    if (action == QLatin1String("changeRecording")) {
        if (periodic == QLatin1String("SERIES") && broadcastRow)
            return {tr("Aufnahme als regelmäßig einplanen..."), tr("Aufnahme erfolgreich eingeplant"),
                    tr("Fehler beim Einplanen der Aufnahme")};
        if (periodic == QLatin1String("SERIES"))
            return {tr("Regelmäßig einplanen..."), tr("Aufnahme erfolgreich geändert"),
                    tr("Fehler beim Aendern der Einplanung")};
        return {tr("nicht mehr regelmäßig einplanen..."), tr("Aufnahme erfolgreich geändert"),
                tr("Fehler beim Aendern der Einplanung")};
    }
    if (action == QLatin1String("removeFromWishList"))
        return {tr("entferne die Wunschliste..."), tr("Wunschliste erfolgreich entfernt"),
                tr("Fehler beim entfernen der Wunschliste")};
    if (action == QLatin1String("addToFavoritePodcasts"))
        return {tr("abonnieren Podcast..."), tr("Der Podcast wurde abonniert"), tr("Fehler beim Abonnieren")};
    if (action == QLatin1String("removeFromFavoritePodcasts"))
        return {tr("entferne Podcast..."), tr("Der Podcast wurde entfernt"), tr("Fehler beim Entfernen")};
    return {};
}

// Falls back to the view's own window when the shell has no content host, so callers get a widget
// either way.
QWidget* RowActionDispatcher::contentHost() const
{
    QWidget* host = ShellHooks::instance()->contentHost();
    return host ? host : m_view->window();
}

QWidget* RowActionDispatcher::paneParent() const
{
    QWidget* main = ShellHooks::instance()->mainWindow();
    return main ? main : m_view->window();
}

// With startNow false the caller must call start() or awaitResult() on the returned object itself,
// which leaves time to connect to its signals first.
serverResponseFeedback* RowActionDispatcher::sendTo(QWidget* host, const QJsonObject& request, const Texts& t,
                                                    const QModelIndex& row, bool startNow)
{
    return new serverResponseFeedback(host, request, t.busy, t.ok, t.error, row, startNow);
}

serverResponseFeedback* RowActionDispatcher::send(const QJsonObject& request, const Texts& t, const QModelIndex& row,
                                                  bool startNow)
{
    return sendTo(contentHost(), request, t, row, startNow);
}

void RowActionDispatcher::showError(const QString& message)
{
    new PlayerPopup(tr("Fehler"), message, 0, m_view->popupHost(), PlayerPopup::kErrorTimeoutSec);
}

// isDir is false for a missing path and for a plain file, so both lead to the message instead of
// being opened.
void RowActionDispatcher::openFolder(const QString& folder, const QString& missingText)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        showError(missingText);
        return;
    }
    LinkOpener::openFolder(folder);
}

// The view's model comes first. If it is of another type, such as a proxy, the cast gives null and
// the index's own model is tried; if that fails too, nothing is reloaded. After the reset, treat
// row indexes taken earlier as stale.
void RowActionDispatcher::resetList(const QModelIndex& index)
{
    auto* model = qobject_cast<kalvoroDataModel*>(m_view->model());
    if (!model)
        model = qobject_cast<kalvoroDataModel*>(const_cast<QAbstractItemModel*>(index.model()));
    if (model)
        model->resetContent();
}

void RowActionDispatcher::dispatch(PopupFactory::RowKind kind, const QModelIndex& index, Item item)
{
    using K = PopupFactory::RowKind;
    ShellHooks::instance()->closePopUps();
    // The row went away while its menu was open (the list reloaded).
    if (!index.isValid())
        return;
    // There is no default branch, so a new row kind does nothing until it gets a case here.
    switch (kind) {
    case K::Station:
        station(index, item);
        break;
    case K::Cloudrecording:
        cloudRecording(index, item);
        break;
    case K::Localrecording:
        localRecording(index, item);
        break;
    case K::Wishlist:
        wishlist(index, item);
        break;
    case K::Podcast:
        podcast(index, item);
        break;
    case K::Broadcast:
        broadcast(index, item);
        break;
    }
}

// ---- stations

void RowActionDispatcher::station(const QModelIndex& index, Item item)
{
    ShellHooks* shell = ShellHooks::instance();
    switch (item) {
    case contextMenu::LISTEN:
        // Emits the view's own signal, so listening from the menu takes the same path as other
        // receivers of a click on the row.
        emit m_view->clicked(index);
        break;
    case contextMenu::RECORD:
        shell->popups()->manualRecording(contentHost(), index);
        break;
    case contextMenu::STATION_DETAILS:
        shell->popups()->stationDetails(paneParent(), index);
        break;
    case contextMenu::STATION_HOMEPAGE:
        openStationPage(index);
        break;
    case contextMenu::FAVORITE:
        favorite(index);
        break;
    default:
        break;
    }
}

// The sign of the id decides: -5 is an own station whose stored link is opened, 5 is a station
// whose link comes from WebActions.
void RowActionDispatcher::openStationPage(const QModelIndex& index)
{
    const QString id = indexText(index, R::IdRole);
    if (id.toLongLong() < 0) {
        // An own station's homepage is typed by the user: only a web page leaves.
        LinkOpener::openUrl(QUrl(indexText(index, R::LinkRole), QUrl::StrictMode));
    } else {
        const QString link = WebActions::linkChannel(id);
        if (!link.isEmpty())
            LinkOpener::openUrl(QUrl(link));
    }
}

// Toggles the favorite. An own station is removed in the database with an empty request that only
// carries the feedback; any other station is added or removed through a server request.
void RowActionDispatcher::favorite(const QModelIndex& index)
{
    Database* db = Database::instance();
    const QString id = indexText(index, R::IdRole);
    const bool isFavorite = db->isFavoriteChannel(index.data(R::IdRole).toInt());
    serverResponseFeedback* feedback = nullptr;
    if (isFavorite && id.toLongLong() < 0) {
        // An own station lives only here: removed locally, nothing is sent.
        db->removeUserStation(index);
        // Told here because this branch changes the favorites itself, without a server answer to
        // wait for.
        ShellHooks::instance()->favoritesChanged();
        feedback = send(QJsonObject(), texts(QStringLiteral("removeFromFavoriten")), QModelIndex(), false);
    } else if (isFavorite) {
        feedback = send(WebActions::removeFavorite(id), texts(QStringLiteral("removeFromFavoriten")), index, false);
    } else {
        feedback = send(WebActions::addFavorite(id), texts(QStringLiteral("addToFavoriten")), index, false);
    }
    // All three branches pass startNow false, so this one call starts whichever feedback was made.
    feedback->start();
    // Runs for each branch, whatever the outcome of the request, and uses the id text read at the
    // top rather than the row.
    db->removeStationFromHash(id);
}

// ---- Funkwolke recordings

void RowActionDispatcher::cloudRecording(const QModelIndex& index, Item item)
{
    ShellHooks* shell = ShellHooks::instance();
    const QString id = indexText(index, R::IdRole);
    switch (item) {
    case contextMenu::DETAILS:
        shell->popups()->cloudrecordingDetails(paneParent(), index);
        break;
    case contextMenu::RECORD_BROADCAST:
        send(WebActions::recordBroadcast(id), texts(QStringLiteral("recordBroadcast")), QModelIndex());
        break;
    case contextMenu::DOWNLOAD:
        cloudRecordingManager::instance()->startDownload(id);
        break;
    // Cancelling and deleting are the same request for the server.
    case contextMenu::CANCEL:
    case contextMenu::DELETE:
        send(WebActions::removeRecording(id), texts(QStringLiteral("removeRecording")), index);
        break;
    case contextMenu::LISTEN_RECORDING:
        emit m_view->clicked(index);
        break;
    case contextMenu::MAKE_REGULAR: {
        const QString broadcastId = indexText(index, R::BroadcastIdRole);
        // An empty id or "0" means there is no broadcast to repeat, so the user sets up the rule
        // in a dialog; otherwise the server turns the recording into a series at once.
        if (broadcastId.isEmpty() || broadcastId == QLatin1String("0"))
            shell->popups()->regularRecording(contentHost(), index);
        else
            send(WebActions::changeRecordingSeries(id, true),
                 texts(QStringLiteral("changeRecording"), QStringLiteral("SERIES")), index);
        break;
    }
    case contextMenu::STOP_REGULAR:
        send(WebActions::changeRecordingSeries(id, false),
             texts(QStringLiteral("changeRecording"), QStringLiteral("NONE")), index);
        break;
    default:
        break;
    }
}

// ---- local recordings

QString RowActionDispatcher::recordingFolder(const QModelIndex& index)
{
    Database* db = Database::instance();
    QStringList files = db->getRecordingFilesFromRecording(indexText(index, R::IdRole));
    if (files.isEmpty()) {
        // A list such as ",12,15," gives "12" and "15"; the empty ends fall away.
        const QStringList members = indexText(index, R::GroupIdsRole).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& member : members) {
            bool ok = false;
            // Entries that are not numbers are skipped, and the others are written anew, so " 012"
            // is looked up as "12".
            const qint64 id = member.trimmed().toLongLong(&ok);
            if (!ok)
                continue;
            files = db->getRecordingFilesFromRecording(QString::number(id));
            if (!files.isEmpty())
                break;
        }
    }
    // Only the first file decides the folder; the others are not looked at.
    if (files.isEmpty() || files.first().isEmpty())
        return QString();
    return QFileInfo(files.first()).absolutePath();
}

// Builds one of two requests: by broadcast when the row has a usable broadcast id, else by station
// with start, end, name and genre.
QJsonObject RowActionDispatcher::recordOnServerRequest(const QModelIndex& index)
{
    const QString broadcastId = indexText(index, R::BroadcastIdRole);
    const QDateTime start = index.data(R::StartTimeRole).toDateTime();
    // Ids shorter than two characters, such as "" or "0", take the station route. Otherwise the id
    // and the start time are joined by '#', for example "4711#" followed by the fourteen digits.
    if (broadcastId.size() >= 2)
        return WebActions::recordBroadcast(broadcastId + QLatin1Char('#')
                                           + AsciiDate::format(start, QLatin1String(kTimeFormat)));

    QString channelId = indexText(index, R::StationIdRole);
    QString url;
    const qint64 station = channelId.toLongLong();
    // Station -7 is looked up as 7 for its stream address and sent as station "0" with that
    // address; other stations send their id and an empty address.
    if (station < 0) {
        // An own station: the server records its stream address.
        url = Database::instance()->userStationStreamUrl(-station);
        channelId = QStringLiteral("0");
    }
    const QString genres = indexText(index, R::GenreIdsRole);
    // Cuts off the first and last character, so ",4," becomes "4". An empty string compares lower
    // than the one-character string and gives "0".
    const QString genreId = genres > QString(QChar(2)) ? genres.mid(1, genres.size() - 2) : QStringLiteral("0");
    return WebActions::recordStation(
        channelId, AsciiDate::format(start, QLatin1String(kTimeFormat)),
        AsciiDate::format(index.data(R::EndTimeRole).toDateTime(), QLatin1String(kTimeFormat)),
        indexText(index, R::NameRole), genreId, url);
}

// Moves a local plan to the server. The order keeps the recording planned somewhere throughout:
// ask the server, and delete the local plan only after success.
void RowActionDispatcher::recordOnServer(const QModelIndex& index)
{
    serverResponseFeedback* feedback =
        send(recordOnServerRequest(index), texts(QStringLiteral("recordBroadcast")), index, false);
    // The local plan goes only once the server has it, and only while the row is still there.
    const QPersistentModelIndex row(index);
    // The view is the context object, so the callback is dropped if the view goes first. The
    // persistent index follows the row while the request runs and turns invalid if the row is
    // removed.
    connect(feedback, &serverResponseFeedback::done, m_view, [row](bool ok) {
        if (!ok || !row.isValid())
            return;
        Database::instance()->deleteLocalRecording(row);
        ShellHooks::instance()->reloadContent();
    });
    // Started after connecting, so that a quick result is not missed.
    feedback->start();
}

void RowActionDispatcher::localRecording(const QModelIndex& index, Item item)
{
    ShellHooks* shell = ShellHooks::instance();
    Database* db = Database::instance();
    switch (item) {
    case contextMenu::DETAILS:
        shell->popups()->localrecordingDetails(paneParent(), index);
        break;
    case contextMenu::CANCEL:
        db->cancleLocalRecording(index);
        break;
    case contextMenu::DELETE:
        db->deleteLocalRecording(index);
        resetList(index);
        break;
    case contextMenu::LISTEN_RECORDING:
        emit m_view->clicked(index);
        break;
    case contextMenu::MAKE_REGULAR:
        // With a broadcast id the rule can be derived from the row, as a series or as next dates
        // by seriesKind; without one the user has to fill in the dialog.
        if (!indexText(index, R::BroadcastIdRole).isEmpty()) {
            db->createRegularRecordingFromLocalBroadcastRecording(index, seriesKind(index));
            resetList(index);
        } else {
            shell->popups()->regularRecording(contentHost(), index);
        }
        break;
    case contextMenu::STOP_REGULAR:
        db->removeRegularRecordingFromLocalRecording(index);
        resetList(index);
        break;
    case contextMenu::RECORD_ON_SERVER:
        recordOnServer(index);
        break;
    case contextMenu::OPEN_FOLDER: {
        const QString folder = recordingFolder(index);
        // Two separate messages: no file is known for the recording, or the folder of a known file
        // has gone.
        if (folder.isEmpty())
            showError(tr("Keine Datei in dieser Aufnahme vorhanden"));
        else
            openFolder(folder, tr("Der Ordner der Aufnahme existiert nicht mehr"));
        break;
    }
    default:
        break;
    }
}

// ---- wish lists

void RowActionDispatcher::wishlist(const QModelIndex& index, Item item)
{
    // Deleting is the one action for wish lists; other items are ignored.
    if (item == contextMenu::DELETE_WISHLIST)
        send(WebActions::removeFromWishList(indexText(index, R::IdRole)), texts(QStringLiteral("removeFromWishList")),
             index);
}

// ---- podcasts

QString RowActionDispatcher::podcastFolder(const QModelIndex& index)
{
    const QString id = indexText(index, R::IdRole);
    const QModelIndex local = Database::instance()->getLocalPodcastDetails(id);
    if (local.isValid()) {
        // A temporary model with no view attached, so nothing asks it for rows: podcastIndex has
        // to be set first and fetchMore called by hand before rowCount is read.
        podcastSeriesDataModel episodes;
        episodes.podcastIndex = local;
        episodes.fetchMore(QModelIndex());
        const QString file = episodes.rowCount() > 0 ? indexText(episodes.index(0, 0), R::EpisodeFileRole) : QString();
        if (!file.isEmpty())
            return QFileInfo(file).absolutePath();
    }
    QString folder = settingsBase::getPodcastFolder();
    // Adds a separator only if neither kind ends the path: "/music" and "/music/" both lead to
    // "/music/Krimi/" for a name that passes unchanged.
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    // The stored podcast's name is used when there is one, else the name in the row.
    const QString name = indexText(local.isValid() ? local : index, R::NameRole);
    return folder + cloudRecordingManager::makeCanonicalFileName(name) + QLatin1Char('/');
}

void RowActionDispatcher::podcast(const QModelIndex& index, Item item)
{
    ShellHooks* shell = ShellHooks::instance();
    shell->closePopUps();
    const QString id = indexText(index, R::IdRole);
    switch (item) {
    case contextMenu::OPEN_FOLDER:
        openFolder(podcastFolder(index), tr("Der Ordner des Podcasts existiert noch nicht"));
        break;
    case contextMenu::PODCAST_DETAILS:
        shell->popups()->podcastDetails(paneParent(), index);
        break;
    case contextMenu::SUBSCRIBE:
        send(WebActions::subscribePodcast(id), texts(QStringLiteral("addToFavoritePodcasts")), index);
        // Copies the podcast into the store whatever the answer; deletes itself when done.
        new PodcastUpdater(id);
        break;
    case contextMenu::UNSUBSCRIBE:
        send(WebActions::unsubscribePodcast(id), texts(QStringLiteral("removeFromFavoritePodcasts")), index);
        break;
    case contextMenu::LISTEN_PODCAST:
        shell->playIndex(index, QModelIndex());
        break;
    default:
        break;
    }
}

// ---- broadcasts

void RowActionDispatcher::planLocally(const QModelIndex& index, QWidget* host)
{
    // Success is told only once the plan is stored; its outcome may come during the call.
    const QString key = indexText(index, R::IdRole);
    // A guarded pointer, because the feedback can be destroyed before the plan's outcome arrives;
    // it then reads as null.
    QPointer<serverResponseFeedback> feedback =
        sendTo(host, QJsonObject(), texts(QStringLiteral("recordBroadcast")), QModelIndex(), false);
    // Takes the place of start(): the feedback waits for showResult below.
    feedback->awaitResult();
    // The callback has to end its own connection, but that handle exists only after connect
    // returns. The shared holder is captured first and filled afterwards, which works because
    // planning begins only below.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(Database::instance(), &Database::localRecordingPlanned, feedback.data(),
                          [feedback, key, connection](const QString& plannedKey, const QString& localId, bool) {
                              // The signal reports every plan, so answers for other broadcasts are
                              // passed over and the connection stays.
                              if (plannedKey != key || !feedback)
                                  return;
                              QObject::disconnect(*connection);
                              // An empty id or "-1" counts as failure; any other id is the stored
                              // plan.
                              const bool ok = !localId.isEmpty() && localId != QLatin1String("-1");
                              feedback->showResult(ok ? InterfaceStatus::Ok : InterfaceStatus::TransportError);
                          });
    Database::instance()->localRecordingFromBroadcast(index);
}

// The key joins two values with "###": "815###4711" gives "815" and "4711" for the link. A key
// without the separator opens nothing, and further parts are ignored.
void RowActionDispatcher::openBroadcastPage(const QString& key)
{
    const QStringList parts = key.split(QStringLiteral("###"), Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return;
    const QString link = WebActions::linkBroadcast(parts.at(0), parts.at(1));
    if (!link.isEmpty())
        LinkOpener::openUrl(QUrl(link));
}

// Cancels the recording behind a broadcast row, or starts or stops its rule. A locally planned
// recording is changed in the database, any other through a server request with the row's server
// recording id.
void RowActionDispatcher::broadcastRecordingAction(const QModelIndex& index, Item item, QWidget* host)
{
    ShellHooks* shell = ShellHooks::instance();
    Database* db = Database::instance();
    const QString key = indexText(index, R::IdRole);
    const QString localId = indexText(index, R::LocalRecordingIdRole);
    const QString cloudId = indexText(index, R::ServerRecordingIdRole);
    // Both conditions are needed: -99 alone has no local recording to act on, and a local id
    // beside another status leaves the server recording in charge. local can still be invalid if
    // the database no longer finds the id.
    const bool plannedLocally = index.data(R::RecordingStatusRole).toInt() == -99 && !localId.isEmpty();
    const QModelIndex local = plannedLocally ? db->getLocalRecordingDetailsFromHash(localId) : QModelIndex();

    switch (item) {
    case contextMenu::CANCEL:
        if (plannedLocally) {
            if (local.isValid()) {
                // A recording that is running (status 1) is stopped; one not running is deleted.
                if (local.data(R::RecordingStatusRole).toInt() == 1)
                    db->cancleLocalRecording(local);
                else
                    db->deleteLocalRecording(local);
            }
            // The empty request only shows the removal texts, as the work was done in the database
            // above.
            sendTo(host, QJsonObject(), texts(QStringLiteral("removeRecording")), index);
            // Clears the local id on the row; while it stayed, plannedLocally would hold again at
            // the next action.
            shell->setModelData(index, QString(), R::LocalRecordingIdRole);
        } else {
            sendTo(host, WebActions::removeRecording(cloudId), texts(QStringLiteral("removeRecording")), index);
        }
        break;
    case contextMenu::MAKE_REGULAR:
        if (plannedLocally) {
            // Without the local record there is nothing to derive a rule from, so the action ends
            // quietly.
            if (!local.isValid())
                break;
            if (indexText(local, R::BroadcastIdRole).isEmpty()) {
                shell->closePopUps();
                shell->popups()->regularRecording(host, local);
            } else {
                db->createRegularRecordingFromLocalBroadcastRecording(local, seriesKind(local));
            }
        } else if (!key.isEmpty()) {
            // The last argument of texts marks a broadcast row, which words the success as a newly
            // planned recording rather than a changed one.
            sendTo(host, WebActions::changeRecordingSeries(cloudId, true),
                   texts(QStringLiteral("changeRecording"), QStringLiteral("SERIES"), true), index);
        }
        break;
    case contextMenu::STOP_REGULAR:
        if (plannedLocally) {
            // Ends the rule linked to the local recording, as on a local recording row.
            if (local.isValid())
                db->removeRegularRecordingFromLocalRecording(local);
        } else {
            sendTo(host, WebActions::changeRecordingSeries(cloudId, false),
                   texts(QStringLiteral("changeRecording"), QStringLiteral("NONE")), index);
        }
        break;
    default:
        break;
    }
}

// Handles a broadcast row; the actions on an existing recording are passed on to
// broadcastRecordingAction.
void RowActionDispatcher::broadcast(const QModelIndex& index, Item item)
{
    ShellHooks* shell = ShellHooks::instance();
    Database* db = Database::instance();
    const QString key = indexText(index, R::IdRole);
    const QString localId = indexText(index, R::LocalRecordingIdRole);
    const QString cloudId = indexText(index, R::ServerRecordingIdRole);

    switch (item) {
    case contextMenu::LISTEN:
        m_chain->start(key);
        break;
    case contextMenu::DETAILS:
        // The most specific pane wins: a local recording first, then a server recording, and the
        // plain broadcast only when neither id is set.
        if (!localId.isEmpty())
            shell->popups()->localrecordingDetails(paneParent(), db->getLocalRecordingDetailsFromHash(localId));
        else if (!cloudId.isEmpty())
            shell->popups()->cloudrecordingDetailsById(paneParent(), cloudId);
        else
            shell->popups()->broadcastDetails(paneParent(), index);
        break;
    case contextMenu::RECORD_BROADCAST:
        // Both settings must be on for the server to record; if either is off, the broadcast is
        // planned locally.
        if (settingsBase::getUseCloud() && settingsBase::getRecordToCloud())
            send(WebActions::recordBroadcast(key), texts(QStringLiteral("recordBroadcast")), index);
        else
            planLocally(index, contentHost());
        break;
    case contextMenu::BROADCAST_HOMEPAGE:
        openBroadcastPage(key);
        break;
    case contextMenu::CANCEL:
    case contextMenu::MAKE_REGULAR:
    case contextMenu::STOP_REGULAR:
        broadcastRecordingAction(index, item, contentHost());
        break;
    default:
        break;
    }
}
