/*
 * Checks a popup that sends one request to a test portal, shows a busy text and a spinner, then
 * the result, and closes itself after a delay. A test sets the portal's reply or a fault, creates
 * the popup and waits for its done signal. After a success the popup also passes the change on to
 * the row's model, the database or the application hooks, and FakeContentHooks logs those calls.
 * done comes before the result text and before the hook calls. Host, hook log and opened links are
 * shared by the tests; init clears the last two.
 */
#include "FakeContentHooks.h"
#include "PopupTestHost.h"
#include "data/Database.h"
#include "data/DownloadManager.h"
#include "data/kalvoroDataModel.h"
#include "kit/LinkOpener.h"
#include "kit/PopupRegistry.h"
#include "kit/WaitingSpinnerWidget.h"
#include "kit/serverResponseFeedback.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QLabel>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTimer>

namespace {
// A list of rows with an id and an item type, as the content area's models give them.
class RowModel : public kalvoroDataModel
{
public:
    // Each pair is an id and an item type; the name is made from the id, so "4242" becomes
    // "Podcast 4242".
    explicit RowModel(const QList<QPair<QString, int>>& items)
    {
        for (const auto& item : items)
            rows.append(new QJsonObject{{"id", item.first},
                                        {"type", item.second},
                                        {"name", QStringLiteral("Podcast ") + item.first}});
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Without a row for the index, data() gives an empty value, as it does for any role not
        // listed below.
        const QJsonObject* row = rowAt(index);
        if (!row)
            return QVariant();
        switch (role) {
        case IdRole:
            return row->value("id").toString();
        case ItemTypeRole:
            return row->value("type").toInt();
        case NameRole:
            return row->value("name").toString();
        default:
            return QVariant();
        }
    }
};

// Returns -1 when the query fails, so that a missing table isn't taken for "no such podcast",
// which is 0.
int podcastRows(const QString& id)
{
    QSqlQuery q;
    q.prepare("select count(*) from podcasts where id = ?");
    q.addBindValue(id);
    return q.exec() && q.next() ? q.value(0).toInt() : -1;
}

// The popup gets its texts from the caller, so the tests pass these in and expect the same ones in
// the label.
const QString kBusy = "bearbeite...";
const QString kOk = "erledigt";
const QString kError = "Fehler beim Bearbeiten";
}

