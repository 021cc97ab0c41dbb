/*
 * Tests the dialog that plans a recording by hand, from the typed times to the stored rows or the
 * request sent. init() empties the recording tables, turns both cloud flags off and fills the
 * model with three unlike stations; open() shows the dialog for one of them, fill() enters the
 * input, and a click or key submits it. Results come from the two recording tables, the portal's
 * recorded requests and the feedback popups on the host. The clock stands still at kNow, on which
 * the expected dates rest. The genre case has to run first, while the shared genre list is empty.
 */
#include "../ui/FakeContentHooks.h"
#include "../ui/PopupTestHost.h"
#include "DialogFixture.h"
#include "base/Clock.h"
#include "data/settingsBase.h"
#include "dialogs/ManuellAufnahme.h"
#include "dialogs/RegularRecording.h"
#include "kit/LineEdit.h"
#include "kit/PopupFactory.h"
#include "models/FilterChoiceLists.h"
#include "models/kvListenDataModel.h"
#include "support/LayoutCheck.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestSql.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QPointer>
#include <QSignalSpy>

using namespace DialogFixture;

namespace {
// "Now" in every case: Tuesday 5 May 2026, noon.
const QDateTime kNow(QDate(2026, 5, 5), QTime(12, 0));

enum class Kind
{
    Plain,
    Own,
    NoCredits
};

// An edit shows its error through the style sheet, so the red is looked up there; a new colour in
// the edit has to be followed here.
bool marked(const LineEdit* edit)
{
    return edit->styleSheet().contains(QLatin1String("#cc0000"));
}

// Names the marked edits from left to right, joined by commas, for instance "von Minute,bis
// Minute"; no mark gives an empty string. The "marks" column in refuses_data() relies on this
// order.
QString markedEdits(ManuellAufnahme* d)
{
    QStringList names;
    for (LineEdit* e : {d->fromHour(), d->fromMinute(), d->toHour(), d->toMinute()})
        if (marked(e))
            names << e->accessibleName();
    return names.join(',');
}

qint64 rows(const QString& table)
{
    return TestSql::count(table);
}
}

