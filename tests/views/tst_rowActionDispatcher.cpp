/*
 * Runs context-menu choices against list rows and compares what they cause with literal
 * expectations. A choice enters through the view's onContextMenuClicked(), and its effects show up
 * in four places: the calls recorded by the shell, the log of the content hooks, the requests seen
 * by the test portal and the text of the open popup. Row tables supply the row kind, the menu code
 * and the roles, and one function per table carries them out. The hooks, the frozen clock and the
 * portal are set up once and shared, so init() empties the recordings before each row and
 * cleanup() waits until the popups are gone. Database tables are not reset there; tests that
 * depend on their content empty and fill them themselves.
 */
#include "ViewTestUtil.h"

#include "../ui/FakeContentHooks.h"
#include "../ui/PopupTestHost.h"
#include "base/Clock.h"
#include "data/DownloadManager.h"
#include "data/cloudRecordingManager.h"
#include "kit/Label.h"
#include "kit/LinkOpener.h"
#include "kit/PlayerPopup.h"
#include "kit/PopupRegistry.h"
#include "kit/serverResponseFeedback.h"
#include "support/PortalTestCase.h"
#include "support/TestMain.h"
#include "support/TestSql.h"
#include "views/AbstractListView.h"
#include "views/BroadcastDelegate.h"
#include "views/BroadcastStationChain.h"
#include "views/ChannelDelegate.h"
#include "views/RowActionDispatcher.h"
#include "views/WishlistDelegate.h"
#include "views/cloudrecordingDelegate.h"
#include "views/localrecordingDelegate.h"
#include "views/podcastDelegate.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

using R = kalvoroDataModel;
using K = PopupFactory::RowKind;
using ViewTest::rolesOf;
using Item = contextMenu::CONTEXT_MENU_ITEM;

namespace {
// The clock stands at noon, while the plans in these tests start at 20:00 the same day and so
// still lie ahead. The "local cancel" row expects exactly this value as the new end time.
const QDateTime kNow = TestSql::at("20300601120000");

// The caller's parent owns the new delegate. A row kind added to the enum needs a case here as
// well, or its pages run without a delegate.
QAbstractItemDelegate* delegateFor(K kind, QObject* parent)
{
    switch (kind) {
    case K::Station:
        return new ChannelDelegate(parent);
    case K::Wishlist:
        return new WishlistDelegate(parent);
    case K::Cloudrecording:
        return new cloudrecordingDelegate(parent);
    case K::Localrecording:
        return new localrecordingDelegate(parent);
    case K::Broadcast:
        return new BroadcastDelegate(parent);
    case K::Podcast:
        return new podcastDelegate(parent);
    }
    return nullptr;
}

// The shell, recording also the content area's calls.
class Shell : public FakeShell
{
public:
    // Not owned, and null until initTestCase() sets it, which has to happen before the shell is
    // installed. One widget serves as both main window and content area.
    QWidget* host = nullptr;
    // Records the call and closes the open popups, as the window does.
    void closePopUps() override
    {
        // The call is noted before the popups go, so "close" stands ahead of whatever the action
        // records next. The closing itself must really happen, because earlierPopupsCloseFirst()
        // waits for the old popup to be destroyed.
        calls << "close";
        ShellHooks::closePopUps();
    }
    // Lands in the shell's list, not in the log of the content hooks, which uses the same word.
    // The favourite tests rely on the difference: an own station is reported here, a portal
    // station there.
    void favoritesChanged() override { calls << "favorites"; }
    void setModelData(const QModelIndex& index, const QVariant& value, int role) override
    {
        // Gives row, role and value separated by blanks. An empty value leaves a trailing blank,
        // as in the expected "data 0 296 " for row 0, role 296.
        calls << QStringLiteral("data %1 %2 %3").arg(index.row()).arg(role).arg(value.toString());
    }
    QWidget* mainWindow() const override { return host; }
    QWidget* contentHost() const override { return host; }
};

}

class tst_rowActionDispatcher : public PortalTestCase
{
    Q_OBJECT

    PopupTestHost host;
    // Pages write their clicks into the same list as the shell's own calls, so one comparison
    // checks both the content and the order.
    Shell shell;
    // Created in initTestCase(), because it needs the host, and deleted by hand in
    // cleanupTestCase() after it has been uninstalled.
    FakeContentHooks* hooks = nullptr;
    // Filled by the handler given to LinkOpener. The functions links() and folders() read it right
    // after the choice, without waiting.
    QList<QUrl> opened;
    QTemporaryDir files;

    // A list page of one kind inside the host.
    struct Page
    {
        // Held by value and destroyed after the destructor body has deleted the view, so the view
        // does not outlive the model it points to.
        RoleRows model;
        AbstractListView* view;
        // The log is kept as a bare pointer by the click handler and must outlive the page. The
        // tests pass the shell's list, which lives as long as the test object.
        Page(QWidget* parent, K kind, QVector<QHash<int, QVariant>> rows, QStringList* log)
            : model(std::move(rows))
        {
            view = new AbstractListView(parent);
            view->setModel(&model);
            // A view does not take ownership of its delegate, so the delegate gets the view as
            // parent and goes with it.
            view->setItemDelegate(delegateFor(kind, view));
            view->setGeometry(0, 0, 400, 400);
            view->show();
            // The "listen" entries of stations and recordings are expected to act by making the
            // view emit clicked, as a mouse click on the row would. This is where "clicked 0" in
            // the tables comes from.
            QObject::connect(view, &QAbstractItemView::clicked, view,
                             [log](const QModelIndex& i) { *log << QStringLiteral("clicked %1").arg(i.row()); });
        }
        // The view is also a child of the host, but the host lives on through all tests. Deleting
        // it here keeps views of earlier rows from reacting to shared signals, and Qt removes it
        // from the host's children by itself.
        ~Page() { delete view; }
        QModelIndex at(int r) const { return model.index(r, 0); }
        // Skips the menu and the mouse and hands the chosen entry straight to the view. Tests can
        // therefore also pass a code that the row's kind does not handle.
        void choose(Item item, int r = 0) { view->onContextMenuClicked(at(r), item); }
    };