// The portal is started once for the whole class and reset before each test or data row, so
// replies, faults and counted requests don't carry over.
class tst_serverResponseFeedback : public PortalTestCase
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        PopupTest::standardZoom();
        QVERIFY(startPortal());
        QVERIFY(host.showActive());
        // The application holds only a pointer to the hooks, which are a member of this class;
        // cleanupTestCase() has to take it back before they are destroyed.
        AppHooks::install(&hooks);
        // Records the link instead of opening a browser, so that a test can check where it leads.
        LinkOpener::setHandler([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }

    void cleanupTestCase() { AppHooks::install(nullptr); }

    void init()
    {
        PopupTest::pointerAway();
        resetPortal();
        hooks.log.clear();
        opened.clear();
    }

    void cleanup()
    {
        // Popups here may still be waiting 5 or 8 seconds for their close timer; closing them
        // shortens that wait.
        PopupRegistry::instance()->closeAll();
        QTRY_VERIFY(PopupRegistry::instance()->popups().isEmpty());
    }

    void answers_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("closeMs");
        // Only the beginning of the text, up to the link's address, because the address depends on
        // the running portal.
        const QString locked = kError + "<br/><br/>Dein Cloud-Konto ist gesperrt.<br/><br/><a href=\"";
        QTest::newRow("status 0") << "" << QJsonObject{{"status", 0}} << true << kOk << 5000;
        // A null status doesn't count as success when a result of 2 comes with it; the popup then
        // adds its own sentence about the login.
        QTest::newRow("status null, result 2") << "" << QJsonObject{{"status", QJsonValue()}, {"result", 2}} << false
                                               << kError + "\n\nAnmeldung an der Cloud fehlgeschlagen." << 5000;
        QTest::newRow("status 3") << "" << QJsonObject{{"status", 3}} << false << locked << 8000;
        QTest::newRow("status 1") << "" << QJsonObject{{"status", 1}} << false << kError << 5000;
        // A reply without any status is taken as success, just like status 0.
        QTest::newRow("no status") << "" << QJsonObject{} << true << kOk << 5000;
        // The body says status 0 in this row and the next, but the HTTP error or the unreadable
        // page decides, so both are failures.
        QTest::newRow("HTTP 500") << "http500" << QJsonObject{{"status", 0}} << false << kError << 5000;
        QTest::newRow("HTML page") << "nonjson" << QJsonObject{{"status", 0}} << false << kError << 5000;
    }

    void answers()
    {
        QFETCH(QString, fault);
        QFETCH(QJsonObject, reply);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        QFETCH(int, closeMs);
        setReply("sendRating", reply);
        // The fetched variable hides the method of the same name, so the call has to name the
        // class.
        if (!fault.isEmpty())
            PortalTestCase::fault("sendRating", fault);

        const QJsonObject request{{"actionName", "sendRating"}, {"id", "12"}, {"rating", 4}};
        // The last argument holds the request back until start(), which gives time to connect to
        // done and read the busy text. The error text carries tags to show that they aren't read
        // as markup.
        QPointer<serverResponseFeedback> popup =
            new serverResponseFeedback(&host, request, kBusy, kOk, "<b>" + kError + "</b>", QModelIndex(), false);
        // The error text of a caller stays text; undo the markup for the comparison below.
        QString textAtDone;
        // Takes the label's text at the moment of the signal; read after the wait, it would
        // already be the result.
        connect(popup.data(), &serverResponseFeedback::done, this, [&] { textAtDone = popup->textLabel()->text(); });
        QSignalSpy done(popup.data(), &serverResponseFeedback::done);
        QCOMPARE(popup->textLabel()->text(), kBusy);
        popup->start();
        QCOMPARE(popup->size(), QSize(350, 150));
        // Centred on the host, whose middle is (400, 300): a popup of 350 x 150 has its corner at
        // (225, 225).
        QCOMPARE(popup->pos(), QPoint(400 - 175, 300 - 75));
        QVERIFY(popup->spinner()->isSpinning());

        QVERIFY(done.wait(10000));
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().first().toBool(), ok);
        QCOMPARE(textAtDone, kBusy); // done comes before the result is shown
        QString shown = popup->textLabel()->text();
        // In rich text the caller's tags must appear escaped, in plain text as they are. Both
        // forms are removed, so one comparison fits all rows.
        shown.replace("&lt;b&gt;", "").replace("&lt;/b&gt;", "").replace("<b>", "").replace("</b>", "");
        QVERIFY2(shown.startsWith(text), qPrintable(shown));
        // Only the message with the link, the one shown for 8 seconds, needs rich text; the others
        // stay plain.
        QCOMPARE(popup->textLabel()->textFormat(), closeMs == 8000 ? Qt::RichText : Qt::PlainText);
        QVERIFY(!popup->spinner()->isSpinning());
        QVERIFY(popup->closeTimer()->isActive());
        QCOMPARE(popup->closeTimer()->interval(), closeMs);
        QCOMPARE(requests("sendRating").size(), 1);
        // A rating without a row changes nothing that the rest of the application would have to
        // hear about.
        QVERIFY(hooks.log.isEmpty());
        if (closeMs == 8000) {
            // The link leaves through the checked opener.
            QVERIFY(shown.contains(">mehr Informationen</a>"));
            // The label must leave links alone; emitting linkActivated by hand then stands for a
            // click.
            QVERIFY(!popup->textLabel()->openExternalLinks());
            emit popup->textLabel()->linkActivated(
                PortalUrl::page(serverResponseFeedback::lockedInfoPath()).toString());
            QCOMPARE(opened.size(), 1);
            QCOMPARE(opened.first().path(), QString("/radio/radioaufnehmen/funkwolke/einstellungen/plus"));
        }
    }

    void closesAfterItsDelay()
    {
        setReply("sendRating", QJsonObject{{"status", 0}});
        // Without the last argument the popup starts by itself, so no start() follows.
        QPointer<serverResponseFeedback> popup =
            new serverResponseFeedback(&host, QJsonObject{{"actionName", "sendRating"}}, kBusy, kOk, kError);
        QSignalSpy destroyed(popup.data(), &QObject::destroyed);
        // The delay alone is 5 seconds, as long as the default wait, so the limit has to be
        // longer.
        QVERIFY(destroyed.wait(10000));
    }

    void emptyRequest()
    {
        // The portal's own request counter shows whether anything was sent. Asking for the state
        // must not raise it, or the comparison at the end couldn't hold.
        const int before = QJsonDocument::fromJson(portal().get("/_sim/state")).object().value("requests").toInt();
        QPointer<serverResponseFeedback> popup = new serverResponseFeedback(&host, QJsonObject(), kBusy, kOk, kError);
        QSignalSpy done(popup.data(), &serverResponseFeedback::done);
        QSignalSpy destroyed(popup.data(), &QObject::destroyed);
        QCOMPARE(popup->textLabel()->text(), kBusy);
        // An empty request counts as done at once: the text changes to success and the close timer
        // starts, but no manager is created and done is never emitted.
        QTRY_COMPARE(popup->textLabel()->text(), kOk);
        QCOMPARE(popup->closeTimer()->interval(), 5000);
        QVERIFY(popup->findChildren<DownloadManager*>().isEmpty());
        QVERIFY(destroyed.wait(10000));
        QCOMPARE(done.size(), 0);
        QCOMPARE(QJsonDocument::fromJson(portal().get("/_sim/state")).object().value("requests").toInt(), before);
    }

    void closedBeforeTheAnswer()
    {
        // The portal keeps the answer back until releaseHeld(), which leaves the popup waiting for
        // as long as the test needs.
        fault("sendRating", "hold");
        QPointer<serverResponseFeedback> popup =
            new serverResponseFeedback(&host, QJsonObject{{"actionName", "sendRating"}}, kBusy, kOk, kError);
        QSignalSpy done(popup.data(), &serverResponseFeedback::done);
        QPointer<DownloadManager> manager = popup->findChild<DownloadManager*>();
        QVERIFY(manager);
        // Closing has to wait until the request has reached the portal; otherwise the test would
        // cover a request that was never sent.
        QTRY_COMPARE(held(), 1);
        popup->closeByKey();
        QTRY_VERIFY(popup.isNull());
        QVERIFY(manager.isNull()); // the answer has nobody left to reach
        // The answer is let go only after popup and manager are deleted, so it arrives late and
        // must cause neither done nor a hook call.
        releaseHeld();
        QTRY_COMPARE(held(), 0);
        QCOMPARE(done.size(), 0);
        QVERIFY(hooks.log.isEmpty());
    }

    void updates_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("check");
        // Only the test's own entry: the popup called no hook.
        const QStringList none{"done"};
        // The values 1 and 4711 are those of the recording object in the reply, which updates()
        // sends for every row.
        QTest::newRow("broadcast, recordBroadcast")
            << 3 << "recordBroadcast" << 0 << QStringList{"done", "data 275 1", "data 297 4711"} << "";
        QTest::newRow("broadcast, removeRecording")
            << 3 << "removeRecording" << 0 << QStringList{"done", "data 298 none"} << "";
        QTest::newRow("broadcast, changeRecording")
            << 3 << "changeRecording" << 0 << QStringList{"done", "filter"} << "";
        // With a failed status the same action must leave everything as it was.
        QTest::newRow("broadcast, failed") << 3 << "recordBroadcast" << 1 << none << "";
        QTest::newRow("wish list, removeFromWishList") << 6 << "removeFromWishList" << 0 << none << "reset";
        // The item type decides: a row of type 4 is added to the local podcasts, while the same
        // action on type 5 adds nothing. Removing works for both.
        QTest::newRow("podcast, addToFavoritePodcasts") << 4 << "addToFavoritePodcasts" << 0 << none << "added";
        QTest::newRow("subscribed, addToFavoritePodcasts") << 5 << "addToFavoritePodcasts" << 0 << none << "absent";
        QTest::newRow("podcast, removeFromFavoritePodcasts")
            << 4 << "removeFromFavoritePodcasts" << 0 << none << "removed";
        QTest::newRow("subscribed, removeFromFavoritePodcasts")
            << 5 << "removeFromFavoritePodcasts" << 0 << none << "removed";
        QTest::newRow("cloud, removeRecording") << 2 << "removeRecording" << 0 << QStringList{"done", "filter"} << "";
        QTest::newRow("cloud, changeRecording") << 2 << "changeRecording" << 0 << QStringList{"done", "filter"} << "";
        QTest::newRow("station, addToFavoriten")
            << 0 << "addToFavoriten" << 0 << QStringList{"done", "favorites"} << "favourite";
        QTest::newRow("station, removeFromFavoriten")
            << 0 << "removeFromFavoriten" << 0 << QStringList{"done", "favorites"} << "no favourite";
        QTest::newRow("station, addToFavoriten failed") << 0 << "addToFavoriten" << 1 << none << "no favourite";
        QTest::newRow("station, sendRating") << 0 << "sendRating" << 0 << none << "";
        // With a row, addPodcast leaves the local table alone; addPodcastWithoutRow() covers the
        // case that fills it.
        QTest::newRow("podcast row, addPodcast") << 4 << "addPodcast" << 0 << none << "absent";
    }

    void updates()
    {
        QFETCH(int, type);
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(QStringList, log);
        QFETCH(QString, check);
        TestDatabase::fresh();
        const QString id = "4242";
        RowModel model({{id, type}});
        const QModelIndex row = model.index(0, 0);
        // Removing proves something only if the entry exists, so the podcast, or the favourite
        // below, is put in first.
        if (check == "removed")
            Database::instance()->addPodcastToLocalPodcasts(row);
        if (action == "removeFromFavoriten")
            Database::instance()->onFavChanged(true, row);
        QCOMPARE(podcastRows(id), check == "removed" ? 1 : 0);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // The preparation above may have reached the hooks as well; only what the popup causes
        // should be in the log.
        hooks.log.clear();

        setReply(action, QJsonObject{{"status", status}, {"recording", QJsonObject{{"id", 4711}, {"status", 1}}}});
        auto* popup = new serverResponseFeedback(&host, QJsonObject{{"actionName", action}, {"id", id}}, kBusy, kOk,
                                                 kError, row, false);
        // Written into the same log as the hook calls, so that the comparison also checks that
        // done comes first.
        connect(popup, &serverResponseFeedback::done, this, [this] { hooks.log << "done"; });
        QSignalSpy done(popup, &serverResponseFeedback::done);
        popup->start();
        // The wait returns only after the code that emitted done has finished, so hooks it calls
        // afterwards are already logged.
        QVERIFY(done.wait(10000));
        hooks.log.removeAll("localPodcast"); // the store's own podcast signals are not the popup's
        QCOMPARE(hooks.log, log);
        // Only the wish list resets its model; in the other rows a reset would be one too many.
        QCOMPARE(reset.size(), check == "reset" ? 1 : 0);
        if (check == "added")
            QCOMPARE(podcastRows(id), 1);
        if (check == "absent" || check == "removed")
            QCOMPARE(podcastRows(id), 0);
        if (check == "favourite" || check == "no favourite")
            QCOMPARE(Database::instance()->isFavoriteChannel(id.toInt()), check == "favourite");
    }

    void addPodcastWithoutRow()
    {
        TestDatabase::fresh();
        setReply("addPodcast", QJsonObject{{"status", 0}, {"podcast_id", 3301}});
        auto* popup = new serverResponseFeedback(&host, QJsonObject{{"actionName", "addPodcast"}, {"feed_url", "x"}},
                                                 kBusy, kOk, kError);
        // The popup has already started, but its answer can arrive only when the event loop runs,
        // so the spy isn't too late.
        QSignalSpy done(popup, &serverResponseFeedback::done);
        QVERIFY(done.wait(10000));
        // The filter is refreshed right away, while the podcast itself is still being fetched and
        // its entry is not yet in the log.
        QCOMPARE(hooks.log, QStringList{"filter"});
        // The updater copies the subscription with its episodes, then the podcast list reloads.
        QTRY_VERIFY_WITH_TIMEOUT(hooks.log.contains("localPodcast"), 10000);
        // The id comes from podcast_id in the reply, since there is no row to take it from.
        QCOMPARE(podcastRows("3301"), 1);
        QCOMPARE(requests("getPodcastDetails").size(), 1);
    }

private:
    PopupTestHost host;
    // Built with the address of host and therefore declared after it: members are created in the
    // order of their declaration.
    FakeContentHooks hooks{&host};
    // Filled by the link handler from initTestCase() and emptied before each test.
    QList<QUrl> opened;
};

HALVANA_TEST_MAIN_GUI(tst_serverResponseFeedback)
#include "tst_serverResponseFeedback.moc"
