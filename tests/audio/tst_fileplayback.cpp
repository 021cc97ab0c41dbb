#include "audio/CAudioPlay.h"
#include "audio/MAC_FileRead.h"
#include "audio/cWavOutput.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSignalSpy>
#include <memory>

namespace {
// One playback of a local file through its own sound output, with what it reported and when.
struct Playback
{
    std::unique_ptr<cWavOutput> output; // outlives the player, as its owner must see to
    std::unique_ptr<CAudioPlay> player;
    QElapsedTimer clock;
    QMutex endMutex;
    QList<qint64> endTimes;
    QList<int> positions;
    int lastDuration = -1;
    QByteArray path;

    explicit Playback(const QString& file, cWavOutput* shared = nullptr)
        : path(QFile::encodeName(file))
    {
        player = std::make_unique<CAudioPlay>();
        player->Init();
        // Timed on the player's own thread: the moment it ends, not when the busy main loop gets to it.
        QObject::connect(
            player.get(), &CAudioPlay::endOfFile, player.get(),
            [this] {
                QMutexLocker lock(&endMutex);
                endTimes << clock.elapsed();
            },
            Qt::DirectConnection);
        QObject::connect(player.get(), &CAudioPlay::timeChanged, player.get(), [this](int pos, int dur) {
            positions << pos;
            lastDuration = dur;
        });
        if (!shared)
            output = std::make_unique<cWavOutput>();
        sharedOutput = shared;
    }
    cWavOutput* out() { return sharedOutput ? sharedOutput : output.get(); }
    bool open() { return player->PlayFile(path.data()); }
    bool start(int seconds = 0)
    {
        player->SetOutputDevice(out());
        positions.clear(); // the opening announced the duration with position 0
        clock.start();
        return player->Start(seconds, 0);
    }
    cWavOutput* sharedOutput = nullptr;
};

// An end comes when the sound has been played: not before the file's duration (less a little
// for the null output's pieces), and not long after it, which only a stalled queue would do. A busy
// machine delays an end (the null output restarts its clock after an underrun, as a device does),
// so the late side is wide.
bool endsAtDuration(qint64 endMs, double seconds)
{
    const double durationMs = seconds * 1000.0;
    return endMs >= durationMs - std::max(0.05 * durationMs, 300.0) && endMs <= 2 * durationMs + 1000.0;
}
} // namespace