    // Every web-interface request the portal saw (without the envelope), in order, once a
    // request sent afterwards has come back: what was sent before has arrived by then.
    QList<QJsonObject> sentRequests()
    {
        auto* marker = new DownloadManager();
        // The spy has to exist before the request goes out, so that the answer cannot be missed.
        QSignalSpy back(marker, &DownloadManager::downloadReady);
        marker->doRequest(QJsonObject{{"actionName", "getVersionInfo"}});
        back.wait(5000);
        marker->deleteLater();
        QList<QJsonObject> out;
        const QJsonArray all = allRequests();
        for (const QJsonValue& v : all) {
            const QJsonObject record = v.toObject();
            // Leaves out the marker request itself. As a result no test can check for
            // getVersionInfo through this function.
            if (record.value("action").toString() == "getVersionInfo" || record.value("action").isNull())
                continue;
            out << TestPortal::withoutEnvelope(json(record));
        }
        return out;
    }

    // The popups are not handed over and may be destroyed as soon as events run, so a caller that
    // keeps one across a wait should hold it in a QPointer.
    QList<serverResponseFeedback*> feedbacks() const
    {
        QList<serverResponseFeedback*> out;
        for (QWidget* w : PopupRegistry::instance()->popups())
            if (auto* f = qobject_cast<serverResponseFeedback*>(w))
                out << f;
        return out;
    }

