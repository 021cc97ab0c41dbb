// Under an English system (LANG=C.UTF-8, and C as the default locale) every date the window shows
// names its day and month in German, as the rest of the window speaks.
#include "ViewTestUtil.h"
#include "audio/audioPlayer.h"
#include "base/GermanDate.h"
#include "dialogs/ManuellAufnahme.h"
#include "support/TestMain.h"
#include "views/localRecordingItem.h"
#include "views/localrecordingSeqDelegate.h"
#include "views/masterDetails.h"
#include "views/podcastFolgeItem.h"

#include <QComboBox>
#include <QLocale>
#include <QPointer>

using R = kalvoroDataModel;

// One table covers the places that show a date: a case names its place, and the test fetches the
// text from there and compares it with the German wording.
class tst_germanDates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The test bed must really be an English system, or the table below proves nothing.
        QCOMPARE(QLocale::system().dayName(7), QString("Sunday"));
        // The line above asks the system's locale, this one the program's default. They are set
        // separately in main, and either could let German names in.
        QCOMPARE(QLocale().monthName(12), QString("December"));
        TestDatabase::fresh();
    }

    // Places that don't show a duration have 0 in seconds.
    void placesThatShowADate_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("shown");

        const QDateTime sunday(QDate(2026, 12, 13), QTime(20, 0));
        const QDateTime monday(QDate(2026, 3, 2), QTime(8, 5));
        const QDateTime newYear(QDate(2026, 1, 1), QTime(23, 30));
        QTest::newRow("broadcast pane, Sunday")
            << "pane" << sunday << 3600 << "Sonntag, 13.12.2026 | 20:00 - 21:00 Uhr | Kanal Nordwind";
        QTest::newRow("broadcast pane, Monday")
            << "pane" << monday << 1800 << "Montag, 02.03.2026 | 08:05 - 08:35 Uhr | Kanal Nordwind";
        QTest::newRow("recording pane, Sunday")
            << "recording" << sunday << 3600 << "Sonntag, 13.12.2026 | 20:00 - 21:00 Uhr";
        // 23:30 plus 3600 seconds is 00:30 on the next day, yet the date stays that of the start.
        QTest::newRow("recording pane, over midnight")
            << "recording" << newYear << 3600 << "Donnerstag, 01.01.2026 | 23:30 - 00:30 Uhr";
        // The title takes a file index counted from 0, so index 0 of 2 reads "Datei 1/2".
        QTest::newRow("bar, a file of a recording") << "bar" << sunday << 0 << "Sonntag, 13.12.2026 (Datei 1/2)";
        QTest::newRow("bar, Saturday") << "bar" << QDateTime(QDate(2026, 5, 9), QTime(6, 0)) << 0
                                       << "Samstag, 09.05.2026 (Datei 1/2)";
        QTest::newRow("episode row") << "episode" << sunday << 0 << "13.12.2026 | Folge 3";
        QTest::newRow("row of a recording series") << "series" << monday << 0 << "02.03. | 08:05 Uhr";
        // The dialog is built without a recording and lists its months regardless of a date, hence
        // the empty start.
        QTest::newRow("recording dialog's months")
            << "months" << QDateTime() << 0
            << "Januar Februar März April Mai Juni Juli August September Oktober November Dezember";
        QTest::newRow("helper, day and month") << "helper" << sunday << 0 << "Sonntag, 13. Dezember 2026";
    }

    void placesThatShowADate()
    {
        QFETCH(QString, place);
        QFETCH(QDateTime, start);
        QFETCH(int, seconds);
        QFETCH(QString, shown);

        // One model row carries the roles for every place, so each branch below reads what it
        // needs from the same index.
        RoleRows rows({ViewTest::row({{R::StartTimeRole, start},
                                      {R::DurationRole, seconds},
                                      {R::StationNameRole, QString("Kanal Nordwind")},
                                      {R::RecordingStatusRole, 0},
                                      {R::EpisodeTitleRole, QString("Folge 3")},
                                      {R::EpisodeDateRole, start}})});
        const QModelIndex index = rows.index(0, 0);

        QString text;
        if (place == "pane") {
            text = masterDetails::dateLine(index);
        } else if (place == "recording") {
            text = localRecordingItem::infoText(index);
            // infoText goes on with duration and status after the date, so the start of the line
            // is checked here. The text is then replaced by the expected one so that the common
            // comparison below holds for this place too.
            QVERIFY2(text.startsWith(shown + " | "), qPrintable(text));
            text = shown;
        } else if (place == "bar") {
            text = audioPlayer::localRecordingTitle(index, 0, 2);
        } else if (place == "episode") {
            text = podcastFolgeItem::titleText(index);
        } else if (place == "series") {
            text = localrecordingSeqDelegate::rightText(index);
        } else if (place == "months") {
            QWidget host;
            host.resize(900, 700);
            // The pointer turns null if the dialog gets deleted elsewhere, and deleting null
            // further down does nothing. Otherwise the dialog goes before its host does.
            QPointer<ManuellAufnahme> dialog = new ManuellAufnahme(QModelIndex(), &host);
            QStringList months;
            for (int i = 0; i < dialog->monthBox()->count(); ++i)
                months << dialog->monthBox()->itemText(i);
            text = months.join(' ');
            delete dialog.data();
        } else if (place == "helper") {
            text = GermanDate::format(start, "dddd, d. MMMM yyyy");
        }
        QCOMPARE(text, shown);
        // Nothing English slipped in.
        const QStringList english{"Sunday", "Monday", "Saturday", "Thursday", "December", "March", "May"};
        // The list leaves out names spelled alike in both languages, such as April or August,
        // which would match correct German text.
        for (const QString& word : english)
            QVERIFY2(!text.contains(word), qPrintable(text));
    }
};

int main(int argc, char** argv)
{
    // An English system, set before anything asks for the system's locale (Qt reads it once).
    qputenv("LANG", "C.UTF-8");
    // LC_ALL overrides the other LC_ variables and LANG, so a German setting of the calling shell
    // can't get through.
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LC_TIME");
    qunsetenv("LANGUAGE");
    // Sets what a plain QLocale() returns; QLocale::system() still follows the environment set
    // above. It comes before the application and its widgets exist, so none of them picks up
    // another default.
    QLocale::setDefault(QLocale::c());
    TestEnv::setUp();
    TestEnv::setLogicalDpi(TestEnv::kStandardDpi);
    QApplication app(argc, argv);
    TestMain::useProgramFonts();
    tst_germanDates tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return FontCheck::exitCode(QTest::qExec(&tc, TestEnv::arguments(tc, argc, argv)));
}
#include "tst_germanDates.moc"
