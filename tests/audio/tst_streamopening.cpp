#include "support/TestMain.h"
#include "support/TestServer.h"

#include "audio/CAudioPlay.h"
#include "audio/MAC_HTTPRead.h"
#include "audio/cOutputDevice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {
// Takes one stream of the player and keeps its bytes.
class CaptureDevice : public cOutputDevice
{
public:
    explicit CaptureDevice(int stream) { streamIndex = stream; }
    void AddData() override
    {
        QMutexLocker lock(&mutex);
        bytes.append(data, int(dataBytes));
        ++buffers;
    }
    void setPlayer(CAudioPlay*) override { }
    void Init() override { }
    void Reset() override { }
    void WaitForDeviceFinished() override { }

    QByteArray taken()
    {
        QMutexLocker lock(&mutex);
        return bytes;
    }
    int size()
    {
        QMutexLocker lock(&mutex);
        return bytes.size();
    }

    QMutex mutex;
    QByteArray bytes;
    int buffers = 0;
};

// Runs Open on a thread of its own, as the front end's opening thread does.
class Opening
{
public:
    Opening(CAudioPlay& player, const QString& url)
    {
        clock.start();
        thread = QThread::create([&player, url, this] {
            result = player.Open(url);
            elapsedMs = clock.elapsed();
        });
        thread->start();
    }
    ~Opening()
    {
        thread->wait();
        delete thread;
    }
    // Waits (handling events) until the opening has ended.
    bool finish(int timeoutMs = 30000)
    {
        return QTest::qWaitFor([this] { return thread->isFinished(); }, timeoutMs);
    }

    QThread* thread = nullptr;
    QElapsedTimer clock;
    std::atomic<bool> result{false};
    std::atomic<qint64> elapsedMs{-1};
};