    // Takes the first popup of either known type in the registry's order. A PlayerPopup reads as
    // title, colon and text, for example "Fehler: Keine Datei in dieser Aufnahme vorhanden". An
    // empty string means that neither type is open.
    QString popupText() const
    {
        for (QWidget* w : PopupRegistry::instance()->popups()) {
            if (auto* f = qobject_cast<serverResponseFeedback*>(w))
                return f->textLabel()->text();
            if (auto* p = qobject_cast<PlayerPopup*>(w))
                return p->titleLabel()->text() + ": " + p->textLabel()->text();
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        ViewTest::setUpWindowLayer();
        PopupTest::standardZoom();
        // Frozen before the portal and the views start, so that they all work with the same time
        // from the beginning.
        Clock::freezeAt(kNow);
        QVERIFY(startPortal());
        QVERIFY(host.showActive());
        // The shell and the content hooks both refer to the host, so it is shown and active before
        // either of them is installed.
        shell.host = &host;
        ShellHooks::install(&shell);
        hooks = new FakeContentHooks(&host);
        AppHooks::install(hooks);
        // Returning true reports the address as handled. It is only noted, and no browser or file
        // manager starts during the tests.
        LinkOpener::setHandler([this](const QUrl& url) {
            opened << url;
            return true;
        });
        QVERIFY(files.isValid());
        // Applies to the whole run. It matters for the planning row whose broadcast details never
        // arrive, which has 10 seconds to show its failure text.
        Database::setDetailPollLimit(3);
    }

    void cleanupTestCase()
    {
        // The handler captures this object, so it is withdrawn before the object goes away. The
        // two hook pointers are likewise reset before the hooks are deleted.
        LinkOpener::setHandler({});
        AppHooks::install(nullptr);
        ShellHooks::install(nullptr);
        delete hooks;
        Clock::setNow(QDateTime());
    }

    // Qt Test calls this before every data row, not just once per function. Both cloud settings
    // start out false, so a test that wants recording on the server has to switch them on itself.
    void init()
    {
        PopupTest::pointerAway();
        resetPortal();
        shell.calls.clear();
        hooks->log.clear();
        opened.clear();
        settingsBase::setUseCloud(false);
        settingsBase::setRecordToCloud(false);
    }

    void cleanup()
    {
        // A popup left open would be found by popupText() in the next row and could satisfy its
        // check too early. The popups may need the event loop to disappear, hence the wait.
        PopupRegistry::instance()->closeAll();
        QTRY_VERIFY(PopupRegistry::instance()->popups().isEmpty());
    }

    // Server actions: what is sent, what the popup says, and what the success changes.
    void serverActions_data()
    {
        // The keys in the roles column are role numbers written as text, because a QVariantMap has
        // string keys. rolesOf() turns them into the integer keys that the model takes.
        QTest::addColumn<PopupFactory::RowKind>("kind");
        // The code is cast to a menu entry. The same code can lead to different work depending on
        // the kind: 9 on a cloud recording removes the row's own id, on a broadcast the id found
        // under role 297.
        QTest::addColumn<int>("code");
        QTest::addColumn<QVariantMap>("roles");
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QJsonObject>("request");
        QTest::addColumn<QString>("okText");
        QTest::addColumn<QStringList>("updates"); // content hooks after success

        QTest::newRow("station add favourite")
            << K::Station << 4 << QVariantMap{{"256", "12"}, {"290", 0}} << false
            << QJsonObject{{"actionName", "addToFavoriten"}, {"id", "12"}}
            << "Der Sender wurde zu den Favoriten hinzugefügt" << QStringList{"favorites"};
        QTest::newRow("cloud delete") << K::Cloudrecording << 10 << QVariantMap{{"256", "55"}, {"290", 2}} << false
                                      << QJsonObject{{"actionName", "removeRecording"}, {"id", "55"}}
                                      << "Aufnahme erfolgreich entfernt" << QStringList{"filter"};
        // Cancelling a running recording sends the same request as deleting it and has the same
        // effect on the list.
        QTest::newRow("cloud cancel running") << K::Cloudrecording << 9 << QVariantMap{{"256", "55"}, {"290", 2}}
                                              << false << QJsonObject{{"actionName", "removeRecording"}, {"id", "55"}}
                                              << "Aufnahme erfolgreich entfernt" << QStringList{"filter"};
        // With a broadcast number under role 285 the series is requested from the server. The row
        // "cloud series without broadcast" in localActions_data() has "0" there and gets a dialog
        // instead.
        QTest::newRow("cloud series") << K::Cloudrecording << 12
                                      << QVariantMap{{"256", "55"}, {"285", "880001"}, {"290", 2}} << false
                                      << QJsonObject{{"actionName", "changeRecording"},
                                                     {"id", "55"},
                                                     {"periodic", "SERIES"}}
                                      << "Aufnahme erfolgreich geändert" << QStringList{"filter"};
        QTest::newRow("cloud stop series")
            << K::Cloudrecording << 13 << QVariantMap{{"256", "55"}, {"290", 2}} << false
            << QJsonObject{{"actionName", "changeRecording"}, {"id", "55"}, {"periodic", "NONE"}}
            << "Aufnahme erfolgreich geändert" << QStringList{"filter"};
        // Here the row's own id is sent as the broadcast id, and the content hooks are expected to
        // hear nothing after the success.
        QTest::newRow("cloud record by id") << K::Cloudrecording << 6 << QVariantMap{{"256", "55"}, {"290", 2}} << false
                                            << QJsonObject{{"actionName", "recordBroadcast"}, {"broadcastId", "55"}}
                                            << "Aufnahme erfolgreich eingeplant" << QStringList{};
        QTest::newRow("wishlist delete") << K::Wishlist << 16 << QVariantMap{{"256", "3"}, {"290", 6}} << false
                                         << QJsonObject{{"actionName", "removeFromWishList"}, {"id", "3"}}
                                         << "Wunschliste erfolgreich entfernt" << QStringList{};
        QTest::newRow("podcast unsubscribe")
            << K::Podcast << 20 << QVariantMap{{"256", "3301"}, {"269", 1}, {"290", 5}} << false
            << QJsonObject{{"actionName", "removeFromFavoritePodcasts"}, {"id", "3301"}} << "Der Podcast wurde entfernt"
            << QStringList{};
        // The row joins number and start with three # signs, the request with one:
        // "880001###20300601200000" goes out as "880001#20300601200000". After the success roles
        // 275 and 297 are written to the row. The value 51300 is not among the row's roles, so it
        // must come in with the answer.
        QTest::newRow("broadcast to cloud")
            << K::Broadcast << 6 << QVariantMap{{"256", "880001###20300601200000"}, {"275", -99}, {"290", 3}} << true
            << QJsonObject{{"actionName", "recordBroadcast"}, {"broadcastId", "880001#20300601200000"}}
            << "Aufnahme erfolgreich eingeplant" << QStringList{"data 275 1", "data 297 51300"};
        // The recording to remove is named by role 297, not by the broadcast's own id, so the
        // request carries 51300.
        QTest::newRow("broadcast not on server")
            << K::Broadcast << 9
            << QVariantMap{{"256", "880001###20300601200000"}, {"275", 1}, {"297", "51300"}, {"290", 3}} << false
            << QJsonObject{{"actionName", "removeRecording"}, {"id", "51300"}} << "Aufnahme erfolgreich entfernt"
            << QStringList{"data 298 none"};
        // The request has the same form as for a cloud recording, but the success text differs:
        // "eingeplant" here, "geändert" there.
        QTest::newRow("broadcast series on server")
            << K::Broadcast << 12
            << QVariantMap{{"256", "880001###20300601200000"}, {"275", 1}, {"297", "51300"}, {"290", 3}} << false
            << QJsonObject{{"actionName", "changeRecording"}, {"id", "51300"}, {"periodic", "SERIES"}}
            << "Aufnahme erfolgreich eingeplant" << QStringList{"filter"};
        QTest::newRow("broadcast stop series on server")
            << K::Broadcast << 13
            << QVariantMap{{"256", "880001###20300601200000"}, {"275", 1}, {"297", "51300"}, {"290", 3}} << false
            << QJsonObject{{"actionName", "changeRecording"}, {"id", "51300"}, {"periodic", "NONE"}}
            << "Aufnahme erfolgreich geändert" << QStringList{"filter"};
    }

    // The settings are made before the page exists and the choice follows last. The popup text is
    // awaited first, because it shows that the answer has come; the sent requests are read after
    // that.
    void serverActions()
    {
        QFETCH(PopupFactory::RowKind, kind);
        QFETCH(int, code);
        QFETCH(QVariantMap, roles);
        QFETCH(bool, cloud);
        QFETCH(QJsonObject, request);
        QFETCH(QString, okText);
        QFETCH(QStringList, updates);
        settingsBase::setUseCloud(cloud);
        settingsBase::setRecordToCloud(cloud);
        Page page(&host, kind, {rolesOf(roles)}, &shell.calls);

        page.choose(Item(code));
        // Only the first call is checked. Using value(0) yields an empty string on an empty list,
        // so a missing call fails the comparison instead of stopping the program.
        QCOMPARE(shell.calls.value(0), QStringLiteral("close"));
        QTRY_COMPARE(popupText(), okText);
        // The whole list is compared, so a request sent twice or an additional one fails the test
        // too.
        QCOMPARE(sentRequests(), QList<QJsonObject>{request});
        QTRY_COMPARE(hooks->log, updates);
    }

    // Choosing an entry closes what is open (an earlier pane or message) before it acts, so the
    // new request popup stays.
    void earlierPopupsCloseFirst()
    {
        // The QPointer turns null when the object is destroyed, so the check below asks for more
        // than a hidden popup.
        QPointer<PlayerPopup> earlier = new PlayerPopup("Hinweis", "alt", 0, &host);
        Page page(&host, K::Wishlist, {ViewTest::row({{R::IdRole, "3"}, {R::ItemTypeRole, 6}})}, &shell.calls);
        page.choose(contextMenu::DELETE_WISHLIST);
        QTRY_VERIFY(earlier.isNull());
        QTRY_COMPARE(popupText(), QStringLiteral("Wunschliste erfolgreich entfernt"));
        // One message is left, the one of the new request. It would be missing if the closing came
        // after the action.
        QCOMPARE(feedbacks().size(), 1);
    }

    // A station's favourite toggle: own stations are removed here and nothing is sent.
    void favouriteToggle_data()
    {
        // The id "-1" marks the own station, whose real id is known only once it is in the store.
        // favouriteToggle() replaces it.
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("favourite");
        QTest::addColumn<QList<QJsonObject>>("sent");
        QTest::addColumn<QString>("okText");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("updates");
        // Nothing is sent, so no answer can trigger the content hooks. The change is reported
        // through the shell during the action itself, right after "close".
        QTest::newRow("own station") << "-1" << true << QList<QJsonObject>{}
                                     << "Der Sender wurde aus deinen Favoriten entfernt"
                                     << QStringList{"close", "favorites"} << QStringList{};
        QTest::newRow("favourite") << "4711" << true
                                   << QList<QJsonObject>{{{"actionName", "removeFromFavoriten"}, {"id", "4711"}}}
                                   << "Der Sender wurde aus deinen Favoriten entfernt" << QStringList{"close"}
                                   << QStringList{"favorites"};
        QTest::newRow("not a favourite") << "4712" << false
                                         << QList<QJsonObject>{{{"actionName", "addToFavoriten"}, {"id", "4712"}}}
                                         << "Der Sender wurde zu den Favoriten hinzugefügt" << QStringList{"close"}
                                         << QStringList{"favorites"};
    }

    void favouriteToggle()
    {
        QFETCH(QString, id);
        QFETCH(bool, favourite);
        QFETCH(QList<QJsonObject>, sent);
        QFETCH(QString, okText);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, updates);
        Database* db = Database::instance();
        // An empty table makes the station added next the one with the highest id, and lets the
        // count at the end be exactly 0 or 1.
        QVERIFY(TestSql::exec("delete from rdb_user_stations"));
        db->addUserStation("Meins", "https://example.org", "http://example.org/s", "Pop", 3);
        // Rows carry own stations under the negated store id, which keeps them apart from portal
        // stations: store id 5 becomes "-5".
        const QString ownId = QString::number(-TestSql::scalar("select max(id) from rdb_user_stations").toLongLong());
        const QString rowId = id == "-1" ? ownId : id;
        Page page(&host, K::Station, {ViewTest::row({{R::IdRole, rowId}, {R::ItemTypeRole, 0}})}, &shell.calls);
        // Makes the portal station a favourite beforehand, so that the toggle has something to
        // remove. The own station needs no such step.
        if (favourite && id != "-1")
            db->onFavChanged(true, page.at(0));
        // Drops what the preparation above may have logged, so the comparison at the end sees only
        // the effect of the menu choice.
        hooks->log.clear();

        page.choose(contextMenu::FAVORITE);
        QTRY_COMPARE(popupText(), okText);
        QCOMPARE(sentRequests(), sent);
        QCOMPARE(shell.calls, calls);
        QTRY_COMPARE(hooks->log, updates);
        QCOMPARE(TestSql::count("rdb_user_stations"), id == "-1" ? 0 : 1);
        // For a portal station the flag must have flipped: a favourite now answers false, another
        // one true. The own station's negative id is still expected to answer true, even though
        // its row is gone from the table.
        QCOMPARE(db->isFavoriteChannel(rowId.toInt()), id == "-1" ? true : !favourite);
    }