class tst_manualRecording : public PortalTestCase
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(startPortal());
        // One store serves all cases. init() deletes the recording rows and resets the two cloud
        // flags; any other setting a case changes stays until the case itself puts it back.
        TestDatabase::fresh();
        PopupTest::standardZoom(); // after the store's reset, which forgets the zoom
        // Has to happen before a dialog opens, since the dialog takes its preselected day and its
        // range of years from the clock.
        Clock::freezeAt(kNow);
        QVERIFY(host.showActive());
        AppHooks::install(&hooks);
    }

    void cleanupTestCase()
    {
        AppHooks::install(nullptr);
        Clock::freezeAt(QDateTime());
    }

    void init()
    {
        // The genre list as the filter panel has it (the first case loads it itself).
        if (QTest::currentTestFunction() != QLatin1String("genresArriveAfterOpening")) {
            kvListenDataModel* genres = FilterChoiceLists::genre();
            // The list is shared and keeps its rows, so the wait is over at once when an earlier
            // case has loaded it. fill() needs it loaded, because it picks genres by their index
            // in the box.
            genres->fetchMore(QModelIndex());
            QTRY_VERIFY_WITH_TIMEOUT(genres->rowCount() > 0, 15000);
        }
        PopupTest::pointerAway();
        resetPortal();
        // With both flags off a plan is stored locally; cases for the cloud turn them on
        // themselves.
        settingsBase::setUseCloud(false);
        settingsBase::setRecordToCloud(false);
        TestSql::exec("delete from localRecordings");
        TestSql::exec("delete from localRecordingLogos");
        model.clear();
        // The "station" columns below are row numbers in this model. Row 0 has a picture and its
        // credits, row 1 is the user's own station with a stream address, and row 2 has a large id
        // and neither picture nor credits.
        model.appendRow(row({{kalvoroDataModel::IdRole, "123"},
                             {kalvoroDataModel::NameRole, "Sender Eisvogel"},
                             {kalvoroDataModel::ImageRole, "http://127.0.0.1:9/eins.png"},
                             {kalvoroDataModel::ImageSourceRole, "Quelle"},
                             {kalvoroDataModel::PhotographerRole, "Fotograf"}}));
        // The negative id marks an own station. It is stored as -7 in a local plan, but a cloud
        // request carries channel "0" and the stream address instead.
        model.appendRow(row({{kalvoroDataModel::IdRole, "-7"},
                             {kalvoroDataModel::NameRole, "Mein Sender"},
                             {kalvoroDataModel::StreamsRole, "http://127.0.0.1:9/stream.mp3"}}));
        model.appendRow(row({{kalvoroDataModel::IdRole, "2000000"}, {kalvoroDataModel::NameRole, "Radio Zwei"}}));
    }

    void cleanup()
    {
        closeAllPopups();
        QTRY_VERIFY(PopupRegistry::instance()->popups().isEmpty());
    }

    // Must remain the first case: for the others init() loads the shared list, and the row count
    // of 0 expected here would be gone.
    void genresArriveAfterOpening()
    {
        kvListenDataModel* genres = FilterChoiceLists::genre();
        QCOMPARE(genres->rowCount(), 0);
        QPointer<ManuellAufnahme> d = open(0);
        // Without genres the box is entirely empty; even the prompt comes only with them.
        QCOMPARE(d->genreBox()->count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(d->genreBox()->count() > 0, 15000);
        // Starts at 1 for the prompt. A genre adds one entry for itself and one for each
        // sub-genre, so a genre with three of them adds four.
        int entries = 1;
        for (int r = 0; r < genres->rowCount(); ++r)
            entries += 1 + genres->index(r, 0).data(kalvoroDataModel::SubEntriesRole).toJsonArray().size();
        QCOMPARE(d->genreBox()->count(), entries);
        QCOMPARE(d->genreBox()->currentIndex(), 0);
        // Another batch, or another call, adds nothing twice.
        d->fillGenres();
        QCOMPARE(d->genreBox()->count(), entries);
        // Opening the dialog and filling the box again made do with a single request.
        QCOMPARE(requests("getListen").size(), 1);
    }

    // Open while the zoom changes (the window's Ctrl+Plus and Ctrl+Minus restyle it and tell every
    // popup): the dialog keeps its centre and scales with the zoom, and comes back to its size.
    void followsTheZoom()
    {
        QPointer<ManuellAufnahme> d = open(0);
        // While the opening animation runs the geometry still changes, so it is measured only
        // afterwards.
        QTRY_VERIFY(!d->isAnimating());
        const QRect atHundred = d->geometry();
        QCOMPARE(atHundred.size(), QSize(443, 260));

        // The setting alone resizes nothing that is already open; followZoom() passes it on to the
        // popups.
        settingsBase::setZoomFactor(115);
        PopupRegistry::instance()->followZoom();
        // 443 * 1.15 is 509.45, cut to 509, and 260 * 1.15 is 299.
        QTRY_COMPARE(d->size(), QSize(509, 299)); // 443 x 260 at 115 %
        QCOMPARE(d->geometry().center(), atHundred.center());
        QStringList faults = LayoutCheck::check(d);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));

        settingsBase::setZoomFactor(100);
        PopupRegistry::instance()->followZoom();
        // Compares position and size together: the rounding at 115 % must not leave the dialog a
        // pixel off when it returns to 100 %.
        QTRY_COMPARE(d->geometry(), atHundred);
        faults = LayoutCheck::check(d);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        // init() doesn't touch the zoom, so the standard is restored here for the cases that
        // follow.
        PopupTest::standardZoom();
    }

    void opens()
    {
        QPointer<ManuellAufnahme> d = open(0);
        // The written 400x260 in the host's middle, grown about its centre to what the content needs:
        // in the program's fonts the time row is wider than written (443 px at 14 px DejaVu Sans, at
        // the test's 96 dpi).
        QCOMPARE(d->size(), QSize(443, 260));
        // The dialog is 43 pixels wider than written and grows to both sides; 43 / 2 is 21 in
        // integers, so the left edge moves from 200 to 179. The height is still 260, which leaves
        // the top at 170.
        QCOMPARE(d->pos(), QPoint(200 - 43 / 2, 170));
        // Grown so far that nothing is cut, squeezed or on top of another control.
        const QStringList faults = LayoutCheck::check(d);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        QCOMPARE(d->findChild<QLabel*>("header")->text(), QString("Aufnahme planen fuer Sender Eisvogel"));
        // The station's name is part of the header, so markup in a name must appear as typed and
        // not be interpreted.
        QCOMPARE(d->findChild<QLabel*>("header")->textFormat(), Qt::PlainText);
        // The box offers 31 days even for shorter months. That makes a date like 31 April
        // possible, which saving has to refuse, see refuses_data().
        QCOMPARE(d->dayBox()->count(), 31);
        // The index is the day less one, so index 8 is the ninth; refuses() counts on this.
        QCOMPARE(d->dayBox()->itemText(8), QString("09."));
        QCOMPARE(d->dayBox()->currentText(), QString("05."));
        QCOMPARE(d->monthBox()->count(), 12);
        // German names under every system language (this test runs under C and de_DE).
        QStringList months;
        for (int i = 0; i < d->monthBox()->count(); ++i)
            months << d->monthBox()->itemText(i);
        QCOMPARE(months, QStringList({"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August",
                                      "September", "Oktober", "November", "Dezember"}));
        // Months count from 0 here, so 4 is May, the month of kNow.
        QCOMPARE(d->monthBox()->currentIndex(), 4);
        QCOMPARE(d->yearBox()->count(), 4);
        // The four years start with that of the clock, 2026, and end with 2029.
        QCOMPARE(d->yearBox()->itemText(3), QString("2029"));
        // "Bitte waehlen", then each genre followed by its sub-genres, ids as item data.
        QCOMPARE(d->genreBox()->itemText(0), QString("Bitte waehlen"));
        QCOMPARE(d->genreBox()->itemText(1), QString("Pop"));
        // Entries 1 and 2 are the ones the genre columns below refer to; plans() expects their ids
        // in the store as '[4]' and '[401]'.
        QCOMPARE(d->genreBox()->itemData(1).toString(), QString("4"));
        QCOMPARE(d->genreBox()->itemText(2), QString("Pop aktuell"));
        QCOMPARE(d->genreBox()->itemData(2).toString(), QString("401"));
        // Every control a user can reach has a name.
        for (QWidget* w : d->findChildren<QWidget*>()) {
            // The cast gives null for other types, so labels and plain containers are passed over.
            if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w))
                QVERIFY2(!w->accessibleName().isEmpty(), w->metaObject()->className());
        }
        QCOMPARE(d->fromHour()->accessibleName(), QString("Uhrzeit von"));
        QCOMPARE(d->toHour()->accessibleName(), QString("bis"));
    }

    void factoryOpensBoth()
    {
        PopupFactory factory;
        // The factory's result is held as a plain QWidget, so the cast has to prove which dialog
        // came back. It is visible already, without a call to show() here.
        QPointer<QWidget> manual = factory.manualRecording(&host, model.index(0, 0));
        QVERIFY(qobject_cast<ManuellAufnahme*>(manual.data()));
        QVERIFY(manual->isVisible());
        QCOMPARE(manual->parentWidget(), &host);
        QPointer<QWidget> regular = factory.regularRecording(&host, model.index(0, 0));
        QVERIFY(qobject_cast<RegularRecording*>(regular.data()));
        QVERIFY(regular->isVisible());
    }

    void plans_data()
    {
        QTest::addColumn<int>("station");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("genre"); // box index; -1: the box is empty
        // Four digits without a colon; fill() cuts them after the second.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("expected"); // column=value pairs that differ from the base row

        // A local plan keeps these blanks and the tab as typed, while the cloud request tidies
        // them up, see cloudRequest_data().
        const QString raw = "  Jazz   im\tGlashaus ";
        // An end earlier than the start belongs to the next day: 22:00 on 5 May to 01:30 ends on 6
        // May.
        QTest::newRow("over midnight") << 0 << "Nachtprogramm" << 0 << "2200"
                                       << "0130"
                                       << QStringList{"startTime='20260505220000'", "endTime='20260506013000'"};
        // Equal times stay on the same day, so only an end that is really earlier moves on by a
        // day.
        QTest::newRow("equal times") << 0 << "Nachtprogramm" << 0 << "1400"
                                     << "1400" << QStringList{"startTime='20260505140000'", "endTime='20260505140000'"};
        // At noon the start at 11:00 has passed, but the end at 13:00 has not. The plan is
        // accepted, because it is the end that must lie ahead.
        QTest::newRow("start past, end future")
            << 0 << "Nachtprogramm" << 0 << "1100"
            << "1300" << QStringList{"startTime='20260505110000'", "endTime='20260505130000'"};
        // Without a title the plan is named after the station and the day.
        QTest::newRow("empty title") << 0 << "" << 0 << "2200"
                                     << "2300" << QStringList{"title='Sender Eisvogel am 05.05.2026'"};
        QTest::newRow("title with blanks") << 0 << raw << 0 << "2200"
                                           << "2300" << QStringList{"title=" + quoted(raw)};
        // This station has neither picture nor credits, so the three picture columns are empty
        // text. plans() still expects a logo row for it.
        QTest::newRow("own station") << 1 << "Nachtprogramm" << 0 << "2200"
                                     << "2300"
                                     << QStringList{"channelId='-7'", "channelName='Mein Sender'", "bild=''",
                                                    "bild_quelle=''", "bild_fotograf=''"};
        // Box index 2 is a sub-genre, and its own id 401 is stored, not the 4 of the genre above
        // it.
        QTest::newRow("large id, no credits")
            << 2 << "Nachtprogramm" << 2 << "2200"
            << "2300"
            << QStringList{"channelId='2000000'", "channelName='Radio Zwei'", "bild=''",         "bild_quelle=''",
                           "bild_fotograf=''",    "genreText='Pop aktuell'",  "genreIds='[401]'"};
        QTest::newRow("genre chosen") << 0 << "Nachtprogramm" << 1 << "2200"
                                      << "2300" << QStringList{"genreText='Pop'", "genreIds='[4]'"};
        // The prompt is no genre: nothing of it is stored.
        QTest::newRow("genre left at the prompt") << 0 << "Nachtprogramm" << 0 << "2200"
                                                  << "2300" << QStringList{"genreText=''", "genreIds='[0]'"};
        // An empty box ends in the same row as the prompt: no text and the id 0.
        QTest::newRow("genre box empty") << 0 << "Nachtprogramm" << -1 << "2200"
                                         << "2300" << QStringList{"genreText=''", "genreIds='[0]'"};
    }

    void plans()
    {
        QFETCH(int, station);
        QFETCH(QString, title);
        QFETCH(int, genre);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, expected);

        QPointer<ManuellAufnahme> d = open(station);
        fill(d, title, genre, from, to);
        // Needs to be in place before the click, since one signal is expected by the time the
        // click returns.
        QSignalSpy shrinking(d.data(), &popupWnd::shrinking);
        d->saveButton()->click();
        QCOMPARE(shrinking.size(), 1);

        // The row is there as soon as the click returns; a local plan has nothing to wait for.
        // With exactly one row, the id read next can't belong to another plan.
        QCOMPARE(rows("localRecordings"), 1);
        const qint64 id = TestSql::scalar("select id from localRecordings").toLongLong();
        // The row for station 0 from 22:00 to 23:00 with no genre, in the column order of
        // localRow(). NULL and '' are different values here: the regular_ columns must be NULL,
        // while the description is empty text.
        QStringList base{"recording_id=''",
                         "status=0",
                         "channelId='123'",
                         "channelName='Sender Eisvogel'",
                         "startTime='20260505220000'",
                         "endTime='20260505230000'",
                         "preTime=0",
                         "postTime=0",
                         "title='Nachtprogramm'",
                         "description=''",
                         "format=''",
                         "groupId=NULL",
                         "broadcast_id=''",
                         "bild='http://127.0.0.1:9/eins.png'",
                         "bild_quelle='Quelle'",
                         "bild_fotograf='Fotograf'",
                         "genreText=''",
                         "genreIds='[0]'",
                         "currentPart=''",
                         "numberOfParts=''",
                         "regular_days=NULL",
                         "regular_details=NULL",
                         "regular_type=NULL"};
        // Swaps in the entries that differ. The equals sign is kept in the search text, so "bild="
        // replaces the picture but leaves "bild_quelle=" and "bild_fotograf=" alone.
        for (const QString& change : expected) {
            const QString column = change.section('=', 0, 0) + '=';
            for (QString& b : base)
                if (b.startsWith(column))
                    b = change;
        }
        QCOMPARE(localRow(id), base);
        const QByteArray logo =
            TestSql::scalar("select logo from localRecordingLogos where localRecordingId = ?", {id}).toByteArray();
        // A PNG file begins with the byte 0x89 and the letters PNG, so this shows that a real
        // image was stored, for stations without a picture as well.
        QVERIFY(logo.startsWith("\x89PNG"));
        QCOMPARE(rows("localRecordingLogos"), 1);

        // The feedback says it is planned; nothing went to the portal.
        QCOMPARE(feedbacks(&host).size(), 1);
        // The popup exists straight after the click, but its text may follow later and is waited
        // for.
        QTRY_COMPARE(feedbacks(&host).first()->textLabel()->text(), QString("Aufnahme erfolgreich eingeplant"));
        QCOMPARE(requests("recordBroadcast").size(), 0);
        // After a successful save the dialog closes and deletes itself.
        QTRY_VERIFY(d.isNull());
    }

    void refuses_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("fromHour");
        QTest::addColumn<QString>("fromMinute");
        QTest::addColumn<QString>("toHour");
        QTest::addColumn<QString>("toMinute");
        QTest::addColumn<QString>("marks"); // the marked time edits
        QTest::addColumn<bool>("dayMarked");
        QTest::addColumn<QString>("feedback"); // what a feedback popup shows; empty: none opens

        // Taken from the dialog, so a change of wording needs no change here.
        const QString past = ManuellAufnahme::pastDateText();
        QTest::newRow("end past") << 5 << 5 << "10"
                                  << "00"
                                  << "11"
                                  << "30"
                                  << "" << false << past;
        // An end at exactly 12:00, the frozen time, already counts as past.
        QTest::newRow("end now") << 5 << 5 << "10"
                                 << "00"
                                 << "12"
                                 << "00"
                                 << "" << false << past;
        // 23:00 on 4 May lies before kNow, and since the end is later than the start, no extra day
        // is added that could save it.
        QTest::newRow("day past") << 4 << 5 << "22"
                                  << "00"
                                  << "23"
                                  << "00"
                                  << "" << false << past;
        // All four edits are marked in one go, not just the first, and no feedback popup opens.
        QTest::newRow("all empty") << 5 << 5 << ""
                                   << ""
                                   << ""
                                   << ""
                                   << "Uhrzeit von,von Minute,bis,bis Minute" << false << "";
        // A lone digit is padded when the user leaves the edit, see oneDigitBecomesTwo(). Set by
        // code without focus it stays "7", and saving refuses it.
        QTest::newRow("short from hour") << 5 << 5 << "7"
                                         << "00"
                                         << "23"
                                         << "00"
                                         << "Uhrzeit von" << false << "";
        // One digit and no digit are both marked, while the two complete hours stay unmarked.
        QTest::newRow("short minutes") << 5 << 5 << "20"
                                       << "5"
                                       << "23"
                                       << ""
                                       << "von Minute,bis Minute" << false << "";
        QTest::newRow("end short, start fine") << 5 << 5 << "20"
                                               << "00"
                                               << "2"
                                               << "30"
                                               << "bis" << false << "";
        // A date that doesn't exist marks the day instead of opening the popup about past dates,
        // although April lies before the frozen May.
        QTest::newRow("31 April") << 31 << 4 << "20"
                                  << "00"
                                  << "21"
                                  << "00"
                                  << "" << true << "";
        // 2027 is no leap year, so its February ends on the 28th.
        QTest::newRow("29 February 2027") << 29 << 2 << "20"
                                          << "00"
                                          << "21"
                                          << "00"
                                          << "" << true << "";
    }

    void refuses()
    {
        QFETCH(int, day);
        QFETCH(int, month);
        QFETCH(QString, fromHour);
        QFETCH(QString, fromMinute);
        QFETCH(QString, toHour);
        QFETCH(QString, toMinute);
        QFETCH(QString, marks);
        QFETCH(bool, dayMarked);
        QFETCH(QString, feedback);

        QPointer<ManuellAufnahme> d = open(0);
        d->dayBox()->setCurrentIndex(day - 1);
        d->monthBox()->setCurrentIndex(month - 1);
        // The year has no column of its own: this one row is recognised by its name and gets index
        // 1, which is 2027. Renaming the row would quietly test 2026 instead.
        d->yearBox()->setCurrentIndex(QTest::currentDataTag() == QLatin1String("29 February 2027") ? 1 : 0);
        d->fromHour()->setText(fromHour);
        d->fromMinute()->setText(fromMinute);
        d->toHour()->setText(toHour);
        d->toMinute()->setText(toMinute);
        // A mark from an earlier try goes when the edit is fine now.
        d->toMinute()->isErrorText(true);
        d->saveButton()->click();

        QCOMPARE(markedEdits(d), marks);
        QCOMPARE(d->dayMarked(), dayMarked);
        if (feedback.isEmpty()) {
            QCOMPARE(feedbacks(&host).size(), 0);
        } else {
            QCOMPARE(feedbacks(&host).size(), 1);
            QTRY_COMPARE(feedbacks(&host).first()->textLabel()->text(), feedback);
        }
        QVERIFY(!d.isNull());
        // A refusal must not even begin to close the dialog, and no part of the plan may reach
        // either table.
        QVERIFY(!d->isClosing());
        QCOMPARE(rows("localRecordings"), 0);
        QCOMPARE(rows("localRecordingLogos"), 0);
        QCOMPARE(d->fromHour()->text(), fromHour); // the input stays for another try
    }

    void failedInsertIsReported()
    {
        // The trigger makes SQLite itself refuse the insert, so the dialog meets a real database
        // error.
        QVERIFY(TestSql::exec("create trigger refuse_plan before insert on localRecordings "
                              "begin select raise(abort, 'refused'); end"));
        QPointer<ManuellAufnahme> d = open(0);
        fill(d, "Nachtprogramm", 0, "2200", "2300");
        d->saveButton()->click();
        // Dropped right after the click and before the checks, as a failing check leaves the
        // method at once and the trigger would spoil the cases that follow.
        QVERIFY(TestSql::exec("drop trigger refuse_plan"));

        QCOMPARE(feedbacks(&host).size(), 1);
        QTRY_COMPARE(feedbacks(&host).first()->textLabel()->text(), QString("Fehler beim einplanen der Aufnahme"));
        QCOMPARE(rows("localRecordings"), 0);
        QCOMPARE(rows("localRecordingLogos"), 0);
        QVERIFY(!d.isNull());
        QVERIFY(!d->isClosing());

        // A failed logo row takes the recording row with it.
        QVERIFY(TestSql::exec("create trigger refuse_logo before insert on localRecordingLogos "
                              "begin select raise(abort, 'refused'); end"));
        // The same dialog is saved again with the input it kept from the failed try.
        d->saveButton()->click();
        QVERIFY(TestSql::exec("drop trigger refuse_logo"));
        // The logo row refers to the recording's id, so the recording has to be inserted first. A
        // count of 0 therefore means that this insert was rolled back.
        QCOMPARE(rows("localRecordings"), 0);
        QCOMPARE(rows("localRecordingLogos"), 0);
        QVERIFY(!d->isClosing());
    }

    void cloudRequest_data()
    {
        QTest::addColumn<int>("station");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("genre");
        QTest::addColumn<QJsonObject>("expected");

        // With no genre chosen, genreId is the number 0, whereas the channel id is sent as text.
        QTest::newRow("station, genre unchosen") << 0 << "Nachtprogramm" << 0
                                                 << QJsonObject{{"actionName", "recordBroadcast"},
                                                                {"channelId", "123"},
                                                                {"startTime", "20260505220000"},
                                                                {"endTime", "20260506013000"},
                                                                {"title", "Nachtprogramm"},
                                                                {"genreId", 0},
                                                                {"url", ""}};
        // The title loses its outer blanks, and each inner run of blanks, tab included, becomes a
        // single one. The local plan of the same title in plans_data() stays untouched.
        QTest::newRow("own station, sub-genre, blanks")
            << 1 << "  Jazz   im\tGlashaus " << 2
            << QJsonObject{{"actionName", "recordBroadcast"},       {"channelId", "0"},
                           {"startTime", "20260505220000"},         {"endTime", "20260506013000"},
                           {"title", "Jazz im Glashaus"},           {"genreId", 401},
                           {"url", "http://127.0.0.1:9/stream.mp3"}};
        // The default title is built from the station and the date here as well, so the portal
        // never gets an empty one from this input.
        QTest::newRow("empty title, large id") << 2 << "" << 1
                                               << QJsonObject{{"actionName", "recordBroadcast"},
                                                              {"channelId", "2000000"},
                                                              {"startTime", "20260505220000"},
                                                              {"endTime", "20260506013000"},
                                                              {"title", "Radio Zwei am 05.05.2026"},
                                                              {"genreId", 4},
                                                              {"url", ""}};
    }

    void cloudRequest()
    {
        QFETCH(int, station);
        QFETCH(QString, title);
        QFETCH(int, genre);
        QFETCH(QJsonObject, expected);
        // Both flags are needed for a plan to go to the portal; oneCloudFlagPlansLocally() covers
        // the case of just one.
        settingsBase::setUseCloud(true);
        settingsBase::setRecordToCloud(true);

        QPointer<ManuellAufnahme> d = open(station);
        // All rows use a span over midnight, so endTime falls on 6 May.
        fill(d, title, genre, "2200", "0130");
        d->saveButton()->click();
        QTRY_VERIFY(d.isNull());
        QCOMPARE(feedbacks(&host).size(), 1);
        QTRY_COMPARE(feedbacks(&host).first()->textLabel()->text(), QString("Aufnahme erfolgreich eingeplant"));

        const QJsonArray sent = requests("recordBroadcast");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().toObject().value("problems").toArray(), QJsonArray());
        // Compares the whole object that remains, so an extra field fails as surely as a missing
        // or wrong one.
        QCOMPARE(TestPortal::withoutEnvelope(json(sent.first())), expected);
        // A plan sent to the cloud leaves nothing in the local tables.
        QCOMPARE(rows("localRecordings"), 0);
        QCOMPARE(rows("localRecordingLogos"), 0);
    }

    void oneCloudFlagPlansLocally()
    {
        // Recording to the cloud is still off from init(), so using the cloud for other things
        // doesn't send the plan there.
        settingsBase::setUseCloud(true);
        QPointer<ManuellAufnahme> d = open(0);
        fill(d, "Nachtprogramm", 0, "2200", "2300");
        d->saveButton()->click();
        QCOMPARE(rows("localRecordings"), 1);
        QTRY_COMPARE(feedbacks(&host).size(), 1);
        QCOMPARE(requests("recordBroadcast").size(), 0);
    }

    void typing_data()
    {
        QTest::addColumn<int>("edit"); // 0 from hour, 1 from minute, 2 to hour, 3 to minute
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("texts"); // the four edits afterwards
        QTest::addColumn<int>("focus");         // the edit with the focus afterwards

        // The 2 is taken, but the 4 would make 24 and is dropped. With one digit in the edit the
        // focus stays where it is.
        QTest::newRow("hour 24 refused") << 0 << "24" << QStringList{"2", "", "", ""} << 0;
        // Letters vanish without disturbing the digits around them: only the 1 of "a1b" remains.
        QTest::newRow("hour letters refused") << 0 << "a1b" << QStringList{"1", "", "", ""} << 0;
        QTest::newRow("hour 23 moves on") << 0 << "23" << QStringList{"23", "", "", ""} << 1;
        // After "07" the focus moves to the minute, which takes "30" and passes the focus on to
        // the end hour, so a time can be typed in one go.
        QTest::newRow("four digits fill both") << 0 << "0730" << QStringList{"07", "30", "", ""} << 2;
        // A minute ends at 59: the 6 is taken, the 0 after it is not.
        QTest::newRow("minute 60 refused") << 1 << "60" << QStringList{"", "6", "", ""} << 1;
        QTest::newRow("minute 59 moves to the end") << 1 << "59" << QStringList{"", "59", "", ""} << 2;
        QTest::newRow("end hour moves to its minute") << 2 << "18" << QStringList{"", "", "18", ""} << 3;
        QTest::newRow("end hour 29 refused") << 2 << "29" << QStringList{"", "", "2", ""} << 2;
    }

    void typing()
    {
        QFETCH(int, edit);
        QFETCH(QString, keys);
        QFETCH(QStringList, texts);
        QFETCH(int, focus);

        QPointer<ManuellAufnahme> d = open(0);
        // The order gives the "edit" and "focus" columns their meaning.
        const QList<LineEdit*> edits{d->fromHour(), d->fromMinute(), d->toHour(), d->toMinute()};
        edits[edit]->setFocus();
        // The focus has to be there before typing, because the keys go to whichever widget holds
        // it.
        QTRY_VERIFY(edits[edit]->hasFocus());
        typeIntoFocus(keys);
        QStringList now;
        for (LineEdit* e : edits)
            now << e->text();
        QCOMPARE(now, texts);
        QTRY_VERIFY(edits[focus]->hasFocus());
    }

    void oneDigitBecomesTwo()
    {
        QPointer<ManuellAufnahme> d = open(0);
        d->fromHour()->setFocus();
        QTRY_VERIFY(d->fromHour()->hasFocus());
        // A single digit could still be followed by another, so the focus waits in the edit.
        typeIntoFocus("7");
        QVERIFY(d->fromHour()->hasFocus());
        // Leaving the edit is what turns "7" into "07".
        d->titleEdit()->setFocus();
        QTRY_COMPARE(d->fromHour()->text(), QString("07"));
        // Two digits and empty edits stay as they are.
        d->toHour()->setText("12");
        d->toHour()->setFocus();
        QTRY_VERIFY(d->toHour()->hasFocus()); // text set by code moved nothing
        d->titleEdit()->setFocus();
        QTRY_VERIFY(d->titleEdit()->hasFocus());
        QCOMPARE(d->toHour()->text(), QString("12"));
        // An edit left empty must not turn into "00", which would look like a time the user had
        // entered.
        QCOMPARE(d->fromMinute()->text(), QString());
    }

    void textByCodeMovesNothing()
    {
        QPointer<ManuellAufnahme> d = open(0);
        d->fromHour()->setFocus();
        QTRY_VERIFY(d->fromHour()->hasFocus());
        // Two typed digits would move the focus on, the same two set by code must not; otherwise
        // fill() would push the focus about.
        d->fromHour()->setText("12");
        QVERIFY(d->fromHour()->hasFocus());
    }

    void listReloadKeepsTheStation()
    {
        // From here on the dialog must live on its own copy of the station: clearing the model
        // makes the index it was opened with invalid.
        QPointer<ManuellAufnahme> d = open(0);
        // The list reloads under the open dialog with other stations.
        model.clear();
        model.appendRow(row({{kalvoroDataModel::IdRole, "555"}, {kalvoroDataModel::NameRole, "Andere Welle"}}));
        fill(d, "Nachtprogramm", 0, "2200", "2300");
        d->saveButton()->click();
        QCOMPARE(rows("localRecordings"), 1);
        const QStringList stored = localRow(TestSql::scalar("select id from localRecordings").toLongLong());
        QVERIFY(stored.contains("channelId='123'"));
        QVERIFY(stored.contains("channelName='Sender Eisvogel'"));
        QVERIFY(stored.contains("bild='http://127.0.0.1:9/eins.png'"));
        // The logo still gets stored although the station's model row is gone.
        QCOMPARE(TestSql::count("localRecordingLogos"), 1);
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("stored");
        QTest::newRow("Return") << int(Qt::Key_Return) << 1;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << 1;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << 0;
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, stored);
        // For Esc the cloud is switched on, for Return and Enter it is off. A plan wrongly made by
        // Esc would then go to the portal, where the count at the end catches it.
        settingsBase::setUseCloud(key == Qt::Key_Escape);
        settingsBase::setRecordToCloud(key == Qt::Key_Escape);
        QPointer<ManuellAufnahme> d = open(0);
        fill(d, "Nachtprogramm", 0, "2200", "2300");
        d->titleEdit()->setFocus();
        QTRY_VERIFY(d->titleEdit()->hasFocus());
        // The key goes to the title edit, as it would for a user who has just typed there, and
        // must still reach the dialog.
        QTest::keyClick(d->titleEdit(), Qt::Key(key));
        QTRY_VERIFY(d.isNull());
        QCOMPARE(rows("localRecordings"), stored);
        // Saving gives one feedback popup, and cancelling gives none, so the count equals that of
        // the stored rows.
        QCOMPARE(feedbacks(&host).size(), stored);
        QCOMPARE(requests("recordBroadcast").size(), 0);
    }