QByteArray fixtureBytes(const QString& name)
{
    QFile f(TestEnv::fixture(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}

class tst_streamopening : public QObject
{
    Q_OBJECT
    TestServer server{QStringLiteral("stream_server.py")};

    QString url(const QString& path) const { return server.url(path).toString(QUrl::FullyEncoded); }

    // Plays a stream to its end with capture devices attached before the opening.
    struct Played
    {
        bool opened = false;
        bool ended = false;
        QStringList titles;
        QByteArray packets;
        QByteArray pcm;
        QString codec;
        int bitrate = -1; // the last one announced
        int playlistIndex = -1;
    };
    Played playToEnd(const QString& path, int timeoutMs = 20000)
    {
        Played r;
        CAudioPlay player;
        player.Init();
        CaptureDevice packets(0), pcm(1);
        connect(&player, &CAudioPlay::titleChanged, this, [&r](QString t) { r.titles << t; });
        connect(&player, &CAudioPlay::endOfFile, this, [&r] { r.ended = true; });
        connect(&player, &CAudioPlay::streamParamsChanged, this, [&r](QString codec, int bitrate, int, int, int) {
            r.codec = codec;
            r.bitrate = bitrate;
        });
        player.SetOutputDevice(&packets);
        player.SetOutputDevice(&pcm);
        {
            Opening opening(player, url(path));
            if (!opening.finish())
                return r;
            r.opened = opening.result;
        }
        r.playlistIndex = player.playlistIndex;
        if (r.opened && player.Start(0, 0)) {
            (void)QTest::qWaitFor([&] { return r.ended; }, timeoutMs);
        }
        player.Stop();
        QCoreApplication::processEvents();
        r.packets = packets.taken();
        r.pcm = pcm.taken();
        player.Exit();
        return r;
    }

private slots:
    void initTestCase() { QVERIFY2(server.start(), qPrintable(server.errorText())); }

    // The titles come in stream order, one per block; the audio after stripping is exactly the
    // served file, whatever the interval, the reply kind and how blocks fall across reads.
    void titlesAndAudio_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("metaint");
        QTest::newRow("http, metaint 8192") << "metaint=8192" << 8192;
        QTest::newRow("http, metaint 16") << "metaint=16" << 16;
        QTest::newRow("raw ICY, metaint 8192") << "metaint=8192&icy=1" << 8192;
        QTest::newRow("raw ICY, metaint 16, header in pieces") << "metaint=16&icy=1&head_pieces=7&pause=0.01" << 16;
        QTest::newRow("blocks split across reads") << "metaint=8192&split=1&split_pause=0.15" << 8192;
        QTest::newRow("http without metadata") << "metaint=0" << 0;
    }
    void titlesAndAudio()
    {
        QFETCH(QString, query);
        QFETCH(int, metaint);
        const QString file = QStringLiteral("sine440_128k_stereo.mp3");
        const QByteArray served = fixtureBytes(file);
        QVERIFY(!served.isEmpty());
        const Played r =
            playToEnd(QStringLiteral("/stream/%1?loop=0&pace=burst&title=A&title=B&title=C&%2").arg(file, query));
        QVERIFY(r.opened);
        QVERIFY(r.ended);
        // The station's own packets are the served bytes (a partial frame at the very end may be held back).
        QVERIFY2(served.startsWith(r.packets),
                 qPrintable(QString("%1 of %2").arg(r.packets.size()).arg(served.size())));
        QVERIFY(r.packets.size() >= served.size() - 1441);
        QVERIFY(r.pcm.size() > 3 * 352800);

        QStringList expected;
        if (metaint > 0) {
            for (int i = 0; i < served.size() / metaint; ++i)
                expected << QStringList{"A", "B", "C"}.at(i % 3);
        }
        if (r.titles.size() == expected.size() - 1 && served.size() % qMax(metaint, 1) == 0)
            expected.removeLast(); // no block after the last byte of the file
        QCOMPARE(r.titles.size(), expected.size());
        QCOMPARE(r.titles, expected);
    }

    // A title repeated in the following blocks is announced once; a change, also back to an
    // earlier title, is announced again.
    void repeatedTitleAnnouncedOnce()
    {
        const QString file = QStringLiteral("sine440_128k_stereo.mp3");
        const int size = fixtureBytes(file).size();
        const int blocks = size / 8192;
        QVERIFY(blocks >= 5 && size % 8192 != 0); // every block is followed by audio
        const Played r = playToEnd(
            QStringLiteral("/stream/%1?loop=0&pace=burst&metaint=8192&title=A&title=A&title=A&title=B").arg(file));
        QVERIFY(r.opened);
        QStringList expected;
        for (int i = 0; i < blocks; ++i) {
            const QString title = i % 4 == 3 ? QStringLiteral("B") : QStringLiteral("A");
            if (expected.isEmpty() || expected.last() != title)
                expected << title;
        }
        QCOMPARE(r.titles, expected);
    }

    void titleTexts_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("utf-8") << "Sch%C3%B6n" << QString::fromUtf8("Sch\xc3\xb6n");
        QTest::newRow("invalid utf-8 is latin-1") << "Sch%F6n%20%E4" << QString::fromLatin1("Sch\xf6n \xe4");
        QTest::newRow("semicolon arrives whole") << "Rock%3B%20Roll%27s%3B" << QStringLiteral("Rock; Roll's;");
    }
    void titleTexts()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        const Played r = playToEnd(
            QStringLiteral("/stream/sine440_128k_stereo.mp3?loop=0&pace=burst&metaint=8192&title=%1").arg(title));
        QVERIFY(r.opened);
        QVERIFY(!r.titles.isEmpty());
        QCOMPARE(r.titles.first(), expected);
        QCOMPARE(r.titles.last(), expected);
    }

    // AAC in ADTS and MPEG-2 layer III streams decode.
    void codecs_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<double>("seconds");
        QTest::newRow("adts aac") << "stream_10s.aac"
                                  << "aac " << 10.0;
        QTest::newRow("mpeg-2 mp3") << "sine440_mpeg2_22k_mono.mp3"
                                    << ".mp3" << 4.0;
        QTest::newRow("mp2") << "sine440.mp2"
                             << ".mp2" << 4.0;
        // A cover tag larger than the opening's cap on bytes without audio: the tag does not count.
        QTest::newRow("mp3 behind a 600 KB tag") << "cover_id3.mp3"
                                                 << ".mp3" << 4.0;
    }
    void codecs()
    {
        QFETCH(QString, file);
        QFETCH(QString, codec);
        QFETCH(double, seconds);
        const Played r = playToEnd(QStringLiteral("/stream/%1?loop=0&pace=burst&metaint=4096").arg(file));
        QVERIFY(r.opened);
        QVERIFY(r.ended);
        QCOMPARE(r.codec, codec);
        const double decoded = r.pcm.size() / 352800.0;
        QVERIFY2(qAbs(decoded - seconds) < 0.3, qPrintable(QString::number(decoded)));
    }

    // The bit rate shown is the station's "icy-br" whenever it sends one (an AAC frame's size says
    // little about the rate); without it, the parser's figure.
    void bitRateShown_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kbps");
        QTest::newRow("aac, icy-br 128") << "/stream/stream_10s.aac?icy_br=128" << 128;
        QTest::newRow("aac, icy-br in an ICY reply") << "/stream/stream_10s.aac?icy_br=128&icy=1" << 128;
        QTest::newRow("aac, icy-br with two figures") << "/stream/stream_10s.aac?icy_br=128,128" << 128;
        QTest::newRow("mp3, station says 96") << "/stream/sine440_128k_stereo.mp3?icy_br=96" << 96;
        QTest::newRow("mp3, icy-br 0: the parser's") << "/stream/sine440_128k_stereo.mp3?icy_br=0" << 128;
    }
    void bitRateShown()
    {
        QFETCH(QString, path);
        QFETCH(int, kbps);
        const Played r = playToEnd(path + QStringLiteral("&loop=0&pace=burst"));
        QVERIFY(r.opened);
        QCOMPARE(r.bitrate, kbps);
    }

    // Replies that are playlists lead to the stream they name.
    void playlists_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("index");
        QTest::newRow("m3u") << "/playlist/m3u" << 0;
        QTest::newRow("pls") << "/playlist/pls" << 0;
        QTest::newRow("asx") << "/playlist/asx" << 0;
        QTest::newRow("asx reference") << "/playlist/asxref" << 0;
        QTest::newRow("pls, first entry a closed port")
            << "/playlist/pls?entry=closed&entry=/stream/sine440_128k_stereo.mp3" << 1;
        QTest::newRow("pls over 4 KB") << "/playlist/pls?pad=6000" << 0;
        QTest::newRow("pls in 10-byte pieces") << "/playlist/pls?pieces=10&pause=0.005&crlf=1" << 0;
        QTest::newRow("playlist behind a redirect") << "/redirect?to=/playlist/m3u" << 0;
    }
    void playlists()
    {
        QFETCH(QString, path);
        QFETCH(int, index);
        CAudioPlay player;
        player.Init();
        Opening opening(player, url(path));
        QVERIFY(opening.finish());
        QVERIFY(opening.result);
        QVERIFY(player.IsBroadcast());
        QCOMPARE(player.playlistIndex, index);
        QVERIFY(player.Start(0, 0));
        player.Stop();
    }

    // Replies that lead nowhere fail the opening, and nothing can be started.
    void failures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("minMs"); // a reply that keeps coming fails only at the byte cap
        QTest::newRow("html") << "/html" << 0;
        QTest::newRow("html upper case") << "/html?upper=1" << 0;
        QTest::newRow("nested playlist") << "/playlist/pls?nest=m3u" << 0;
        QTest::newRow("redirect to file") << "/redirect?to=file:///etc/passwd" << 0;
        QTest::newRow("playlist entry file://") << "/playlist/m3u?entry=file:///etc/passwd" << 0;
        QTest::newRow("http error") << "/status/404" << 0;
        QTest::newRow("early close") << "/stream/sine440_128k_stereo.mp3?pace=burst&cut=300" << 0;
        QTest::newRow("endless text at the cap") << "/text?pace=burst" << 0;
        // 256 KB at 120000 B/s take about 2.2 s; no poll ever goes without data.
        QTest::newRow("text trickling in") << "/text?rate=120000" << 1800;
    }
    void failures()
    {
        QFETCH(QString, path);
        QFETCH(int, minMs);
        server.get(QStringLiteral("/control/reset"));
        CAudioPlay player;
        player.Init();
        Opening opening(player, url(path));
        QVERIFY(opening.finish());
        QVERIFY(!opening.result);
        QVERIFY(!player.IsBroadcast());
        QVERIFY(!player.Start(0, 0));
        QVERIFY2(opening.elapsedMs >= minMs && opening.elapsedMs < 8000,
                 qPrintable(QString::number(opening.elapsedMs)));
    }

    // A server that never answers fails the opening after 100 polls of 100 ms.
    void silentServer()
    {
        CAudioPlay player;
        player.Init();
        Opening opening(player, url("/silence?hold=30"));
        QVERIFY(opening.finish());
        QVERIFY(!opening.result);
        QVERIFY2(opening.elapsedMs >= 9500 && opening.elapsedMs <= 13000,
                 qPrintable(QString::number(opening.elapsedMs)));
    }

    // Stop during an opening ends it at once, and the stopped opening never starts a playback.
    void stopDuringOpening_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("silent server") << "/silence?hold=30";
        QTest::newRow("endless text") << "/text?rate=2000";
        QTest::newRow("playlist of silent servers")
            << "/playlist/m3u?entry=/silence%3Fhold%3D30&entry=/silence%3Fhold%3D30";
    }
    void stopDuringOpening()
    {
        QFETCH(QString, path);
        CAudioPlay player;
        player.Init();
        Opening opening(player, url(path));
        QTest::qWait(300);
        QElapsedTimer t;
        t.start();
        player.Stop();
        QVERIFY(opening.finish(5000));
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!opening.result);
        QVERIFY(!player.IsBroadcast());
        QVERIFY(!player.Start(0, 0));
    }

    // A started stream that stalls: Stop returns at once and no end of data is reported.
    void stopStalledStream()
    {
        CAudioPlay player;
        player.Init();
        CaptureDevice pcm(1);
        bool ended = false;
        connect(&player, &CAudioPlay::endOfFile, this, [&ended] { ended = true; });
        {
            Opening opening(player, url("/stream/stream_10s_128k.mp3?prebuf=40000&rate=1&metaint=0"));
            QVERIFY(opening.finish());
            QVERIFY(opening.result);
        }
        player.SetOutputDevice(&pcm);
        QVERIFY(player.Start(0, 0));
        QTRY_VERIFY(pcm.size() > 0);
        QTest::qWait(500); // the prebuffer is used up: the stream stalls
        QElapsedTimer t;
        t.start();
        player.Stop();
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QTest::qWait(100);
        QVERIFY(!ended);
        player.Exit();
    }
};

HALVANA_TEST_MAIN_CORE(tst_streamopening)
#include "tst_streamopening.moc"