    // Actions that stay in the program: panes, dialogs, playback, downloads and the store.
    void localActions_data()
    {
        QTest::addColumn<PopupFactory::RowKind>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QVariantMap>("roles");
        // The complete list in its order, not a selection, so an unexpected second call fails the
        // row.
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("sql"); // a value of the store afterwards
        QTest::addColumn<QString>("value");

        // A null string is also empty, and localActions() skips the look into the store for an
        // empty query.
        const QString none;
        QTest::newRow("station listen") << K::Station << 0 << QVariantMap{{"256", "12"}}
                                        << QStringList{"close", "clicked 0"} << none << none;
        QTest::newRow("station record") << K::Station << 1 << QVariantMap{{"256", "12"}}
                                        << QStringList{"close", "manualDialog 0"} << none << none;
        QTest::newRow("station details") << K::Station << 2 << QVariantMap{{"256", "12"}}
                                         << QStringList{"close", "stationPane 0"} << none << none;
        // Code 16 deletes a wishlist entry on a wishlist row. A station does not know it, so the
        // popups close and nothing else happens.
        QTest::newRow("station unknown code")
            << K::Station << 16 << QVariantMap{{"256", "12"}} << QStringList{"close"} << none << none;
        QTest::newRow("cloud details") << K::Cloudrecording << 5 << QVariantMap{{"256", "55"}}
                                       << QStringList{"close", "cloudPane 0"} << none << none;
        QTest::newRow("cloud listen") << K::Cloudrecording << 11 << QVariantMap{{"256", "55"}}
                                      << QStringList{"close", "clicked 0"} << none << none;
        QTest::newRow("cloud series without broadcast")
            << K::Cloudrecording << 12 << QVariantMap{{"256", "55"}, {"285", "0"}}
            << QStringList{"close", "regularDialog 0"} << none << none;
        QTest::newRow("local details") << K::Localrecording << 5 << QVariantMap{{"256", "201"}}
                                       << QStringList{"close", "localPane 0"} << none << none;
        QTest::newRow("local listen") << K::Localrecording << 11 << QVariantMap{{"256", "201"}}
                                      << QStringList{"close", "clicked 0"} << none << none;
        // Cancelling keeps the recording and moves its end to the current time: 21:00 in the
        // prepared row becomes 12:00, the frozen clock.
        QTest::newRow("local cancel") << K::Localrecording << 9 << QVariantMap{{"256", "201"}} << QStringList{"close"}
                                      << "select endTime from localRecordings where id = 201"
                                      << "20300601120000";
        QTest::newRow("local delete") << K::Localrecording << 10 << QVariantMap{{"256", "201"}} << QStringList{"close"}
                                      << "select count(*) from localRecordings where id = 201"
                                      << "0";
        // Role 285 is missing altogether here and has the same effect as the "0" in the cloud row
        // above: the dialog opens.
        QTest::newRow("local series without broadcast") << K::Localrecording << 12 << QVariantMap{{"256", "201"}}
                                                        << QStringList{"close", "regularDialog 0"} << none << none;
        // Role 283 holds the rule's id negated, so -9 switches off rule 9. The rule stays in the
        // table with active set to 0.
        QTest::newRow("local stop series")
            << K::Localrecording << 13 << QVariantMap{{"256", "201"}, {"283", -9}} << QStringList{"close"}
            << "select active from regularLocalRecordings where id = 9"
            << "0";
        // Both podcast entries close the popups twice before they act, and the exact comparison of
        // the calls holds them to that.
        QTest::newRow("podcast details") << K::Podcast << 18 << QVariantMap{{"256", "3301"}}
                                         << QStringList{"close", "close", "podcastPane 0"} << none << none;
        QTest::newRow("podcast listen") << K::Podcast << 21 << QVariantMap{{"256", "3301"}}
                                        << QStringList{"close", "close", "play 0"} << none << none;
        // The pane depends on which recording the broadcast is linked to. Role 296 leads to the
        // local recording's pane and role 297 to the cloud pane, each opened by id; with neither,
        // the broadcast's own pane opens for the row.
        QTest::newRow("broadcast details, local") << K::Broadcast << 5 << QVariantMap{{"296", "201"}}
                                                  << QStringList{"close", "localPane id 201"} << none << none;
        QTest::newRow("broadcast details, server") << K::Broadcast << 5 << QVariantMap{{"297", "51300"}}
                                                   << QStringList{"close", "cloudPane id 51300"} << none << none;
        QTest::newRow("broadcast details")
            << K::Broadcast << 5 << QVariantMap{} << QStringList{"close", "broadcastPane 0"} << none << none;
        // The row names only recording 201, not the rule. Rule 9 has to be found through the table
        // that links the two.
        QTest::newRow("broadcast stop local series")
            << K::Broadcast << 13 << QVariantMap{{"256", "880001###20300601200000"}, {"275", -99}, {"296", "201"}}
            << QStringList{"close"} << "select active from regularLocalRecordings where id = 9"
            << "0";
        // Unlike the cancel entry on a local recording, this one deletes the plan from the store.
        // The row then gets an empty value under role 296, so that it no longer points to a
        // recording that is gone.
        QTest::newRow("broadcast not recorded locally, planned")
            << K::Broadcast << 9 << QVariantMap{{"256", "880001###20300601200000"}, {"275", -99}, {"296", "201"}}
            << QStringList{"close", "data 0 296 "} << "select count(*) from localRecordings where id = 201"
            << "0";
    }

