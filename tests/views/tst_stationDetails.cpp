/*
 * Drives the detail pane of a station through its popup factory and checks what comes out at three
 * ends: the pane's widgets, the requests that reached the test portal and the calls the shell
 * recorded. A test first prepares the station, as a canned portal reply or as a row in
 * rdb_user_stations, because the pane fills while openPane waits for it. It then clicks buttons
 * and compares. The fixture is shared by the tests, reset before each data row, and its popups are
 * closed after it.
 */
#include "DetailPaneFixture.h"

#include "data/Database.h"
#include "support/TestMain.h"
#include "support/TestSql.h"
#include "views/starRating.h"
#include "views/stationDetails.h"

#include <QPointer>
#include <QSignalSpy>

using R = kalvoroDataModel;
using PaneTest::buttons;
using PaneTest::click;
using PaneTest::isOpen;

class tst_stationDetails : public QObject
{
    Q_OBJECT

    PaneFixture f;
    // These aliases refer to members of f, so f has to stay declared above them: members are
    // initialised in the order of declaration.
    TestServer& portal = f.portal;
    PopupTestHost& host = f.host;
    PaneShell& shell = f.shell;
    // A member rather than a local of openPane, because the pane goes on reading its row through
    // paneIndex() after openPane has returned.
    RoleRows rows;

    // The portal's record of station id.
    void answerStation(const QString& id, int favorite, const QJsonObject& more = {})
    {
        // Name and description carry markup on purpose of showsStation, which checks that tags and
        // "&" appear literally. The id goes out as a number here, while the pane's own requests
        // send it as text.
        QJsonObject station{{"status", 0},
                            {"id", id.toLongLong()},
                            {"name", "Radio <i>Test</i>"},
                            {"genre", "Rock"},
                            {"language", "Deutsch"},
                            {"country", "Deutschland"},
                            {"stationType", "Privatradio"},
                            {"rating_count", 4},
                            {"rating_sum", 15},
                            {"favorite", favorite},
                            {"description", "Musik & <b>mehr</b>"}};
        // insert() replaces a value that is already there, so an entry in more wins over the
        // default: {"genre", "Pop"} would turn "Rock" into "Pop".
        for (auto it = more.begin(); it != more.end(); ++it)
            station.insert(it.key(), it.value());
        TestPortal::setReply(portal, "getStationDetailRaw", station);
    }

    // A pane for station id, open and filled.
    stationDetails* openPane(const QString& id)
    {
        // The row holds just the id and item type 0. Texts and rating that showsStation finds in
        // the pane therefore cannot come from the model, they must come from the portal's record.
        rows.replace({ViewTest::row({{R::IdRole, id}, {R::ItemTypeRole, 0}})});
        // The qualified call runs PopupFactory's own implementation, whatever the class of
        // shell.factory puts in its place. The cast gives null if the factory returned another
        // kind of popup, and callers check the result with QVERIFY.
        auto* pane = qobject_cast<stationDetails*>(shell.factory.PopupFactory::stationDetails(&host, rows.index(0, 0)));
        if (!PaneTest::waitOpen(pane))
            return nullptr;
        return pane;
    }

    // Returns the positive row id. The pane knows own stations by the negative of it, so callers
    // negate the result: row 5 is opened as station "-5".
    qint64 ownStation(const QString& homepage)
    {
        // Emptying the table first makes max(id) below the row just added, and lets
        // ownStationRemoved expect a count of 0 after the removal.
        TestSql::exec("delete from rdb_user_stations");
        Database::instance()->addUserStation("Meins", homepage, "http://example.org/s", "Pop", 3);
        return TestSql::scalar("select max(id) from rdb_user_stations").toLongLong();
    }

private slots:
    void initTestCase() { QVERIFY(f.setUp()); }

    void cleanupTestCase() { f.tearDown(); }

    void init() { f.reset(); }

    // Runs after each data row, so a popup left open by one row cannot be found by the next one's
    // search for a feedback or a pane.
    void cleanup() { QVERIFY(PaneFixture::closeAll()); }

