// What the next start takes up from the waiting journal (halvana_waiting.jsonl): only what the
// program writes there. A line of anything else is logged with its reason and dropped, and the
// rest is replayed; a kept setting leaves the file only once the store has it.
#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "data/QueuedSetting.h"
#include "data/WaitingStoreWork.h"
#include "data/settingsBase.h"
#include "support/RecorderLog.h"
#include "support/StoreLock.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestSql.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using S = settingsBase;
using TestSql::count;

namespace {
// One line as the program writes it.
QByteArray entryLine(int seq, const QString& kind, const QJsonObject& data)
{
    return QJsonDocument(QJsonObject{{"w", "4242-0000beef"}, {"seq", seq}, {"k", kind}, {"d", data}})
               .toJson(QJsonDocument::Compact)
           + '\n';
}

QByteArray settingLine(int seq, const QString& key, const QString& value)
{
    return entryLine(seq, "setting", {{"key", key}, {"value", value}});
}

QByteArray cloudLine(int seq, const QString& recording, const QString& file)
{
    return entryLine(
        seq, "cloudCopy",
        {{"file", file},
         {"columns", QJsonObject{{"recording_id", recording}, {"status", "2"}, {"title", recording}, {"groupId", 0}}}});
}

void writeJournal(const QByteArray& bytes)
{
    QFile f(WaitingStoreWork::filePath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

qint64 journalSize()
{
    return QFileInfo(WaitingStoreWork::filePath()).size();
}

// Every row of the key in sys_val joined by "|"; null when there is none.
QString stored(const QString& key)
{
    QSqlQuery q;
    q.prepare("select value from sys_val where key=? order by rowid");
    q.addBindValue(key);
    q.exec();
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString();
    return rows.isEmpty() ? QString() : rows.join('|');
}

bool logged(const QString& text)
{
    for (const QString& line : RecorderLog::logTexts())
        if (line.contains(text))
            return true;
    return false;
}

void writeFile(const QString& path)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write("audio");
}
}

class tst_waitingstorework : public QObject
{
    Q_OBJECT

    QTemporaryDir home;
    QString recordings; // the recording folder
    QString elsewhere;  // a folder of the user's

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        recordings = home.filePath("Aufnahmen");
        elsewhere = home.filePath("Dokumente");
        QVERIFY(QDir().mkpath(recordings));
        QVERIFY(QDir().mkpath(elsewhere));
        writeFile(recordings + "/2024-05-01 - Gute Sendung.mp3");
        writeFile(elsewhere + "/2024-05-01 - Steuer.mp3");
        writeFile(recordings + "/notizen.txt");
        QVERIFY(QFile::link(elsewhere + "/2024-05-01 - Steuer.mp3", recordings + "/2024-05-02 - Verweis.mp3"));
        PlayerDaemonBase::setLogFilePath(home.filePath("daemon.log"));
    }

    void init()
    {
        TestDatabase::fresh();
        QVERIFY(S::setRecordingFolder(recordings));
        QFile::remove(PlayerDaemonBase::logFilePath());
    }

    void cleanupTestCase() { Database::destroyInstance(); }

    // Between two settings and a downloaded recording's row that the program wrote, one line that
    // it never writes: that one is logged with its reason and taken in nowhere, the others are
    // stored, and the file is left empty.
    void onlyWhatTheProgramWrote_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("unsetKey"); // a setting the line names, never stored