class tst_fileplayback : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qputenv("HALVANA_AUDIO", "null");
        qRegisterMetaType<QString>();
    }

    // All fixtures at once (each on its own null output at real speed): one endOfFile each, at
    // the file's duration, and the position reaches the end.
    void everyFixturePlaysToItsEnd()
    {
        struct Case
        {
            QString file;
            double seconds;
            int from;
        };
        const QList<Case> cases = {
            {"sine440_128k_stereo.mp3", 4, 0},
            {"sine440_mpeg2_22k_mono.mp3", 4, 0},
            {"sine440.mp2", 4, 0},
            {"sine440.aac", 4, 0},
            {"sine440.m4a", 4, 0},
            {"sine440_s16_mono_22050.wav", 4, 0},
            {"sine440_f32_stereo_44100.wav", 4, 0},
            {"beep_128k_stereo.mp3", 4, 0},
            {"beep_s16_stereo.wav", 4, 0},
            {"big_id3.mp3", 4, 0},
            {"stream_10s_128k.mp3", 10, 0},
            {"stream_10s.aac", 10, 0},
            {"sine440_60s.mp3", 8, 52},
            {"cover_id3.mp3", 4, 0},
        };
        std::vector<std::unique_ptr<Playback>> runs;
        for (const Case& c : cases) {
            runs.push_back(std::make_unique<Playback>(TestEnv::fixture(c.file)));
            QVERIFY2(runs.back()->open(), qPrintable(c.file));
        }
        for (int i = 0; i < cases.size(); ++i)
            QVERIFY2(runs[size_t(i)]->start(cases[i].from), qPrintable(cases[i].file));
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(runs.begin(), runs.end(), [](const auto& r) { return !r->endTimes.isEmpty(); }), 20000);
        QTest::qWait(500); // a second endOfFile would show now
        for (int i = 0; i < cases.size(); ++i) {
            Playback& r = *runs[size_t(i)];
            const Case& c = cases[i];
            QVERIFY2(r.endTimes.size() == 1, qPrintable(c.file));
            QVERIFY2(endsAtDuration(r.endTimes.first(), c.seconds),
                     qPrintable(QStringLiteral("%1 ended after %2 ms").arg(c.file).arg(r.endTimes.first())));
            QVERIFY2(
                !r.positions.isEmpty() && qAbs(r.positions.last() - (c.from + c.seconds)) <= 1,
                qPrintable(
                    QStringLiteral("%1 last position %2").arg(c.file).arg(r.positions.value(r.positions.size() - 1))));
            QCOMPARE(r.player->status.load(), 1);
        }
    }

    void stopEndsAtOnceWithoutEndOfFile()
    {
        Playback r(TestEnv::fixture("stream_10s_128k.mp3"));
        QVERIFY(r.open());
        QVERIFY(r.start());
        QTest::qWait(1000);
        QElapsedTimer t;
        t.start();
        QVERIFY(r.player->Stop());
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!r.player->IsSeekable());
        QTest::qWait(800);
        QCOMPARE(r.endTimes.size(), 0);
        QVERIFY(!r.player->seek(2));
    }

    // The bit rate announced for a file is the file's own: for PCM rate x channels x bits, else the
    // coded rate; never the figure of the decoded float stream (86 for 44.1 kHz).
    void bitRateOfTheFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("kbps");
        QTest::newRow("float WAV, 44.1 kHz stereo") << "sine440_f32_stereo_44100.wav" << 2822;
        QTest::newRow("16-bit WAV, 22.05 kHz mono") << "sine440_s16_mono_22050.wav" << 352;
        QTest::newRow("16-bit WAV, 44.1 kHz stereo") << "beep_s16_stereo.wav" << 1411;
        QTest::newRow("MP3 128 kbit/s") << "sine440_128k_stereo.mp3" << 128;
        QTest::newRow("MPEG-2 MP3 32 kbit/s") << "sine440_mpeg2_22k_mono.mp3" << 32;
        QTest::newRow("MP2 192 kbit/s") << "sine440.mp2" << 192;
    }
    void bitRateOfTheFile()
    {
        QFETCH(QString, file);
        QFETCH(int, kbps);
        Playback r(TestEnv::fixture(file));
        QSignalSpy params(r.player.get(), &CAudioPlay::streamParamsChanged);
        QVERIFY(r.open());
        QVERIFY(!params.isEmpty());
        for (const QList<QVariant>& announced : qAsConst(params))
            QCOMPARE(announced.at(1).toInt(), kbps);
    }

    void brokenFilesEndCleanly_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("truncated") << "truncated.mp3";
        QTest::newRow("garbage") << "garbage.mp3";
    }
    void brokenFilesEndCleanly()
    {
        QFETCH(QString, file);
        Playback r(TestEnv::fixture(file));
        if (!r.open()) {
            QVERIFY(!r.start()); // nothing to play: Start says so and the thread ends at once
            QTRY_VERIFY_WITH_TIMEOUT(r.player->isFinished() || !r.player->isRunning(), 2000);
            return;
        }
        r.start();
        QTRY_VERIFY_WITH_TIMEOUT(r.player->isFinished(), 10000);
        QVERIFY(r.endTimes.size() <= 1);
    }

    void seekToThirtySecondsOfSixty()
    {
        Playback r(TestEnv::fixture("sine440_60s.mp3"));
        QVERIFY(r.open());
        QCOMPARE(r.player->GetFileDuration(), 60L);
        MAC_FileRead* reader = r.player->fileReader;
        // The file lasts a little over 60 s (its estimate comes from the bit rate).
        QVERIFY(!reader->Seek(61));
        QVERIFY(!reader->Seek(600));
        QVERIFY(!reader->Seek(-1));
        QVERIFY(reader->Seek(30));
        QCOMPARE(reader->nextPacket, int64_t(1148));
        QCOMPARE(reader->framesDecoded.load(), 1323000u);
        QVERIFY(r.start(30));
        QTRY_VERIFY_WITH_TIMEOUT(!r.positions.isEmpty(), 2000);
        QVERIFY2(qAbs(r.positions.first() - 30) <= 1, qPrintable(QString::number(r.positions.first())));
        // While playing: a seek moves the position on.
        QVERIFY(r.player->seek(50));
        const int before = r.positions.size();
        // A report from before the seek may still be on its way: wait for one from after it.
        QTRY_VERIFY_WITH_TIMEOUT(r.positions.size() > before && r.positions.last() >= 50, 5000);
        QVERIFY2(r.positions.last() <= 52, qPrintable(QString::number(r.positions.last())));
        QVERIFY(r.player->Stop());
        QCOMPARE(r.endTimes.size(), 0);
    }

    void startBeyondTheEndPlaysFromTheBeginning()
    {
        Playback r(TestEnv::fixture("sine440_128k_stereo.mp3"));
        QVERIFY(r.open());
        QVERIFY(!r.start(10));
        QTRY_VERIFY_WITH_TIMEOUT(!r.endTimes.isEmpty(), 10000);
        QVERIFY2(endsAtDuration(r.endTimes.first(), 4), qPrintable(QString::number(r.endTimes.first())));
    }

    void pauseStopsTheReading()
    {
        Playback r(TestEnv::fixture("sine440_128k_stereo.mp3"));
        QVERIFY(r.open());
        QVERIFY(r.start());
        QTest::qWait(600);
        QVERIFY(r.player->Pause());
        QTest::qWait(300); // the block in progress finishes
        const int64_t at = r.player->fileReader->nextPacket;
        // Longer than what the reader holds ahead (the block in progress, about a second, and the
        // output's three buffers), so that the pause must lengthen the playback.
        QTest::qWait(2200);
        QCOMPARE(r.player->fileReader->nextPacket, at);
        QVERIFY(r.endTimes.isEmpty());
        QVERIFY(r.player->Resume());
        QTRY_VERIFY_WITH_TIMEOUT(!r.endTimes.isEmpty(), 10000);
        // The pause lengthened the playback.
        QVERIFY2(r.endTimes.first() > 4000 + 1000, qPrintable(QString::number(r.endTimes.first())));
    }

    // The first player is stopped, the shared output goes to the second, and the first is deleted
    // late (as deleteLater does): the second playback is neither cut nor reset.
    void twoPlaybacksThroughOneOutput()
    {
        cWavOutput shared;
        auto first = std::make_unique<Playback>(TestEnv::fixture("beep_128k_stereo.mp3"), &shared);
        QVERIFY(first->open());
        QVERIFY(first->start());
        QTest::qWait(800);
        first->player->Stop();
        Playback second(TestEnv::fixture("sine440_128k_stereo.mp3"), &shared);
        QVERIFY(second.open());
        QVERIFY(second.start());
        QTRY_VERIFY_WITH_TIMEOUT(shared.queue != nullptr, 2000);
        const OutputQueue* queue = shared.queue.get();
        QTest::qWait(500);
        first.reset();
        QTest::qWait(300);
        QCOMPARE(shared.queue.get(), queue);
        QTRY_VERIFY_WITH_TIMEOUT(!second.endTimes.isEmpty(), 10000);
        QCOMPARE(second.endTimes.size(), 1);
        QVERIFY2(endsAtDuration(second.endTimes.first(), 4), qPrintable(QString::number(second.endTimes.first())));
        // Its position came through to the end (reported once a second, not per piece).
        for (int s = 1; s <= 3; ++s)
            QVERIFY2(second.positions.contains(s), qPrintable(QString::number(s)));
    }
};

HALVANA_TEST_MAIN_CORE(tst_fileplayback)
#include "tst_fileplayback.moc"