    void localActions()
    {
        QFETCH(PopupFactory::RowKind, kind);
        QFETCH(int, code);
        QFETCH(QVariantMap, roles);
        QFETCH(QStringList, calls);
        QFETCH(QString, sql);
        QFETCH(QString, value);
        // Local recording 201, planned, linked to the active rule 9.
        TestSql::exec("delete from localRecordings");
        TestSql::exec("delete from localRecording_regularLocalRecordings");
        TestSql::exec("delete from regularLocalRecordings");
        QVERIFY(TestSql::exec("insert into localRecordings (id, status, startTime, endTime, title) "
                              "values (201, 0, '20300601200000', '20300601210000', 'Geplant')"));
        QVERIFY(TestSql::exec("insert into regularLocalRecordings (id, active) values (9, 1)"));
        QVERIFY(TestSql::exec("insert into localRecording_regularLocalRecordings values (201, 9)"));
        // The tables were just changed by direct SQL, past the Database object. What it remembers
        // of local recordings from an earlier row has to go, or it could answer with old values.
        Database::instance()->clearLocalRecordingHash();
        Page page(&host, kind, {rolesOf(roles)}, &shell.calls);

        page.choose(Item(code));
        // Compared without waiting: these actions have to be finished when choose() returns.
        QCOMPARE(shell.calls, calls);
        if (!sql.isEmpty())
            QCOMPARE(TestSql::scalar(sql).toString(), value);
        // Also shows that none of these actions falls back to the server.
        QCOMPARE(sentRequests(), QList<QJsonObject>{});
    }

    // A download of a finished Funkwolke recording starts by asking for its details.
    void cloudDownloadStarts()
    {
        Page page(&host, K::Cloudrecording, {ViewTest::row({{R::IdRole, "61"}})}, &shell.calls);
        page.choose(contextMenu::DOWNLOAD);
        // Read straight after the choice, without running the event loop, so the state has to be
        // set during the call. Only the start is checked, not the download itself.
        QCOMPARE(cloudRecordingManager::instance()->getProgress("61"), int(cloudRecordingManager::DetailsRequested));
    }

    // Subscribing sends the request and copies the podcast into the store whatever the answer.
    void subscribeCopiesPodcast()
    {
        // The portal answers this action with an error, so the copy in the store cannot be a
        // result of a successful subscription.
        fault("addToFavoritePodcasts", "http500");
        Page page(&host, K::Podcast, {ViewTest::row({{R::IdRole, "3301"}, {R::ItemTypeRole, 4}})}, &shell.calls);
        page.choose(contextMenu::SUBSCRIBE);
        QTRY_COMPARE(popupText(), QStringLiteral("Fehler beim Abonnieren"));
        QTRY_COMPARE(TestSql::count("podcasts", "id = 3301"), 1);
        const QList<QJsonObject> sent = sentRequests();
        // Looks for the one request instead of comparing the whole list, which leaves room for
        // others, such as those that fetch the podcast for the copy.
        QVERIFY(sent.contains(QJsonObject{{"actionName", "addToFavoritePodcasts"}, {"id", "3301"}}));
    }