    void factsLine_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("line");
        QTest::newRow("all three") << "Deutsch"
                                   << "Deutschland"
                                   << "Privatradio"
                                   << "Deutsch | Deutschland | Privatradio";
        // An empty field takes its separator with it: without the country there is one " | "
        // between the other two, not an empty place between two of them.
        QTest::newRow("no country") << "Deutsch"
                                    << ""
                                    << "Privatradio"
                                    << "Deutsch | Privatradio";
        QTest::newRow("no language") << ""
                                     << "Deutschland"
                                     << "Privatradio"
                                     << "Deutschland | Privatradio";
        QTest::newRow("no type") << "Deutsch"
                                 << "Deutschland"
                                 << ""
                                 << "Deutsch | Deutschland";
        QTest::newRow("type only") << ""
                                   << ""
                                   << "Privatradio"
                                   << "Privatradio";
        QTest::newRow("language only") << "Deutsch"
                                       << ""
                                       << ""
                                       << "Deutsch";
        QTest::newRow("none") << ""
                              << ""
                              << ""
                              << "";
    }

    void factsLine()
    {
        QFETCH(QString, language);
        QFETCH(QString, country);
        QFETCH(QString, type);
        QFETCH(QString, line);
        QCOMPARE(stationDetails::factsLine(language, country, type), line);
    }

    // The record as the pane shows it: plain texts, the rating, the four buttons.
    void showsStation()
    {
        answerStation("4711", 0);
        // A QPointer turns null when the pane is deleted, so a pane that vanishes early fails a
        // check instead of leaving a dangling pointer.
        QPointer<stationDetails> pane = openPane("4711");
        QVERIFY(pane);
        QCOMPARE(pane->title()->text(), QStringLiteral("Radio <i>Test</i>"));
        QCOMPARE(pane->title()->textFormat(), Qt::PlainText);
        QCOMPARE(pane->aboveTitle()->text(), QStringLiteral("Rock"));
        QCOMPARE(pane->belowTitle()->text(), QStringLiteral("Deutsch | Deutschland | Privatradio"));
        QCOMPARE(pane->description()->text(), QStringLiteral("Musik & <b>mehr</b>"));
        QCOMPARE(pane->description()->textFormat(), Qt::PlainText);
        QVERIFY(pane->rating()->isVisible());
        QCOMPARE(pane->rating()->votes(), 4);
        QCOMPARE(pane->rating()->sum(), 15);
        QCOMPARE(buttons(pane), (QStringList{"Anhoeren 0", "Favoriten+ 4", "Aufnehmen 1", "Homepage 3"}));
        QCOMPARE(pane->parentWidget(), &host);
        // Screen readers reach the pane and its buttons from the window.
        for (const char* name : {"Details", "Favoriten+", "Homepage", "Bewertung", "Schliessen"})
            QVERIFY2(PaneTest::reachable(&host, name), name);
    }

    // The favourite toggle sends its request; only a success writes the flag and relabels.
    void favoriteToggle_data()
    {
        QTest::addColumn<int>("favorite");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("flag");
        QTest::newRow("add") << 0 << false << "addToFavoriten"
                             << "Der Sender wurde zu deinen Favoriten hinzugefuegt"
                             << "Favoriten-" << 1;
        // A failed request has to leave everything as it began: adding keeps "Favoriten+" and flag
        // 0, removing keeps "Favoriten-" and flag 1.
        QTest::newRow("add fails") << 0 << true << "addToFavoriten"
                                   << "Fehler beim Hinzufuegen"
                                   << "Favoriten+" << 0;
        QTest::newRow("remove") << 1 << false << "removeFromFavoriten"
                                << "Der Sender wurde aus deinen Favoriten entfernt"
                                << "Favoriten+" << 0;
        QTest::newRow("remove fails") << 1 << true << "removeFromFavoriten"
                                      << "Fehler beim Entfernen"
                                      << "Favoriten-" << 1;
    }

    void favoriteToggle()
    {
        QFETCH(int, favorite);
        QFETCH(bool, fails);
        QFETCH(QString, action);
        QFETCH(QString, text);
        QFETCH(QString, button);
        QFETCH(int, flag);
        const QString id = favorite ? "4712" : "4713";
        answerStation(id, favorite);
        // The fault is tied to the toggle's action, so the detail request still succeeds and the
        // pane opens normally.
        if (fails)
            TestPortal::fault(portal, action, "http500");
        QPointer<stationDetails> pane = openPane(id);
        QVERIFY(pane);
        // Drops what opening the pane recorded; the list then shows the effects of the click
        // alone.
        shell.calls.clear();

        click(pane, contextMenu::FAVORITE);
        QPointer<serverResponseFeedback> feedback = PaneTest::feedback();
        QVERIFY(feedback);
        // wait() counts emissions that arrive while it runs, so the spy has to be in place, and
        // the wait started, before the portal's reply is handled.
        QSignalSpy done(feedback.data(), &serverResponseFeedback::done);
        QVERIFY(done.wait(PaneTest::kPaneMs));
        QCOMPARE(feedback->textLabel()->text(), text);
        // Comparing the whole list also proves that exactly one request went out, with the id as a
        // string.
        QCOMPARE(PaneTest::sent(portal, action), (QList<QJsonObject>{QJsonObject{{"id", id}}}));
        QCOMPARE(PaneTest::button(pane, contextMenu::FAVORITE)->text(), button);
        // Read before openPane is called again below, since that call replaces the rows this index
        // belongs to.
        QCOMPARE(pane->paneIndex().data(R::FavoriteRole).toInt(), flag);
        QCOMPARE(shell.calls.contains("favorites"), !fails);
        QVERIFY(isOpen(pane));

        // The cached record was dropped: the next pane asks the portal again.
        const int asked = TestPortal::requests(portal, "getStationDetailRaw").size();
        // This part runs for the failing rows too: even a toggle the portal refused must lead to a
        // fresh detail request.
        QPointer<stationDetails> again = openPane(id);
        QVERIFY(again);
        QCOMPARE(TestPortal::requests(portal, "getStationDetailRaw").size(), asked + 1);
    }

    // An own station is a favourite that lives only here: removing it deletes it locally,
    // sends nothing, and its message stays after every popup closed.
    void ownStationRemoved()
    {
        const qint64 rowId = ownStation("https://example.org");
        const QString id = QString::number(-rowId);
        // No portal reply is prepared for the negative id; the station's data is in the local
        // table.
        QPointer<stationDetails> pane = openPane(id);
        QVERIFY(pane);
        QCOMPARE(PaneTest::button(pane, contextMenu::FAVORITE)->text(), QStringLiteral("Favoriten-"));
        // A popup that has nothing to do with the pane. Its disappearance shows that the removal
        // closes the other popups as well, not just the pane.
        QPointer<PlayerPopup> other = new PlayerPopup("Hinweis", "alt", 0, &host);
        shell.calls.clear();

        click(pane, contextMenu::FAVORITE);
        // The order matters: the popups are told to close first, then the favourites are
        // refreshed.
        QCOMPARE(shell.calls, (QStringList{"close", "favorites"}));
        // Deletion happens later, from the event loop, hence the retrying checks. The feedback is
        // looked up after both popups are gone, so it is known to have outlived them.
        QTRY_VERIFY(pane.isNull());
        QTRY_VERIFY(other.isNull());
        QPointer<serverResponseFeedback> feedback = PaneTest::feedback();
        QVERIFY(feedback);
        QVERIFY(!feedback->isClosing());
        QTRY_COMPARE(feedback->textLabel()->text(), QStringLiteral("Der Sender wurde aus deinen Favoriten entfernt"));
        QVERIFY(feedback->isVisible());
        QCOMPARE(TestSql::count("rdb_user_stations"), 0);
        QCOMPARE(PaneTest::sent(portal, "removeFromFavoriten"), QList<QJsonObject>{});
    }

    // "Homepage": an own station's page only when it is a web address; the portal's page else.
    void homepage_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<QString>("homepage");
        // Path and query on the portal, or a full URL; empty: nothing.
        QTest::addColumn<QString>("opened");
        QTest::newRow("portal station") << false << ""
                                        << "/kick_me_to?site=channel&id=4714";
        QTest::newRow("own, https") << true << "https://radio.example.org/x"
                                    << "https://radio.example.org/x";
        QTest::newRow("own, http") << true << "http://radio.example.org"
                                   << "http://radio.example.org";
        // Other schemes than http and https must open nothing, and neither may an address without
        // a scheme.
        QTest::newRow("own, file") << true << "file:///etc/passwd"
                                   << "";
        QTest::newRow("own, no scheme") << true << "radio.example.org"
                                        << "";
        QTest::newRow("own, empty") << true << ""
                                    << "";
    }

    void homepage()
    {
        QFETCH(bool, own);
        QFETCH(QString, homepage);
        QFETCH(QString, opened);
        QString id = QStringLiteral("4714");
        // Own stations take their page from the local row, so a portal reply is prepared for the
        // other case only.
        if (own)
            id = QString::number(-ownStation(homepage));
        else
            answerStation(id, 0);
        QPointer<stationDetails> pane = openPane(id);
        QVERIFY(pane);
        click(pane, contextMenu::STATION_HOMEPAGE);
        QCOMPARE(f.openedPage(), opened);
        // openedPage() alone would not reveal a page opened twice; the count does.
        QCOMPARE(f.opened.size(), opened.isEmpty() ? 0 : 1);
        QVERIFY(isOpen(pane));
    }

    // Listening keeps the pane; recording closes every popup, then opens the dialog.
    void listenAndRecord()
    {
        answerStation("4715", 0);
        QPointer<stationDetails> pane = openPane("4715");
        QVERIFY(pane);
        shell.calls.clear();
        click(pane, contextMenu::LISTEN);
        QCOMPARE(shell.calls, QStringList{"play id 4715"});
        QVERIFY(isOpen(pane));
        // Cleared between the clicks, so each comparison sees the calls of one button.
        shell.calls.clear();
        click(pane, contextMenu::RECORD);
        // The dialog still receives the id although the close was requested before it.
        QCOMPARE(shell.calls, (QStringList{"close", "manualDialog id 4715"}));
        QTRY_VERIFY(pane.isNull());
    }
};

// A Q_OBJECT class defined in a .cpp file needs its generated .moc included after the class, as
// below, or its meta-object code is missing.
HALVANA_TEST_MAIN_GUI(tst_stationDetails)
#include "tst_stationDetails.moc"
