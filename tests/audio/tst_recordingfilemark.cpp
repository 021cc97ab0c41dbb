// The list of files whose mark could not be set: the window and the recorder note into it at the
// same time, and every note is kept; a note that cannot be written is logged.
#include "audio/RecordingFileMark.h"
#include "base/PlayerDaemonBase.h"
#include "support/RecorderLog.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QtTest>

#include <cstdio>
#include <cstring>

namespace {
// The other process's part: "--note-failures <data home> <folder> <prefix> <count>".
const char* const kNoteMode = "--note-failures";

QString fileName(const QString& folder, const QString& prefix, int i)
{
    return QStringLiteral("%1/%2%3.mp3").arg(folder, prefix).arg(i, 3, 10, QLatin1Char('0'));
}

bool makeFiles(const QString& folder, const QString& prefix, int count)
{
    for (int i = 0; i < count; ++i) {
        QFile f(fileName(folder, prefix, i));
        if (!f.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

// Notes count failed marks, one per file; how many were noted.
int noteFailures(const QString& folder, const QString& prefix, int count)
{
    RecordingFileMark::setFailingForTests(true);
    int failed = 0;
    for (int i = 0; i < count; ++i)
        failed += RecordingFileMark::mark(fileName(folder, prefix, i), QString::number(i + 1))
                          == RecordingFileMark::Result::Failed
                      ? 1
                      : 0;
    RecordingFileMark::setFailingForTests(false);
    return failed;
}

QStringList listed()
{
    QFile f(RecordingFileMark::failedListPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The other process: says it is ready, waits for the word, then notes.
int noteInOtherProcess(int argc, char** argv)
{
    if (argc != 6)
        return 2;
    qputenv("XDG_DATA_HOME", argv[2]);
    QCoreApplication app(argc, argv);
    std::printf("ready\n");
    std::fflush(stdout);
    char word[16] = {};
    if (!std::fgets(word, sizeof word, stdin))
        return 3;
    const int count = QByteArray(argv[5]).toInt();
    return noteFailures(QFile::decodeName(argv[3]), QFile::decodeName(argv[4]), count) == count ? 0 : 4;
}
}

class tst_recordingfilemark : public QObject
{
    Q_OBJECT
    QString m_folder;

private slots:
    void init()
    {
        m_folder = TestEnv::home() + QStringLiteral("/Aufnahmen");
        QDir(m_folder).removeRecursively();
        QVERIFY(QDir().mkpath(m_folder));
        QFile::remove(RecordingFileMark::failedListPath());
        QFile::remove(PlayerDaemonBase::logFilePath());
    }

    // Two processes noting 200 failures each at once: all 400 are kept, and each file reads as
    // one whose mark failed (judged by its name and times), not as the user's.
    void notesOfTwoProcessesAtOnce()
    {
        const int each = 200;
        QVERIFY(makeFiles(m_folder, QStringLiteral("fenster"), each));
        QVERIFY(makeFiles(m_folder, QStringLiteral("recorder"), each));
        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kNoteMode), QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")), m_folder,
                     QStringLiteral("recorder"), QString::number(each)});
        QVERIFY(other.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(other.canReadLine(), 20000);
        QCOMPARE(other.readLine().trimmed(), QByteArray("ready"));
        other.write("go\n");
        QVERIFY(other.waitForBytesWritten());
        QCOMPARE(noteFailures(m_folder, QStringLiteral("fenster"), each), each);
        QVERIFY(other.waitForFinished(60000));
        QCOMPARE(other.exitStatus(), QProcess::NormalExit);
        QCOMPARE(other.exitCode(), 0);

        const QStringList notes = listed();
        QCOMPARE(QSet<QString>(notes.begin(), notes.end()).size(), 2 * each);
        QCOMPARE(notes.size(), 2 * each);
        for (const QString& prefix : {QStringLiteral("fenster"), QStringLiteral("recorder")})
            for (int i = 0; i < each; ++i)
                QVERIFY2(notes.contains(fileName(m_folder, prefix, i)), qPrintable(fileName(m_folder, prefix, i)));
    }

    // A note that cannot be written (a folder in the list's place) is logged with its file.
    void noteThatCannotBeWritten()
    {
        QVERIFY(makeFiles(m_folder, QStringLiteral("a"), 1));
        QVERIFY(QDir().mkpath(RecordingFileMark::failedListPath()));
        QCOMPARE(noteFailures(m_folder, QStringLiteral("a"), 1), 1);
        const QStringList logged = RecorderLog::logTexts().filter(QStringLiteral("nicht in"));
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.at(0).contains(fileName(m_folder, QStringLiteral("a"), 0)), qPrintable(logged.at(0)));
        QVERIFY(QDir(RecordingFileMark::failedListPath()).removeRecursively());
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], kNoteMode) == 0)
        return noteInOtherProcess(argc, argv);
    TestEnv::setUp();
    QCoreApplication app(argc, argv);
    tst_recordingfilemark tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, TestEnv::arguments(tc, argc, argv));
}

#include "tst_recordingfilemark.moc"
