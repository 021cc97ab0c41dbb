/*
 * Records MP3 and AAC streams from a test server into temporary files and checks the results, the
 * MP3 byte for byte against the served fixture, the WAV through ffprobe. Each test opens a player
 * on a worker thread, starts it, waits in the event loop for recorded seconds or the end of the
 * stream, then detaches the writer before it stops and exits the player. The files are judged once
 * the player is destroyed but while the writer still lives, so they must be complete without the
 * help of its destructor.
 */
#include "support/TestMain.h"
#include "support/TestServer.h"

#include "audio/CAudioPlay.h"
#include "audio/MAC_FileWrite.h"
#include "platform/WavFileWriter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cmath>

// Recording a station served over HTTP by the test stream server, through the player core
// and its stream reader, as the recording front end does it.
namespace {

// A file that cannot be opened reads as empty, so callers have to check the size before they index
// into the bytes.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString probeValue(const QString& path, const QString& entry)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("a:0"),
             QStringLiteral("-show_entries"), QStringLiteral("stream=") + entry, QStringLiteral("-of"),
             QStringLiteral("default=nw=1:nk=1"), path});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Runs Open on a thread of its own, as the front end's opening thread does.
bool openOnThread(CAudioPlay& player, const QString& url)
{
    std::atomic<bool> result{false};
    QThread* t = QThread::create([&] { result = player.Open(url); });
    // The main thread keeps handling events while Open runs. The wait after it has no time limit:
    // the lambda holds references to result, player and url, so this function must not return, nor
    // the thread object be deleted, before the thread has finished.
    t->start();
    (void)QTest::qWaitFor([&] { return t->isFinished(); }, 30000);
    t->wait();
    delete t;
    return result;
}
}

class tst_recordingstream : public QObject
{
    Q_OBJECT
    TestServer server{QStringLiteral("stream_server.py")};
    QString url(const QString& path) const { return server.url(path).toString(QUrl::FullyEncoded); }

private slots:
    // A failure here makes Qt Test skip the test functions, so none of them runs without a server.
    void initTestCase() { QVERIFY2(server.start(), qPrintable(server.errorText())); }
    void mp3IsTheServedFrames_data();
    void mp3IsTheServedFrames();
    void aacStationWithMp3SettingGivesWav();
    void partSwitchWhilePlaying();
};

void tst_recordingstream::mp3IsTheServedFrames_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("wholeStream");
    // The writer attached before the opening takes the whole stream, to its end.
    QTest::newRow("whole 10 s stream, ICY metadata") << "loop=0&pace=burst&metaint=8192&title=Nachrichten" << true;
    QTest::newRow("whole 10 s stream, raw ICY reply") << "loop=0&pace=burst&metaint=1000&icy=1" << true;
    // Attached while the endless stream plays (at five times its speed), detached after 10 s.
    QTest::newRow("10 s of a live stream") << "pace=real&rate=80000&metaint=8192" << false;
}

