/*
 * Checks how a recording's numeric status code maps to its German text and to the done and active
 * sets, and how these sets appear as SQL lists. A table of codes drives one check per row, which
 * compares the text, the done flag and the membership in both lists. A second check pins the lists
 * word for word, so a changed order shows up there and not in the table run.
 */
#include "data/Database.h"
#include "data/RecordingStatus.h"
#include "support/TestMain.h"

#include <QtTest>

class tst_recordingstatus : public QObject
{
    Q_OBJECT
private slots:
    void codes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("done");
        QTest::addColumn<bool>("active");
        // Names each row after its code, so a failure points at the code. The texts contain
        // umlauts, hence the decoding from UTF-8.
        auto row = [](int code, const char* text, bool done, bool active) {
            QTest::newRow(qPrintable(QString::number(code))) << code << QString::fromUtf8(text) << done << active;
        };
        row(0, "Die Sendung wird aufgenommen", false, true);
        row(1, "Aufnahme läuft", false, true);
        row(2, "Aufnahme abgeschlossen", true, false);
        row(3,
            "Die Aufnahme ist beendet. Aufgrund des nicht ausreichenden Speicherplatzes wurde die Aufnahme "
            "vorzeitig beendet.",
            true, false);
        row(4, "Aufnahme abgeschlossen", true, false);
        row(5,
            "Die Aufnahme ist eingeplant. Aufgrund des nicht ausreichenden Speicherplatzes wird die Aufnahme "
            "vorzeitig beendet werden. Bitte sorgen Sie rechtzeitig für ausreichend Platz.",
            false, true);
        row(6, "Die Aufnahme befindet sich in der Nachbearbeitung und steht ihnen in Kürze zur Verfügung.", false,
            true);
        // Code 9 has an empty text, unlike the unlisted codes at the end of the table, but it too
        // is in neither set.
        row(9, "", false, false);
        row(-2, "Die Aufnahme konnte nicht durchgeführt werden. Stream war nicht erreichbar", true, false);
        row(-3, "Die Aufnahme konnte nicht korrekt durchgeführt werden. Verbindung zum Sender verloren.", true, false);
        row(-4, "Die Aufnahme konnte nicht durchgeführt werden. Aufnahmezeit bereits erreicht.", true, false);
        row(-5, "Die Aufnahme konnte nicht durchgeführt werden. Kein Stream verfügbar.", true, false);
        row(-6, "Die Aufnahme konnte nicht durchgeführt werden. Ihre Aufnahmekapazität war erschöpft.", true, false);
        // The sign does not decide the set: -7 is negative and still active, because the recording
        // is yet to run.
        row(-7,
            "Die Sendung ist zur Aufnahme eingeplant. Aktuell gibt es eine Überschneidung mit einer anderen "
            "Aufnahme, daher wird diese Aufnahme nicht vollständig ausgeführt werden.",
            false, true);
        row(-8, "Die Aufnahme konnte nicht durchgeführt werden. Überlappung mit einer anderen Aufnahme.", true, false);
        row(-50, "Die Aufnahme konnte nicht durchgeführt werden. Ein unbekannter Fehler ist aufgetreten.", true, false);
        // Neighbours of listed codes get the fallback text and belong to neither set, so neither
        // SQL list contains them.
        row(7, "Status unbekannt", false, false);
        row(-1, "Status unbekannt", false, false);
        row(10, "Status unbekannt", false, false);
        row(-10, "Status unbekannt", false, false);
    }

    void codes()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(bool, done);
        QFETCH(bool, active);
        QCOMPARE(Database::getRecordingStatusText(code), text);
        QCOMPARE(Database::isRecordingDone(code), done);
        // The SQL lists hold exactly the codes of their set.
        const auto inList = [code](const QString& list) {
            // Strips the brackets and compares whole entries, so "5" is not found in "-5" or
            // "-50": "(6,5,-7,1,0)" gives 6, 5, -7, 1 and 0.
            return list.mid(1, list.size() - 2).split(',').contains(QString::number(code));
        };
        QCOMPARE(inList(Database::getRecordingDoneStatusString()), done);
        QCOMPARE(inList(Database::getRecordingActiveStatusString()), active);
    }

    void sqlLists()
    {
        QCOMPARE(Database::getRecordingDoneStatusString(), QStringLiteral("(4,2,3,-2,-3,-4,-5,-6,-8,-50)"));
        QCOMPARE(Database::getRecordingActiveStatusString(), QStringLiteral("(6,5,-7,1,0)"));
        QCOMPARE(RecordingStatus::doneSqlList(), Database::getRecordingDoneStatusString());
    }
};

HALVANA_TEST_MAIN_CORE(tst_recordingstatus)
#include "tst_recordingstatus.moc"