    // Pages leave only as web pages: own homepages as typed, portal links only for well-formed ids.
    void links_data()
    {
        QTest::addColumn<PopupFactory::RowKind>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("homepage");
        QTest::addColumn<QString>("opened"); // path and query on the portal, or a full URL; empty: nothing

        // A negative id means an own station. Its homepage comes from the row and is opened
        // unchanged, query included.
        QTest::newRow("own https") << K::Station << 3 << "-2"
                                   << "https://radio.example.org/x?y=1"
                                   << "https://radio.example.org/x?y=1";
        QTest::newRow("own http") << K::Station << 3 << "-2"
                                  << "http://radio.example.org"
                                  << "http://radio.example.org";
        // Only http and https addresses may leave the program. A file path, a script, an address
        // without a scheme and an empty one open nothing.
        QTest::newRow("own file") << K::Station << 3 << "-2"
                                  << "file:///etc/passwd"
                                  << "";
        QTest::newRow("own javascript") << K::Station << 3 << "-2"
                                        << "javascript:alert(1)"
                                        << "";
        QTest::newRow("own relative") << K::Station << 3 << "-2"
                                      << "radio.example.org/page"
                                      << "";
        QTest::newRow("own empty") << K::Station << 3 << "-2"
                                   << ""
                                   << "";
        // A positive id ignores the homepage and leads to the station's page on the portal.
        QTest::newRow("station") << K::Station << 3 << "4711"
                                 << ""
                                 << "/kick_me_to?site=channel&id=4711";
        QTest::newRow("station id not a number") << K::Station << 3 << "47x"
                                                 << ""
                                                 << "";
        // Zero is neither an own station nor a portal station.
        QTest::newRow("station id zero") << K::Station << 3 << "0"
                                         << ""
                                         << "";
        // The id is split at ###: the part before it becomes the id, and the first eight digits
        // after it become the date. So 20300601200000 gives 20300601.
        QTest::newRow("broadcast") << K::Broadcast << 7 << "880001###20300601200000"
                                   << ""
                                   << "/kick_me_to?site=broadcast&id=880001&date=20300601";
        // The characters & and = are escaped, so the id remains a single value and cannot add a
        // parameter of its own to the address.
        QTest::newRow("broadcast id with delimiters") << K::Broadcast << 7 << "88&x=1###20300601200000"
                                                      << ""
                                                      << "/kick_me_to?site=broadcast&id=88%26x%3D1&date=20300601";
        // A single # is the form used in requests to the server, not the one rows carry, and it is
        // not accepted here.
        QTest::newRow("broadcast without ###") << K::Broadcast << 7 << "880001#20300601200000"
                                               << ""
                                               << "";
        // Six digits are too few for a date of eight.
        QTest::newRow("broadcast short date") << K::Broadcast << 7 << "880001###203006"
                                              << ""
                                              << "";
        // Its first eight characters are "2030-06-", which are not all digits.
        QTest::newRow("broadcast date not digits") << K::Broadcast << 7 << "880001###2030-06-01"
                                                   << ""
                                                   << "";
        QTest::newRow("broadcast no id") << K::Broadcast << 7 << "###20300601200000"
                                         << ""
                                         << "";
    }

    void links()
    {
        QFETCH(PopupFactory::RowKind, kind);
        QFETCH(int, code);
        QFETCH(QString, id);
        QFETCH(QString, homepage);
        QFETCH(QString, opened);
        Page page(&host, kind, {ViewTest::row({{R::IdRole, id}, {R::LinkRole, homepage}})}, &shell.calls);
        page.choose(Item(code));
        // The column's variable hides the member of the same name, so the recorded addresses need
        // this-> in front.
        if (opened.isEmpty()) {
            QCOMPARE(this->opened, QList<QUrl>{});
            return;
        }
        QCOMPARE(this->opened.size(), 1);
        const QUrl url = this->opened.first();
        if (opened.startsWith('/')) {
            QCOMPARE(url.host(), PortalUrl::base().host());
            // The query is compared in its encoded form, so that escapes such as %26 in the
            // expected text are matched literally.
            QCOMPARE(url.path() + '?' + url.query(QUrl::FullyEncoded), opened);
        } else {
            QCOMPARE(url, QUrl(opened));
        }
    }

    // Folders open only when they exist: a recording's, a group member's, a podcast's.
    void folders_data()
    {
        QTest::addColumn<PopupFactory::RowKind>("kind");
        QTest::addColumn<QVariantMap>("roles");
        QTest::addColumn<QString>("folder"); // below the temporary folder; empty: nothing opens
        QTest::addColumn<QString>("popup");

        QTest::newRow("recording's own file") << K::Localrecording << QVariantMap{{"256", "301"}} << "rec/a"
                                              << "";
        // The row's own id 302 has no file, so the group is searched: "x" is not a number, 303 has
        // no file either, and 304 leads to rec/b.
        QTest::newRow("group member's file")
            << K::Localrecording << QVariantMap{{"256", "302"}, {"294", "x,303,304"}} << "rec/b"
            << "";
        QTest::newRow("no file anywhere") << K::Localrecording << QVariantMap{{"256", "302"}, {"294", "305"}} << ""
                                          << "Fehler: Keine Datei in dieser Aufnahme vorhanden";
        // Recording 306 has a file entry, but its folder "weg" is never created. The text
        // therefore differs from the case without any entry.
        QTest::newRow("folder gone") << K::Localrecording << QVariantMap{{"256", "306"}} << ""
                                     << "Fehler: Der Ordner der Aufnahme existiert nicht mehr";
        // A known episode file decides the folder, even though it lies outside the podcast folder
        // from the settings.
        QTest::newRow("podcast episode file") << K::Podcast << QVariantMap{{"256", "501"}, {"269", 1}} << "pod/ep"
                                              << "";
        // The stored title is "../Zwei/Welten (neu)". The leading "../" is dropped and the inner
        // slash becomes an underscore, which keeps the folder directly below the podcast folder.
        QTest::newRow("podcast by name") << K::Podcast << QVariantMap{{"256", "502"}, {"269", 1}}
                                         << "Podcasts/Zwei_Welten (neu)"
                                         << "";
        QTest::newRow("podcast folder missing") << K::Podcast << QVariantMap{{"256", "503"}, {"269", 1}} << ""
                                                << "Fehler: Der Ordner des Podcasts existiert noch nicht";
    }

    void folders()
    {
        QFETCH(PopupFactory::RowKind, kind);
        QFETCH(QVariantMap, roles);
        QFETCH(QString, folder);
        QFETCH(QString, popup);
        const QString root = files.path();
        // Only the folders are made, not the files named in the tables, so the actions must depend
        // on the folder's existence alone. Repeating this for each row is harmless, since mkpath()
        // also succeeds on an existing path.
        for (const char* dir : {"rec/a", "rec/b", "pod/ep", "Podcasts/Zwei_Welten (neu)"})
            QVERIFY(QDir(root).mkpath(dir));
        TestSql::exec("delete from localRecording_files");
        TestSql::exec("insert into localRecording_files values (301, ?, 0)", {root + "/rec/a/teil1.mp3"});
        TestSql::exec("insert into localRecording_files values (304, ?, 0)", {root + "/rec/b/teil1.mp3"});
        TestSql::exec("insert into localRecording_files values (306, ?, 0)", {root + "/weg/teil1.mp3"});
        TestSql::exec("delete from podcasts");
        TestSql::exec("delete from podcasts_folgen");
        TestSql::exec(
            "insert into podcasts (id, title) values (501, 'Eins'), (502, '../Zwei/Welten (neu)'), (503, 'Drei')");
        TestSql::exec("insert into podcasts_folgen (podcast_id, titel, datei_pfad, enclosure_url) values "
                      "(501, 'Folge', ?, 'http://example.org/1.mp3')",
                      {root + "/pod/ep/1.mp3"});
        // As with the recordings above, the podcasts were changed past the Database object, so its
        // remembered state is dropped.
        Database::instance()->clearLocalPodcastHash();
        settingsBase::setPodcastFolder(root + "/Podcasts");
        Page page(&host, kind, {rolesOf(roles)}, &shell.calls);

        page.choose(contextMenu::OPEN_FOLDER);
        if (folder.isEmpty()) {
            QCOMPARE(opened, QList<QUrl>{});
        } else {
            QCOMPARE(opened.size(), 1);
            // Both paths are normalised, so a doubled or trailing slash makes no difference.
            QCOMPARE(QDir::cleanPath(opened.first().toLocalFile()), QDir::cleanPath(root + "/" + folder));
        }
        QCOMPARE(popupText(), popup);
    }

