/*
 * Drives the two add dialogs, for an own station and for a podcast, through their widgets and
 * checks what reaches the store, the hooks and the portal. A station goes straight into
 * rdb_user_stations and is announced through the favourites hook, while a podcast feed is posted
 * to the portal and its outcome appears in a feedback popup. The tests share one host window, one
 * set of hooks and the process-wide genre list. Store, recorded requests and hook log are renewed
 * before each test, and popups are closed after it.
 */
#include "../ui/FakeContentHooks.h"
#include "../ui/PopupTestHost.h"
#include "data/Database.h"
#include "dialogs/addPodcast.h"
#include "dialogs/addStation.h"
#include "kit/PopupFactory.h"
#include "kit/PopupRegistry.h"
#include "kit/ShellHooks.h"
#include "kit/WaitingSpinnerWidget.h"
#include "kit/serverResponseFeedback.h"
#include "models/FilterChoiceLists.h"
#include "models/kvListenDataModel.h"
#include "models/userStationDataModel.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QSqlQuery>

namespace {
// The favourites reload of the window: here it reads the own stations again.
class ReloadingHooks : public FakeContentHooks
{
public:
    using FakeContentHooks::FakeContentHooks;
    // Stays empty until the favourites hook runs, so a row in it proves that the dialog announced
    // the new station.
    userStationDataModel stations;
    void contentFavoritesChanged() override
    {
        // This override writes nothing to the log itself; the "favorites" entry that
        // addStationInputs expects comes through the base call.
        FakeContentHooks::contentFavoritesChanged();
        // No view is attached that would ask for rows, so after the reset the rows have to be
        // fetched by hand. The tests read the model right after the click.
        stations.resetContent();
        stations.fetchMore(QModelIndex());
    }
};

// One stored station as read back. The -1 is only the value before reading: a row without a genre
// comes back as 0.
struct StationRow
{
    QString name, homepage, stream, genreText;
    int genreId = -1;
};

// Oldest first. A failed query gives an empty list, just like an empty table.
QList<StationRow> stationRows()
{
    QList<StationRow> rows;
    QSqlQuery q;
    q.exec("select name, homepage, stream_url, genre_txt, genre_id from rdb_user_stations order by id");
    // toInt() turns NULL into 0, so an expected genre id of 0 accepts both a stored 0 and NULL.
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                     q.value(4).toInt()});
    return rows;
}

// Gives the first column of the first row, or -1 when the query fails or has no row, so a broken
// query can't pass for a count of 0.
int count(const QString& sql)
{
    QSqlQuery q;
    return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
}

// Recognises the error border by its colour in the field's own style sheet. A style inherited from
// a parent would not be seen, and another spelling of the colour would not match.
bool marked(QLineEdit* edit)
{
    return edit->styleSheet().contains("#cc0000");
}

// Popups may leave the registry only after the event loop has run, hence the wait. A failed check
// returns from this helper only; the caller goes on.
void closeAll()
{
    PopupRegistry::instance()->closeAll();
    QTRY_VERIFY(PopupRegistry::instance()->popups().isEmpty());
}
}

class tst_addDialogs : public PortalTestCase
{
    Q_OBJECT

    PopupTestHost host;
    // Declared after host because it is built with the host's address, and members are initialised
    // in the order of declaration.
    ReloadingHooks hooks{&host};

private slots:
    void initTestCase()
    {
        PopupTest::standardZoom();
        QVERIFY(startPortal());
        QVERIFY(host.showActive());
        AppHooks::install(&hooks);
    }

    void cleanupTestCase()
    {
        // Popups are closed while the hooks are still installed, so none is left open when the
        // pointer is taken away.
        closeAll();
        AppHooks::install(nullptr);
    }

    // Runs before every data row too, so each row counts its own requests, store rows and log
    // entries from zero. hooks.stations is not reset here; it is read again at the next favourites
    // call.
    void init()
    {
        PopupTest::pointerAway();
        resetPortal();
        TestDatabase::fresh();
        hooks.log.clear();
    }

    // Qt Test calls this after a failed test as well, so a dialog left open by a failed check
    // doesn't reach the next test.
    void cleanup() { closeAll(); }

