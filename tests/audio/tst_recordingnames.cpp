// The recording front end's tables and the base name of a recording file.
#include "support/TestMain.h"

#include "FrontEndFixture.h"

#include "BareStreamer.h"

#include "audio/LeftRecordingFiles.h"
#include "audio/MAC_FileWrite.h"
#include "audio/RecordingFileMark.h"
#include "data/CanonicalName.h"
#include "data/StoreWriteQueue.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace FrontEnd;

namespace {
// The index of a local recording row, as the front end gets it.
QModelIndex recordingRow(const QString& id)
{
    QModelIndex index;
    QObject ctx;
    QObject::connect(Database::instance(), &Database::localrecordingsDetailResp, &ctx,
                     [&](QModelIndex i) { index = i; });
    Database::getLocalrecordingsDetails(id);
    return index;
}

// Starts the front end's writer for a row, as at the start of its recording; the writer, or null.
MAC_FileWrite* startWriter(audioPlayer& ap, const QString& id)
{
    ap.recordingIndex = recordingRow(id);
    if (!ap.recordingIndex.isValid() || !ap.startRecording(audioPlayer::recordingBaseName(ap.recordingIndex), 0))
        return nullptr;
    return qobject_cast<MAC_FileWrite*>(ap.writer);
}

// Lets a writer make its file, as at the first buffer of a stream; the file made ("" when none).
QString makeFile(MAC_FileWrite* w, MAC_Streamer* source)
{
    return w && w->OpenFile(source) ? w->fileName() : QString();
}

// Forgets the file rows of a recording, as when its recorder went away while the store was locked
// and no journal could keep them.
bool loseFileRows(const QString& id)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("delete from localRecording_files where localRecordingId = ?"));
    q.addBindValue(id.toLongLong());
    return q.exec();
}

// Gives a writer's file seconds of sound (beyond its head), its last write at written.
bool addSound(const QString& file, int seconds, const QDateTime& written)
{
    QFile f(file);
    if (!f.open(QIODevice::Append))
        return false;
    f.write(QByteArray(seconds * 44100 * 8, '\0'));
    return f.flush() && f.setFileTime(written, QFileDevice::FileModificationTime);
}
}