void tst_recordingstream::mp3IsTheServedFrames()
{
    QFETCH(QString, query);
    QFETCH(bool, wholeStream);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("2024-03-01 - Sender.mp3"));
    const QByteArray served = readAll(TestEnv::fixture(QStringLiteral("stream_10s_128k.mp3")));
    // A missing fixture reads as empty and would leave nothing to compare the recording with.
    QVERIFY(!served.isEmpty());

    MAC_FileWrite writer(QFile::encodeName(file).constData(), 1, 128, 44000, false);
    QSignalSpy created(&writer, &cOutputDevice::FileCreated);
    QSignalSpy seconds(&writer, &cOutputDevice::FileSizeChanged);
    QSignalSpy errors(&writer, &cOutputDevice::Error);
    bool ended = false;
    {
        CAudioPlay player;
        player.Init();
        // With this object as context, a signal from another thread is queued to the main thread.
        // The plain bool therefore needs no lock, but it changes only while events are handled, as
        // qWaitFor does below.
        connect(&player, &CAudioPlay::endOfFile, this, [&ended] { ended = true; });
        if (wholeStream)
            player.SetOutputDevice(&writer);
        QVERIFY(openOnThread(player, url(QStringLiteral("/stream/stream_10s_128k.mp3?") + query)));
        QVERIFY(player.Start(0, 0));
        if (!wholeStream)
            player.SetOutputDevice(&writer);
        (void)QTest::qWaitFor([&] { return wholeStream ? bool(ended) : writer.recordedSeconds() >= 10; }, 30000);
        // The wait's result is dropped so that a timeout still goes through the whole teardown;
        // the checks after the block report it.
        player.RemoveOutputDevice(&writer);
        player.Stop();
        player.Exit();
    }
    QCOMPARE(errors.count(), 0);
    QCOMPARE(created.count(), 1);
    QCOMPARE(created.at(0).at(0).toString(), file);

    const QByteArray got = readAll(file);
    QVERIFY(got.size() > 100000);
    if (wholeStream) {
        QVERIFY(ended);
        // All of it, save a last frame held back for want of a successor.
        QVERIFY(served.startsWith(got));
        // For 160000 served bytes, at least 158559 must have arrived.
        QVERIFY(got.size() >= served.size() - 1441);
    } else {
        // A run of the looping stream: starts on a frame and continues byte for byte.
        const QByteArray cycle = served + served + served + served;
        // The first 4096 bytes only locate the recording in the loop; the comparison after it
        // covers the rest.
        const int at = cycle.indexOf(got.left(4096));
        QVERIFY(at >= 0);
        QVERIFY(cycle.mid(at).startsWith(got));
        QCOMPARE(uchar(got.at(0)), uchar(0xFF));
        // An MPEG audio frame begins with eleven set bits: 0xFF, then the top three of the next
        // byte, as in 0xFB & 0xE0 = 0xE0. The casts matter where char is signed.
        QVERIFY((uchar(got.at(1)) & 0xE0) == 0xE0);
        // 10 s and a little: the reading went on while the test looked (generous for a busy machine).
        QVERIFY2(got.size() >= 160000 && got.size() < 480000, qPrintable(QString::number(got.size())));
    }
    // ICY metadata carries the title under this key, so finding it would mean that a metadata
    // block was written as audio.
    QVERIFY(!got.contains("StreamTitle"));
    QVERIFY(!got.startsWith("ID3"));
    // One signal for each second reported: a last value of 10 needs ten signals, so a single
    // skipped or repeated second shows.
    QCOMPARE(seconds.count(), int(writer.lastReportedSeconds));
    // The seconds counted are those of the audio in the file.
    const double probed = probeValue(file, QStringLiteral("duration")).toDouble();
    QVERIFY2(probed > 9.5 && probed < 30.5, qPrintable(QString::number(probed)));
    QVERIFY2(std::fabs(probed - double(writer.recordedSeconds())) < 1.1,
             qPrintable(QStringLiteral("%1 / %2").arg(probed).arg(writer.recordedSeconds())));
}

void tst_recordingstream::aacStationWithMp3SettingGivesWav()
{
    QTemporaryDir dir;
    const QString asked = dir.filePath(QStringLiteral("Sender.mp3"));
    // Occupies the WAV name that would follow from Sender.mp3, so the recording has to move on to
    // Sender_01.wav and leave this file as it is.
    const QString earlier = dir.filePath(QStringLiteral("Sender.wav"));
    {
        QFile f(earlier);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("an earlier recording");
    }
    MAC_FileWrite writer(QFile::encodeName(asked).constData(), 1, 128, 44000, false);
    QSignalSpy created(&writer, &cOutputDevice::FileCreated);
    QSignalSpy errors(&writer, &cOutputDevice::Error);
    bool ended = false;
    {
        CAudioPlay player;
        player.Init();
        connect(&player, &CAudioPlay::endOfFile, this, [&ended] { ended = true; });
        QVERIFY(openOnThread(player, url(QStringLiteral("/stream/stream_10s.aac?loop=0&pace=burst"))));
        QVERIFY(player.Start(0, 0));
        // Attached only after Start, so the beginning of the stream may be missing; the duration
        // check allows for that from 8 s up.
        player.SetOutputDevice(&writer);
        (void)QTest::qWaitFor([&] { return ended; }, 30000);
        player.RemoveOutputDevice(&writer);
        player.Stop();
        player.Exit();
    }
    QVERIFY(ended);
    QCOMPARE(errors.count(), 0);
    const QString expected = dir.filePath(QStringLiteral("Sender_01.wav"));
    QCOMPARE(created.count(), 1);
    QCOMPARE(created.at(0).at(0).toString(), expected);
    QCOMPARE(readAll(earlier), QByteArray("an earlier recording"));
    // The switch to WAV must not leave a file under the MP3 name either.
    QVERIFY(!QFileInfo::exists(asked));
    QCOMPARE(probeValue(expected, QStringLiteral("codec_name")), QStringLiteral("pcm_f32le"));
    const double probed = probeValue(expected, QStringLiteral("duration")).toDouble();
    QVERIFY2(probed > 8.0 && probed < 10.5, qPrintable(QString::number(probed)));
}