    // Runs first: the process-wide genre list is still empty when the dialog opens.
    void genreListArrivesLate()
    {
        // Qt Test runs the slots in the order of declaration. A test placed above this one that
        // loads the genres would make this check fail.
        QVERIFY(FilterChoiceLists::genre()->rowCount() == 0);
        auto* dialog = qobject_cast<addStation*>(ShellHooks::instance()->popups()->addStation(&host));
        QVERIFY(dialog);
        QCOMPARE(dialog->genreBox()->count(), 0);
        QTRY_VERIFY(dialog->genreBox()->count() > 0);

        // Builds the expected box from the model: the prompt first, then each genre directly
        // followed by its sub-entries.
        kvListenDataModel* genres = FilterChoiceLists::genre();
        QStringList expected{"Bitte waehlen"};
        for (int r = 0; r < genres->rowCount(); ++r) {
            const QModelIndex g = genres->index(r, 0);
            expected << g.data().toString();
            for (const QJsonValue& sub : g.data(kalvoroDataModel::SubEntriesRole).toJsonArray())
                expected << sub.toObject().value("name").toString();
        }
        QStringList shown;
        for (int i = 0; i < dialog->genreBox()->count(); ++i)
            shown << dialog->genreBox()->itemText(i);
        QCOMPARE(shown, expected);
        // The prompt stays selected although all entries came in after the dialog was opened.
        QCOMPARE(dialog->genreBox()->currentIndex(), 0);
        // Flat: a sub-genre follows its genre on the same level, with its own id.
        QCOMPARE(dialog->genreBox()->itemText(1), QString("Pop"));
        // Ids are compared as text, so it doesn't matter whether the box holds a number or a
        // string.
        QCOMPARE(dialog->genreBox()->itemData(1).toString(), QString("4"));
        QCOMPARE(dialog->genreBox()->itemText(2), QString("Pop aktuell"));
        QCOMPARE(dialog->genreBox()->itemData(2).toString(), QString("401"));

        // Further rows or calls add nothing twice.
        dialog->fillGenres();
        // The second fill leaves the count as it was, and a single getListen request has served
        // the whole test.
        QCOMPARE(dialog->genreBox()->count(), expected.size());
        QCOMPARE(requests("getListen").size(), 1);
    }

    // Rows with stored = false expect an empty table, so their storedGenre columns are not looked
    // at. In the other rows marks is not looked at.
    void addStationInputs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("genre"); // box text to choose; "<empty box>" clears the box
        QTest::addColumn<QString>("homepage");
        QTest::addColumn<QString>("stream");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("storedGenre");
        QTest::addColumn<int>("storedGenreId");
        QTest::addColumn<QString>("marks"); // fields with the red border: n(ame) h(omepage) s(tream)