class tst_recordingnames : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        freshStore(dir->path(), QStringLiteral("MP3"));
    }

    void cleanup()
    {
        settle(50);
        Database::destroyInstance();
    }

    void baseName_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("part");
        QTest::addColumn<int>("parts");
        QTest::addColumn<QString>("raw");
        QTest::newRow("date first, channel for a missing title") << 0 << "" << 0 << 0 << "2016-05-14 - Sender Eisvogel";
        QTest::newRow("title first") << 1 << "" << 0 << 0 << "Sender Eisvogel - 2016-05-14";
        QTest::newRow("title") << 0 << "Abendjazz" << 0 << 0 << "2016-05-14 - Abendjazz";
        QTest::newRow("part 2 of 3") << 0 << "Abendjazz" << 2 << 3 << "2016-05-14 - Abendjazz Teil 2 von 3";
        QTest::newRow("one part: no suffix") << 0 << "Abendjazz" << 1 << 1 << "2016-05-14 - Abendjazz";
        // The whole name, suffix included, is made safe.
        QTest::newRow("unsafe title") << 1 << "Talk: Gäste/Gastgeber" << 1 << 2
                                      << "Talk: Gäste/Gastgeber - 2016-05-14 Teil 1 von 2";
    }

    void baseName()
    {
        QFETCH(int, format);
        QFETCH(QString, title);
        QFETCH(int, part);
        QFETCH(int, parts);
        QFETCH(QString, raw);
        settingsBase::setRecordingFileNameFormat(format);
        const QDateTime start(QDate(2016, 5, 14), QTime(10, 0));
        const QString id = addRecording("5", "Sender Eisvogel", title, start, start.addSecs(3600), 0, part, parts);
        QModelIndex index;
        QObject ctx;
        connect(Database::instance(), &Database::localrecordingsDetailResp, &ctx, [&](QModelIndex i) { index = i; });
        Database::getLocalrecordingsDetails(id);
        QVERIFY(index.isValid());
        const QString name = audioPlayer::recordingBaseName(index);
        QCOMPARE(name, CanonicalName::make(raw));
        QVERIFY(!name.contains('/') && !name.contains(':'));
    }

    // Two recordings of the same name taken over at once both ask for the same free name: each
    // name the writers make is one of the free-name rule, and the adoption of files left without
    // rows finds each under its own row. Also when an MP3 recording turns to WAV.
    void sameTitleTakeOversMakeNamesTheFinderFinds_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("WAV") << "WAV";
        QTest::newRow("MP3 turned WAV (no MP3 stream)") << "MP3";
    }
    void sameTitleTakeOversMakeNamesTheFinderFinds()
    {
        QFETCH(QString, format);
        freshStore(dir->path(), format);
        const QDateTime start = QDateTime::currentDateTime().addSecs(-60);
        const QDateTime end = start.addSecs(600);
        const QString first = addRecording("5", "Sender Eisvogel", "Nachrichten", start, end, 1);
        const QString second = addRecording("5", "Sender Eisvogel", "Nachrichten", start, end, 1);
        const QString base = audioPlayer::recordingBaseName(recordingRow(first));
        // An earlier recording of the day holds the plain name: both ask for "_01".
        const QString ext = format == QLatin1String("WAV") ? QStringLiteral(".wav") : QStringLiteral(".mp3");
        const QString row = dir->path() + QLatin1Char('/') + base + ext;
        {
            QFile earlier(row);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("an earlier recording");
        }

        BareStreamer source(nullptr);
        audioPlayer a;
        audioPlayer b;
        // Both started before either has made its file.
        MAC_FileWrite* writerA = startWriter(a, first);
        MAC_FileWrite* writerB = startWriter(b, second);
        const QString fileA = makeFile(writerA, &source);
        const QString fileB = makeFile(writerB, &source);
        QVERIFY(!fileA.isEmpty() && !fileB.isEmpty());
        QVERIFY(fileA != fileB);
        QCOMPARE(readAll(row), QByteArray("an earlier recording"));
        // Names of the free-name rule: the base, or one suffix "_NN" on it.
        const QRegularExpression rule(QStringLiteral("^%1_(0[1-9]|[1-9][0-9]+)\\.(mp3|wav)$")
                                          .arg(QRegularExpression::escape(dir->path() + QLatin1Char('/') + base)));
        for (const QString& file : {fileA, fileB}) {
            QVERIFY2(rule.match(file).hasMatch(), qPrintable(file));
            QVERIFY(addSound(file, 2, QDateTime::currentDateTime()));
        }
        // Their rows never reached the store: the adoption finds each file as its own row's.
        QTRY_COMPARE(StoreWriteQueue::instance()->pending(), 0);
        QVERIFY(loseFileRows(first) && loseFileRows(second));
        QCOMPARE(LeftRecordingFiles::find(first, base, {dir->path()}, start, end), QStringList{fileA});
        QCOMPARE(LeftRecordingFiles::find(second, base, {dir->path()}, start, end), QStringList{fileB});
    }

    // A mark the writer cannot set on a folder that keeps marks is logged once, and its file is
    // judged as in a folder that keeps none: by its name and times. The user's own file of the
    // writer's name, unmarked, stays the user's either way.
    void markThatCannotBeSet_data()
    {
        QTest::addColumn<bool>("failing");
        QTest::newRow("mark set") << false;
        QTest::newRow("mark cannot be set") << true;
    }
    void markThatCannotBeSet()
    {
        QFETCH(bool, failing);
        freshStore(dir->path(), QStringLiteral("WAV"));
        const QDateTime start = QDateTime::currentDateTime().addSecs(-60);
        const QDateTime end = start.addSecs(600);
        const QString id = addRecording("5", "Sender Eisvogel", "Nachrichten", start, end, 1);
        const QString base = audioPlayer::recordingBaseName(recordingRow(id));
        // The folder keeps marks.
        const QString probe = dir->path() + QStringLiteral("/probe");
        {
            QFile f(probe);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        if (!RecordingFileMark::set(probe, id))
            QSKIP("the test folder keeps no marks");

        BareStreamer source(nullptr);
        audioPlayer ap;
        RecordingFileMark::setFailingForTests(failing);
        const QString file = makeFile(startWriter(ap, id), &source);
        RecordingFileMark::setFailingForTests(false);
        QCOMPARE(file, dir->path() + QLatin1Char('/') + base + QStringLiteral(".wav"));
        // Its first sound ten seconds after the start.
        QVERIFY(addSound(file, 5, start.addSecs(15)));
        const QString users = dir->path() + QLatin1Char('/') + base + QStringLiteral("_01.wav");
        {
            QFile f(users);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(58, 'R'));
        }
        QVERIFY(addSound(users, 5, start.addSecs(25)));

        QTRY_COMPARE(StoreWriteQueue::instance()->pending(), 0);
        QVERIFY(loseFileRows(id));
        const QStringList logged = logTexts().filter(QStringLiteral("nicht markiert"));
        QCOMPARE(logged.size(), failing ? 1 : 0);
        if (failing)
            QVERIFY(logged.at(0).contains(file) && logged.at(0).contains(id));
        QCOMPARE(RecordingFileMark::read(file, nullptr),
                 failing ? RecordingFileMark::State::Unsupported : RecordingFileMark::State::Marked);
        QCOMPARE(LeftRecordingFiles::find(id, base, {dir->path()}, start, end), QStringList{file});
    }

    void qualityTable_data()
    {
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("kbps");
        QTest::addColumn<int>("hz");
        QTest::addColumn<bool>("vbr");
        QTest::newRow("0 is out of the table") << 0 << 256 << 48000 << false;
        QTest::newRow("1") << 1 << 256 << 48000 << true;
        QTest::newRow("2: 196, not 192") << 2 << 196 << 44000 << false;
        QTest::newRow("5") << 5 << 128 << 44000 << true;
        QTest::newRow("8") << 8 << 64 << 16000 << false;
        QTest::newRow("9") << 9 << 64 << 16000 << true;
        QTest::newRow("10 is out of the table") << 10 << 256 << 48000 << false;
    }

    void qualityTable()
    {
        QFETCH(int, quality);
        QFETCH(int, kbps);
        QFETCH(int, hz);
        QFETCH(bool, vbr);
        const audioPlayer::Quality q = audioPlayer::recordingQualityTable(quality);
        QCOMPARE(q.kbps, kbps);
        QCOMPARE(q.hz, hz);
        QCOMPARE(q.vbr, vbr);
    }

    // Part lengths; a setting outside the table keeps the previous recording's length.
    void partLengths()
    {
        const QList<int> expected = {0, 300, 600, 900, 1800, 3600, 5400};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(audioPlayer::recordingAutoCutTable(i), expected.at(i));
        QCOMPARE(audioPlayer::recordingAutoCutTable(7), -1);
        QCOMPARE(audioPlayer::recordingAutoCutTable(-1), -1);

        audioPlayer ap;
        settingsBase::setRecordingAutoCut(2);
        QVERIFY(ap.startRecording("erste", 0));
        QCOMPARE(ap.autoCutSeconds, 600);
        settingsBase::setRecordingAutoCut(9);
        QVERIFY(ap.startRecording("zweite", 0));
        QCOMPARE(ap.autoCutSeconds, 600);
        settingsBase::setRecordingAutoCut(0);
        QVERIFY(ap.startRecording("dritte", 0));
        QCOMPARE(ap.autoCutSeconds, 0);
        // Nothing played, so nothing was written.
        QCOMPARE(QDir(dir->path()).entryList({"*.mp3"}, QDir::Files), QStringList());
    }
};

HALVANA_TEST_MAIN_CORE(tst_recordingnames)
#include "tst_recordingnames.moc"