    // Planning locally tells success only once the plan is stored.
    void localPlanningWaitsForStore_data()
    {
        QTest::addColumn<bool>("known"); // the broadcast's details come
        QTest::addColumn<QString>("text");
        QTest::newRow("stored") << true << "Aufnahme erfolgreich eingeplant";
        QTest::newRow("lookup fails") << false << "Fehler beim einplanen der Aufnahme";
    }

    void localPlanningWaitsForStore()
    {
        QFETCH(bool, known);
        QFETCH(QString, text);
        TestSql::exec("delete from localRecordings");
        const QString key = known ? "880001###20300601200000" : "999999###20300601200000";
        if (known) {
            // With the details already in the store, planning does not depend on an answer from
            // the portal. The other key, 999999, is not added, and its lookup is made to fail.
            Database::instance()->addBroadcastDetail(QJsonObject{{"id", key},
                                                                 {"name", "Hörspiel"},
                                                                 {"startTime", "20300601200000"},
                                                                 {"duration", 3600},
                                                                 {"channelId", "4711"}});
        } else {
            fault("getBroadcastDetail", "http500");
        }
        Page page(&host, K::Broadcast,
                  {ViewTest::row({{R::IdRole, key}, {R::RecordingStatusRole, -99}, {R::ItemTypeRole, 3}})},
                  &shell.calls);
        // The cloud settings are still off from init(), so the same entry that sends
        // recordBroadcast in "broadcast to cloud" plans locally here.
        page.choose(contextMenu::RECORD_BROADCAST);
        QTRY_COMPARE(feedbacks().size(), 1);
        // The same popup is followed from the first text to the last. The QPointer would show if
        // it were closed and replaced in between.
        QPointer<serverResponseFeedback> feedback = feedbacks().first();
        // The intermediate text is checked only while the lookup is still open. For a known
        // broadcast the final text may already be there by now.
        if (!known)
            QCOMPARE(feedback->textLabel()->text(), QStringLiteral("programmiere die Aufnahme..."));
        // Allows more than the usual five seconds, because the failure appears only after the
        // lookup has given up.
        QTRY_COMPARE_WITH_TIMEOUT(feedback->textLabel()->text(), text, 10000);
        QCOMPARE(TestSql::count("localRecordings"), known ? 1 : 0);
        // Detail lookups are allowed, a recording request is not: a local plan must not reach the
        // server.
        for (const QJsonObject& r : sentRequests())
            QVERIFY2(r.value("actionName") == "getBroadcastDetail", qPrintable(QJsonDocument(r).toJson()));
    }

    // The station of a broadcast plays only when both answers are for the asked ids.
    void broadcastStationChain()
    {
        // The portal keeps back all answers, so the chain sees only the signals emitted by hand
        // below.
        fault("*", "hold");
        RoleRows broadcasts({ViewTest::row({{R::IdRole, "880001###1"}, {R::StationIdRole, "4711"}}),
                             ViewTest::row({{R::IdRole, "880002###1"}, {R::StationIdRole, "4712"}})});
        // The stations stand in the opposite order to the broadcasts, so the row number tells
        // which one plays: "play 1" is station 4711, "play 0" is 4712.
        RoleRows stations({ViewTest::row({{R::IdRole, "4712"}}), ViewTest::row({{R::IdRole, "4711"}})});
        Page page(&host, K::Broadcast, {ViewTest::row({{R::IdRole, "880001###1"}})}, &shell.calls);
        Database* db = Database::instance();
        BroadcastStationChain* chain = page.view->dispatcher()->chain();

        // Four signals follow, and only the third counts: broadcast 880002 was not asked for,
        // station 4711 comes before its broadcast has answered, 880001 fits and names station
        // 4711, and station 4712 is the wrong one. So nothing plays yet.
        page.choose(contextMenu::LISTEN);
        emit db->broadcastDetailResp(broadcasts.index(1, 0)); // another broadcast
        emit db->stationDetailResp(stations.index(1, 0));     // before its broadcast answered
        emit db->broadcastDetailResp(broadcasts.index(0, 0));
        emit db->stationDetailResp(stations.index(0, 0)); // another station
        QCOMPARE(shell.calls, QStringList{"close"});
        // Now the expected station answers, and the chain plays it and stops waiting.
        emit db->stationDetailResp(stations.index(1, 0));
        QCOMPARE(shell.calls, (QStringList{"close", "play 1"}));
        QVERIFY(!chain->isWaiting());
        // The same answer once more finds no waiting chain and must not start playback a second
        // time.
        emit db->stationDetailResp(stations.index(1, 0));
        QCOMPARE(shell.calls, (QStringList{"close", "play 1"}));

        // A new click replaces a waiting chain.
        shell.calls.clear();
        // The first click waits for 880001. The model then changes and the second click asks for
        // 880002, so the first pair of answers is out of date and must not play.
        page.choose(contextMenu::LISTEN);
        page.model.replace({ViewTest::row({{R::IdRole, "880002###1"}})});
        page.choose(contextMenu::LISTEN);
        emit db->broadcastDetailResp(broadcasts.index(0, 0));
        emit db->stationDetailResp(stations.index(1, 0));
        QCOMPARE(shell.calls, (QStringList{"close", "close"}));
        // The pair for the second click: broadcast 880002 names station 4712, which is row 0 of
        // the station model.
        emit db->broadcastDetailResp(broadcasts.index(1, 0));
        emit db->stationDetailResp(stations.index(0, 0));
        QCOMPARE(shell.calls, (QStringList{"close", "close", "play 0"}));
        QVERIFY(!chain->isWaiting());
        // disconnect() returns false when there was nothing to disconnect. This shows that the
        // chain has left no connection to the database behind that a later answer could trigger.
        QVERIFY(!QObject::disconnect(db, &Database::broadcastDetailResp, chain, nullptr));
        QVERIFY(!QObject::disconnect(db, &Database::stationDetailResp, chain, nullptr));
    }