        QTest::newRow("genre chosen") << "Meine Welle"
                                      << "Rock"
                                      << "https://welle.example/"
                                      << "http://welle.example/live.mp3" << true << "Rock" << 7 << "";
        // A sub-genre is stored with its own text and id, here 402, just like a top-level genre.
        QTest::newRow("sub-genre") << "Welle 2"
                                   << "Pop klassisch"
                                   << ""
                                   << "https://w2.example/s" << true << "Pop klassisch" << 402 << "";
        // The prompt is no genre: the station is stored without one.
        QTest::newRow("unchosen genre") << "Welle 3"
                                        << "Bitte waehlen"
                                        << ""
                                        << "http://w3.example/" << true << "" << 0 << "";
        // A cleared box has not even the prompt left, so no entry is current. The result is the
        // same as for the prompt: empty text and 0.
        QTest::newRow("empty box") << "Welle 4"
                                   << "<empty box>"
                                   << ""
                                   << "http://w4.example/" << true << "" << 0 << "";
        QTest::newRow("trimmed") << "  Welle 5 "
                                 << "Jazz"
                                 << " https://w5.example/ "
                                 << " http://w5.example/s " << true << "Jazz" << 21 << "";
        // Blanks alone count as no name, since the text is trimmed before it is judged.
        QTest::newRow("empty name") << "   "
                                    << "Rock"
                                    << ""
                                    << "http://x.example/" << false << "" << 0 << "n";
        QTest::newRow("empty stream") << "X"
                                      << "Rock"
                                      << ""
                                      << "" << false << "" << 0 << "s";
        QTest::newRow("file stream") << "X"
                                     << "Rock"
                                     << ""
                                     << "file:///etc/passwd" << false << "" << 0 << "s";
        // The scheme is accepted here, but without a host the address is still refused.
        QTest::newRow("no host") << "X"
                                 << "Rock"
                                 << ""
                                 << "http://" << false << "" << 0 << "s";
        QTest::newRow("other scheme") << "X"
                                      << "Rock"
                                      << ""
                                      << "rtsp://x.example/s" << false << "" << 0 << "s";
        // The homepage may be empty, as the rows above show, but once filled in it must be
        // acceptable, or the valid name and stream are not stored either.
        QTest::newRow("bad homepage") << "X"
                                      << "Rock"
                                      << "javascript:alert(1)"
                                      << "http://x.example/" << false << "" << 0 << "h";
        // All three fields are marked by one click, so the check must not stop at the first bad
        // field.
        QTest::newRow("all bad") << ""
                                 << "Rock"
                                 << "ftp://x.example/"
                                 << "x" << false << "" << 0 << "nhs";
    }

    void addStationInputs()
    {
        QFETCH(QString, name);
        QFETCH(QString, genre);
        QFETCH(QString, homepage);
        QFETCH(QString, stream);
        QFETCH(bool, stored);
        QFETCH(QString, storedGenre);
        QFETCH(int, storedGenreId);
        QFETCH(QString, marks);

        // A QPointer, because a dialog that accepts its input closes and may be deleted while the
        // test still looks at it.
        QPointer<addStation> dialog = new addStation(&host);
        // The entries must be in the box before one can be chosen by its text. They may arrive
        // only through the event loop.
        QTRY_VERIFY(dialog->genreBox()->count() > 0);
        if (genre == "<empty box>")
            dialog->genreBox()->clear();
        else
            dialog->genreBox()->setCurrentText(genre);
        dialog->nameEdit()->setText(name);
        dialog->homepageEdit()->setText(homepage);
        dialog->streamEdit()->setText(stream);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);

        // Read without waiting: the insert has to be finished when the click returns.
        const QList<StationRow> rows = stationRows();
        if (stored) {
            // Must come before the rows[0] checks; on a mismatch QCOMPARE leaves the test, so an
            // empty list is never indexed.
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows[0].name, name.trimmed());
            QCOMPARE(rows[0].homepage, homepage.trimmed());
            QCOMPARE(rows[0].stream, stream.trimmed());
            QCOMPARE(rows[0].genreText, storedGenre);
            QCOMPARE(rows[0].genreId, storedGenreId);
            QVERIFY(dialog.isNull() || dialog->isClosing());
            // Compares the whole log, so a second favourites call or any other entry would fail
            // too.
            QCOMPARE(hooks.log, QStringList{"favorites"});
            // The reloaded own stations show it, with id -rowid.
            QCOMPARE(hooks.stations.rowCount(), 1);
            QCOMPARE(hooks.stations.index(0, 0).data().toString(), name.trimmed());
            QCOMPARE(hooks.stations.index(0, 0).data(kalvoroDataModel::GenreRole).toString(), storedGenre);
            QVERIFY(hooks.stations.index(0, 0).data(kalvoroDataModel::IdRole).toString().startsWith('-'));
        } else {
            QVERIFY(rows.isEmpty());
            QVERIFY(dialog && !dialog->isClosing());
            // Compared in both directions: a good field must stay unmarked while a bad one is
            // marked. For "h", only the homepage may carry the border.
            QCOMPARE(marked(dialog->nameEdit()), marks.contains('n'));
            QCOMPARE(marked(dialog->homepageEdit()), marks.contains('h'));
            QCOMPARE(marked(dialog->streamEdit()), marks.contains('s'));
            QVERIFY(hooks.log.isEmpty());
        }
        // An own station is never sent to the portal.
        QTRY_COMPARE(held(), 0);
        // The list may be empty, as the genres can already be loaded from an earlier test. What is
        // there must be getListen.
        const QJsonArray all = allRequests();
        for (const QJsonValue& r : all)
            QVERIFY2(r.toObject().value("action").toString() == "getListen",
                     qPrintable(r.toObject().value("body").toString()));
    }

    void addStationKeys()
    {
        // Return confirms like the button; Esc stores nothing.
        QPointer<addStation> dialog = new addStation(&host);
        QTRY_VERIFY(!dialog->isAnimating());
        dialog->nameEdit()->setText("Per Return");
        dialog->streamEdit()->setText("http://r.example/");
        QTest::keyClick(dialog->nameEdit(), Qt::Key_Return);
        // The row is there as soon as the key is handled, while the dialog itself goes away later,
        // hence the wait below.
        QCOMPARE(stationRows().size(), 1);
        QTRY_VERIFY(dialog.isNull());

        dialog = new addStation(&host);
        QTRY_VERIFY(!dialog->isAnimating());
        dialog->nameEdit()->setText("Per Esc");
        dialog->streamEdit()->setText("http://e.example/");
        QTest::keyClick(dialog->nameEdit(), Qt::Key_Escape);
        QTRY_VERIFY(dialog.isNull());
        // Still the one row from Return, so Esc has added none.
        QCOMPARE(stationRows().size(), 1);
    }

    void failedInsertKeepsDialogOpen()
    {
        QSqlQuery q;
        // Makes SQLite refuse each insert into this table. The input below is valid, so the
        // failure comes from the store and not from the field checks.
        QVERIFY(q.exec("create trigger refuse before insert on rdb_user_stations "
                       "begin select raise(abort, 'refused'); end"));
        QPointer<addStation> dialog = new addStation(&host);
        dialog->nameEdit()->setText("Abgelehnt");
        dialog->streamEdit()->setText("http://a.example/");
        dialog->onOk();
        QVERIFY(dialog && !dialog->isClosing());
        QVERIFY(!dialog->errorLabel()->isHidden());
        QCOMPARE(dialog->errorLabel()->text(), QString("Der Sender konnte nicht angelegt werden."));
        QVERIFY(hooks.log.isEmpty());
    }

    // Only a JSON object with status 0 and a podcast id other than 0 counts as success. The id may
    // be a number or text.
    void addPodcastReplies_data()
    {
        QTest::addColumn<QString>("reply"); // JSON object, or any other body
        QTest::addColumn<bool>("subscribed");
        QTest::newRow("status 0 with id") << R"({"status":0,"podcast_id":3301})" << true;
        QTest::newRow("id as text") << R"({"status":0,"podcast_id":"3301"})" << true;
        QTest::newRow("status 0 without id") << R"({"status":0})" << false;
        QTest::newRow("id 0") << R"({"status":0,"podcast_id":0})" << false;
        QTest::newRow("refused") << R"({"status":4,"podcast_id":3301})" << false;
        QTest::newRow("not JSON") << "<html>Wartung</html>" << false;
        QTest::newRow("JSON array") << R"([{"status":0,"podcast_id":3301}])" << false;
    }

    void addPodcastReplies()
    {
        QFETCH(QString, reply);
        QFETCH(bool, subscribed);
        // HTML gives a null document and the array is no object, so both go out as raw bodies;
        // only objects take the JSON path.
        const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8());
        if (doc.isObject())
            setReply("addPodcast", doc.object());
        else
            setRawReply("addPodcast", reply, "text/html");

        QPointer<addPodcast> dialog = qobject_cast<addPodcast*>(ShellHooks::instance()->popups()->addPodcast(&host));
        QVERIFY(dialog);
        dialog->feedEdit()->setText(" https://feeds.example/neu.xml ");
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        // Closes at once, without waiting for the answer.
        QVERIFY(dialog.isNull() || dialog->isClosing());
        serverResponseFeedback* feedback = nullptr;
        // The closing dialog may still be registered beside the feedback, so the popups are
        // searched by type.
        for (QWidget* w : PopupRegistry::instance()->popups())
            if (auto* f = qobject_cast<serverResponseFeedback*>(w))
                feedback = f;
        QVERIFY(feedback);
        QCOMPARE(feedback->textLabel()->text(), QString("lege Podcast an..."));
        // The spinner stops when the outcome is known; before that the label still shows the
        // progress text.
        QTRY_VERIFY(!feedback->spinner()->isSpinning());

        const QJsonArray sent = requests("addPodcast");
        QCOMPARE(sent.size(), 1);
        // The feed was typed with blanks around it and must be sent without them.
        QCOMPARE(sent[0].toObject().value("json").toObject().value("feed_url").toString(),
                 QString("https://feeds.example/neu.xml"));
        if (subscribed) {
            QCOMPARE(feedback->textLabel()->text(), QString("Podcast angelegt"));
            // Waited for separately, as storing the podcast may end after the label has changed.
            // The counts below rely on it.
            QTRY_VERIFY(hooks.log.contains("localPodcast"));
            QCOMPARE(count("select count(*) from podcasts where id = 3301"), 1);
            QVERIFY(count("select count(*) from podcasts_folgen where podcast_id = 3301") > 0);
        } else {
            QCOMPARE(feedback->textLabel()->text(), QString("Fehler beim anlegen des Podcasts"));
            // Nothing asked for, nothing stored.
            QCOMPARE(requests("getPodcastDetails").size(), 0);
            // Since count() gives -1 on an error, 0 here means the table was read and is empty.
            QCOMPARE(count("select count(*) from podcasts"), 0);
            QVERIFY(!hooks.log.contains("localPodcast"));
        }
    }

    void addPodcastBadFeed_data()
    {
        QTest::addColumn<QString>("feed");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("no scheme") << "feeds.example/x.xml";
        QTest::newRow("ftp") << "ftp://feeds.example/x.xml";
    }

    // Return must do no more than mark the field. The dialog stays the only popup, so no feedback
    // was opened, and no request was recorded.
    void addPodcastBadFeed()
    {
        QFETCH(QString, feed);
        QPointer<addPodcast> dialog = new addPodcast(&host);
        QTRY_VERIFY(!dialog->isAnimating());
        dialog->feedEdit()->setText(feed);
        QTest::keyClick(dialog->feedEdit(), Qt::Key_Return);
        QVERIFY(dialog && !dialog->isClosing());
        QVERIFY(marked(dialog->feedEdit()));
        QCOMPARE(PopupRegistry::instance()->popups().size(), 1);
        QCOMPARE(requests("addPodcast").size(), 0);
    }

    // Labels beside a field are not enough for a screen reader; each input must carry the name
    // itself. Both dialogs stay open together so that the loop at the end covers the buttons of
    // both.
    void accessibleNames()
    {
        auto* station = new addStation(&host);
        QCOMPARE(station->nameEdit()->accessibleName(), QString("Sendername:"));
        QCOMPARE(station->genreBox()->accessibleName(), QString("Genre:"));
        QCOMPARE(station->homepageEdit()->accessibleName(), QString("Homepage:"));
        QCOMPARE(station->streamEdit()->accessibleName(), QString("Stream URL:"));
        QCOMPARE(station->okButton()->accessibleName(), QString("Sender anlegen"));
        auto* podcast = new addPodcast(&host);
        QCOMPARE(podcast->feedEdit()->accessibleName(), QString("Podcast URL:"));
        QCOMPARE(podcast->okButton()->accessibleName(), QString("Podcast anlegen"));
        // Searches the whole host, so buttons the dialogs have no accessor for are covered too.
        // One of the three texts is enough; the object name tells which button failed.
        for (QPushButton* b : host.findChildren<QPushButton*>())
            QVERIFY2(!b->accessibleName().isEmpty() || !b->text().isEmpty() || !b->toolTip().isEmpty(),
                     qPrintable(b->objectName()));
    }
};

// The moc include after this is needed because the Q_OBJECT class is declared in a .cpp file.
HALVANA_TEST_MAIN_GUI(tst_addDialogs)
#include "tst_addDialogs.moc"