private:
    // Keys go where the focus is, as a user's typing does.
    static void typeIntoFocus(const QString& keys)
    {
        for (QChar c : keys) {
            // Asked again for each character, since the focus can jump in between: of "0730" the 3
            // already belongs to the minute edit.
            QWidget* target = QApplication::focusWidget();
            QVERIFY(target);
            QTest::keyClick(target, c.toLatin1());
        }
    }

    // The host is the parent, and the dialog deletes itself after closing, so callers keep the
    // result in a QPointer. The opening animation may still be running on return.
    ManuellAufnahme* open(int station)
    {
        auto* d = new ManuellAufnahme(model.index(station, 0), &host);
        d->show();
        return d;
    }

    // Enters everything by code, without a key or a change of focus. A negative genre empties the
    // box instead of choosing an entry, and "0130" is split into "01" and "30".
    static void fill(ManuellAufnahme* d, const QString& title, int genre, const QString& from, const QString& to)
    {
        d->titleEdit()->setText(title);
        if (genre < 0)
            d->genreBox()->clear();
        else
            d->genreBox()->setCurrentIndex(genre);
        d->fromHour()->setText(from.left(2));
        d->fromMinute()->setText(from.mid(2));
        d->toHour()->setText(to.left(2));
        d->toMinute()->setText(to.mid(2));
    }

    // Comes before the hooks, which keep its address: members are built in this order and
    // destroyed in reverse.
    PopupTestHost host;
    FakeContentHooks hooks{&host};
    // Filled anew by init(). The cases hand its indexes to the dialogs and must not expect these
    // to survive a reload.
    QStandardItemModel model;
};

HALVANA_TEST_MAIN_GUI(tst_manualRecording)
#include "tst_manualRecording.moc"