    // A list reloaded before the answer gets no update on whatever row took the place.
    void reloadBeforeAnswerUpdatesNothing()
    {
        // The answer is held back so that the list can change between request and answer.
        fault("recordBroadcast", "hold");
        settingsBase::setUseCloud(true);
        settingsBase::setRecordToCloud(true);
        Page page(&host, K::Broadcast,
                  {ViewTest::row(
                      {{R::IdRole, "880001###20300601200000"}, {R::RecordingStatusRole, -99}, {R::ItemTypeRole, 3}})},
                  &shell.calls);
        page.choose(contextMenu::RECORD_BROADCAST);
        // Waits until the request has reached the portal. Replacing the rows earlier could change
        // what is sent.
        QTRY_COMPARE(held(), 1);
        // The new broadcast takes the same position, row 0. An update that went by row number
        // alone would hit it.
        page.model.replace({ViewTest::row(
            {{R::IdRole, "880009###20300601200000"}, {R::RecordingStatusRole, -99}, {R::ItemTypeRole, 3}})});
        releaseHeld();
        QTRY_COMPARE(popupText(), QStringLiteral("Aufnahme erfolgreich eingeplant"));
        // The success text still appears, but the "data" entries that a successful recording
        // normally writes for roles 275 and 297 are missing.
        QCOMPARE(hooks->log, QStringList{});
    }

    // Moving a local plan to the server: the request from the row, and the local plan goes
    // only after success and only while its row is there.
    void recordOnServer_data()
    {
        QTest::addColumn<QVariantMap>("roles");
        QTest::addColumn<QJsonObject>("request");
        QTest::addColumn<bool>("reload");
        const QDateTime start = TestSql::at("20300601200000");
        const QDateTime end = TestSql::at("20300601210000");
        // Number and start time come from separate roles and are joined for the request: 880001
        // and 20:00 on 1 June 2030 give "880001#20300601200000".
        QTest::newRow("by broadcast") << QVariantMap{{"256", "401"}, {"285", "880001"}, {"273", start}}
                                      << QJsonObject{{"actionName", "recordBroadcast"},
                                                     {"broadcastId", "880001#20300601200000"}}
                                      << false;
        // Without a broadcast number the request describes the recording by station, times and
        // title. The genre is stored in brackets, and "[12]" is sent as "12".
        QTest::newRow("by station") << QVariantMap{{"256", "401"}, {"279", "4711"},  {"273", start},
                                                   {"274", end},   {"258", "Nacht"}, {"261", "[12]"}}
                                    << QJsonObject{{"actionName", "recordBroadcast"},
                                                   {"channelId", "4711"},
                                                   {"startTime", "20300601200000"},
                                                   {"endTime", "20300601210000"},
                                                   {"title", "Nacht"},
                                                   {"genreId", "12"},
                                                   {"url", ""}}
                                    << false;
        // The portal does not know an own station, so channelId is "0" and the stream address goes
        // along as url. A missing genre also becomes "0". The text "-OWN" is replaced in
        // recordOnServer() by the station's real id.
        QTest::newRow("own station")
            << QVariantMap{{"256", "401"}, {"279", "-OWN"}, {"273", start}, {"274", end}, {"258", "Nacht"}}
            << QJsonObject{{"actionName", "recordBroadcast"},  {"channelId", "0"}, {"startTime", "20300601200000"},
                           {"endTime", "20300601210000"},      {"title", "Nacht"}, {"genreId", "0"},
                           {"url", "http://example.org/eigen"}}
            << true;
    }

    void recordOnServer()
    {
        QFETCH(QVariantMap, roles);
        QFETCH(QJsonObject, request);
        QFETCH(bool, reload);
        TestSql::exec("delete from localRecordings");
        TestSql::exec("delete from rdb_user_stations");
        QVERIFY(TestSql::exec("insert into localRecordings (id, status) values (401, 0)"));
        // Two own stations exist, and the row refers to the second. The first one's address
        // contains a quote and SQL text and must be stored as plain data; the request has to carry
        // the second one's address.
        Database::instance()->addUserStation("Eigen", "", "http://example.org/eigen' or 1=1 --", "", 0);
        Database::instance()->addUserStation("Eigen2", "", "http://example.org/eigen", "", 0);
        const qint64 own = TestSql::scalar("select id from rdb_user_stations where name = 'Eigen2'").toLongLong();
        // Own stations are looked up by the negated store id, as in favouriteToggle().
        if (roles.value("279") == "-OWN")
            roles["279"] = QString::number(-own);
        Page page(&host, K::Localrecording, {rolesOf(roles)}, &shell.calls);
        if (reload)
            fault("recordBroadcast", "hold");

        page.choose(contextMenu::RECORD_ON_SERVER);
        if (reload) {
            // The request must be on its way before the row disappears. The answer is released
            // only afterwards and finds an empty model.
            QTRY_COMPARE(held(), 1);
            page.model.replace({});
            releaseHeld();
        }
        QTRY_COMPARE(popupText(), QStringLiteral("Aufnahme erfolgreich eingeplant"));
        QCOMPARE(sentRequests(), QList<QJsonObject>{request});
        // If the row is gone when the answer arrives, the local plan stays in the store, although
        // the server has accepted the recording. Otherwise the plan is deleted and the list is
        // asked to reload.
        QCOMPARE(TestSql::count("localRecordings"), reload ? 1 : 0);
        QCOMPARE(shell.calls.contains("reload"), !reload);
    }
};

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
HALVANA_TEST_MAIN_GUI(tst_rowActionDispatcher)
#include "tst_rowActionDispatcher.moc"