        const QString outside = elsewhere + "/2024-05-01 - Steuer.mp3";
        QTest::newRow("line over the bound")
            << settingLine(2, "in_proxyServer", QString(WaitingStoreWork::MaxLineBytes, 'x'))
            << QString("laenger als %1").arg(WaitingStoreWork::MaxLineBytes) << "in_proxyServer";
        QTest::newRow("key the queue never keeps")
            << settingLine(2, "fw_RecordToCloud", "1") << "Schluessel \"fw_RecordToCloud\" wartet nie"
            << "fw_RecordToCloud";
        QTest::newRow("password key") << settingLine(2, "fw_pass", "geheim") << "Schluessel \"fw_pass\" wartet nie"
                                      << "fw_pass";
        QTest::newRow("setting that is no text") << entryLine(2, "setting", {{"key", "volume"}, {"value", 99}})
                                                 << "Wert von \"volume\" ist kein Text" << QString();
        QTest::newRow("file outside the recording folders")
            << cloudLine(2, "fremd", outside) << "nicht im Aufnahmeordner" << QString();
        QTest::newRow("'..' out of the recording folder")
            << cloudLine(2, "fremd", recordings + "/../Dokumente/2024-05-01 - Steuer.mp3")
            << "kein sauberer absoluter Pfad" << QString();
        QTest::newRow("link in the recording folder to a file outside")
            << cloudLine(2, "fremd", recordings + "/2024-05-02 - Verweis.mp3") << "keine gewoehnliche Datei"
            << QString();
        QTest::newRow("a file in the recording folder no download names")
            << cloudLine(2, "fremd", recordings + "/notizen.txt") << "kein Name, den ein Download vergibt" << QString();
        QTest::newRow("unknown kind") << entryLine(2, "shellCommand", {{"run", "rm -rf ~"}})
                                      << "unbekannte Art \"shellCommand\"" << QString();
        QTest::newRow("no JSON object") << QByteArray("[1,2,3]\n") << "kein JSON-Objekt" << QString();
    }
    void onlyWhatTheProgramWrote()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, reason);
        QFETCH(QString, unsetKey);
        const QString good = recordings + "/2024-05-01 - Gute Sendung.mp3";
        writeJournal(settingLine(1, "volume", "33") + line + cloudLine(3, "gut", good)
                     + settingLine(4, "fw_user", "hoerer@example.org"));

        // The window's start.
        QueuedSetting::takeUpKept();
        Database::instance()->resumeCloudCopies();

        QTRY_COMPARE_WITH_TIMEOUT(count("localRecording_files"), 1, 10000);
        QCOMPARE(Database::instance()->getRecordingFilesFromCloudRecording("gut"), QStringList{good});
        QCOMPARE(count("localRecordings"), 1);
        QCOMPARE(stored("volume"), QString("33"));
        QCOMPARE(stored("fw_user"), QString("hoerer@example.org"));
        if (!unsetKey.isEmpty())
            QCOMPARE(stored(unsetKey), QString());
        QVERIFY2(logged(reason), qPrintable(RecorderLog::logTexts().join('\n')));
        // Nothing is left to take up again: the stored ones are struck, the dropped one is gone.
        QTRY_COMPARE_WITH_TIMEOUT(journalSize(), qint64(0), 5000);
        QVERIFY(QFile::exists(elsewhere + "/2024-05-01 - Steuer.mp3"));
    }

    // A kept setting taken up while the store is busy leaves the journal only once it is stored:
    // a death before that (the process killed with the write in its queue) keeps it for the start
    // after, and a store that cannot be written keeps it until it can.
    void keptSettingLeavesOnlyOnceStored_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("store locked, process killed") << true;
        QTest::newRow("store read-only, then writable") << false;
    }
    void keptSettingLeavesOnlyOnceStored()
    {
        QFETCH(bool, killed);
        writeJournal(settingLine(1, "volume", "41"));
        {
            StoreLock other;
            if (killed)
                QVERIFY(other.lock());
            else
                QVERIFY(StoreAccess::reopen(true));
            QueuedSetting::takeUpKept();
            QCOMPARE(S::getVolume(), 41);
            QCOMPARE(stored("volume"), QString());
            QCOMPARE(WaitingStoreWork::pending(WaitingStoreWork::Setting).size(), 1);
            if (killed) {
                // Gone with what waits in its memory; nothing more is written.
                Database::destroyInstance();
                QVERIFY(other.release());
                TestDatabase::reopen();
                QCOMPARE(stored("volume"), QString());
                QueuedSetting::takeUpKept();
            } else {
                QVERIFY(StoreAccess::reopen(false));
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(stored("volume"), QString("41"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(WaitingStoreWork::pending(WaitingStoreWork::Setting).isEmpty(), 5000);
        // Taken up once only.
        TestDatabase::reopen();
        QueuedSetting::takeUpKept();
        QCOMPARE(stored("volume"), QString("41"));
    }

    // A value the user sets while a kept one of the key still waits is the one stored, and the
    // kept one does not come back at the next start.
    void laterValueEndsTheKeptOne()
    {
        writeJournal(settingLine(1, "volume", "41"));
        {
            StoreLock other;
            QVERIFY(other.lock());
            QueuedSetting::takeUpKept();
            QVERIFY(!S::setVolume(57));
            QVERIFY(other.release());
        }
        QTRY_COMPARE_WITH_TIMEOUT(stored("volume"), QString("57"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(WaitingStoreWork::pending(WaitingStoreWork::Setting).isEmpty(), 5000);
        TestDatabase::reopen();
        QueuedSetting::takeUpKept();
        QCOMPARE(stored("volume"), QString("57"));
    }

    // The program never writes a line the next start would drop.
    void overlongEntryIsNotWritten()
    {
        QCOMPARE(WaitingStoreWork::append(
                     WaitingStoreWork::Setting,
                     {{"key", "in_proxyServer"}, {"value", QString(WaitingStoreWork::MaxLineBytes, 'x')}}),
                 QString());
        QCOMPARE(journalSize(), qint64(0));
        QVERIFY(!WaitingStoreWork::append(WaitingStoreWork::Setting, {{"key", "volume"}, {"value", "20"}}).isEmpty());
        QCOMPARE(WaitingStoreWork::pending(WaitingStoreWork::Setting).size(), 1);
    }
};

HALVANA_TEST_MAIN_CORE(tst_waitingstorework)
#include "tst_waitingstorework.moc"