// setFileName from the main thread while the player thread writes: the next buffer goes to
// the new file, and no frame is lost or doubled at the cut.
void tst_recordingstream::partSwitchWhilePlaying()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("Teil.mp3"));
    const QString second = dir.filePath(QStringLiteral("Teil_01.mp3"));
    const QByteArray served = readAll(TestEnv::fixture(QStringLiteral("stream_10s_128k.mp3")));
    QStringList events; // outlives the writer, whose destructor reports too
    QMutex eventsMutex;
    MAC_FileWrite writer(QFile::encodeName(first).constData(), 1, 128, 44000, false);
    auto note = [&](const QString& e) {
        QMutexLocker lock(&eventsMutex);
        events << e;
    };
    // A direct connection runs the lambda in the emitting thread at once, hence the mutex in note.
    // A queued one would wait for the event loop, and the last event could be missing when the
    // list is compared.
    connect(
        &writer, &cOutputDevice::FileCreated, this, [&](QString f) { note(QStringLiteral("created ") + f); },
        Qt::DirectConnection);
    connect(
        &writer, &cOutputDevice::RecordingFinished, this, [&] { note(QStringLiteral("finished")); },
        Qt::DirectConnection);
    QSignalSpy errors(&writer, &cOutputDevice::Error);
    {
        CAudioPlay player;
        player.Init();
        QVERIFY(openOnThread(player, url(QStringLiteral("/stream/stream_10s_128k.mp3?pace=real&rate=80000"))));
        QVERIFY(player.Start(0, 0));
        player.SetOutputDevice(&writer);
        QVERIFY(QTest::qWaitFor([&] { return writer.recordedSeconds() >= 3; }, 30000));
        writer.setFileName(second);
        // The seconds alone could be met at once by the first part's three or more, so the name
        // must have changed as well.
        QVERIFY(QTest::qWaitFor([&] { return writer.fileName() == second && writer.recordedSeconds() >= 2; }, 30000));
        player.RemoveOutputDevice(&writer);
        player.Stop();
        player.Exit();
    }
    QCOMPARE(errors.count(), 0);
    QMutexLocker lock(&eventsMutex);
    // The last "finished" has to come from the teardown above, since the writer is still alive
    // here.
    QCOMPARE(events, (QStringList{QStringLiteral("created ") + first, QStringLiteral("finished"),
                                  QStringLiteral("created ") + second, QStringLiteral("finished")}));
    lock.unlock();
    const QByteArray a = readAll(first);
    const QByteArray b = readAll(second);
    // At 16000 bytes a second, the 3 s and 2 s waited for make at least 48000 and 32000 bytes.
    QVERIFY2(a.size() >= 3 * 16000 && b.size() >= 2 * 16000,
             qPrintable(QStringLiteral("parts of %1 and %2 bytes").arg(a.size()).arg(b.size())));
    // Joined, the parts must match one unbroken run of the stream; a frame lost or doubled at the
    // cut would shift everything after it.
    const QByteArray both = a + b;
    const QByteArray cycle = served + served + served + served + served + served;
    const int at = cycle.indexOf(both.left(4096));
    QVERIFY(at >= 0);
    QVERIFY(cycle.mid(at).startsWith(both));
    // The new file starts on a frame.
    QCOMPARE(uchar(b.at(0)), uchar(0xFF));
    QVERIFY((uchar(b.at(1)) & 0xE0) == 0xE0);
}

HALVANA_TEST_MAIN_CORE(tst_recordingstream)

#include "tst_recordingstream.moc"
