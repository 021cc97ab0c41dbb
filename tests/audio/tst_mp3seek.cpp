#include "support/TestMain.h"

#include "audio/CAudioPlay.h"
#include "audio/MAC_FileRead.h"
#include "audio/SeekPreroll.h"
#include "audio/cOutputDevice.h"

#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {
// Keeps the decoded sound a player delivers, as fast as it is decoded.
class Capture : public cOutputDevice
{
public:
    Capture() { streamIndex = 1; }
    void AddData() override
    {
        QMutexLocker guard(&mutex);
        const float* s = reinterpret_cast<const float*>(data);
        for (qint64 i = 0; i < dataBytes / 4; ++i)
            samples << s[i];
    }
    void setPlayer(CAudioPlay*) override { }
    void Init() override { }
    void Reset() override { }
    void WaitForDeviceFinished() override { }
    QMutex mutex;
    QVector<float> samples; // interleaved stereo, 44100 Hz
};

// The file decoded from `seconds` on, as the player delivers it; empty when it did not play.
QVector<float> decodeFrom(const QString& file, double seconds)
{
    Capture capture;
    CAudioPlay player;
    player.Init();
    QByteArray path = QFile::encodeName(file);
    if (!player.PlayFile(path.data()))
        return {};
    player.SetOutputDevice(&capture);
    if (seconds > 0.0 && !player.StartAt(seconds))
        return {};
    if (seconds <= 0.0)
        player.StartAt(0.0);
    if (!QTest::qWaitFor([&] { return player.isFinished(); }, 20000))
        return {};
    player.Stop();
    player.DetachDevices();
    QMutexLocker guard(&capture.mutex);
    return capture.samples;
}

// The longest run of frames whose every channel stays below `level` (frames).
int longestQuietRun(const QVector<float>& s, int from, int to, double level)
{
    int longest = 0;
    int run = 0;
    for (int n = from; n < to; ++n) {
        if (std::fabs(s[2 * n]) < level && std::fabs(s[2 * n + 1]) < level)
            longest = std::max(longest, ++run);
        else
            run = 0;
    }
    return longest;
}

// The lag (frames) at which `piece` matches `whole` from `at` on best, within +-range.
int bestLag(const QVector<float>& piece, int from, int count, const QVector<float>& whole, int at, int range,
            double* difference)
{
    int best = 0;
    double least = 1e30;
    for (int lag = -range; lag <= range; ++lag) {
        const int w = at + from + lag;
        if (w < 0 || 2 * (w + count) > whole.size())
            continue;
        double sum = 0;
        for (int n = 0; n < count; ++n)
            sum += std::fabs(piece[2 * (from + n)] - whole[2 * (w + n)]);
        if (sum < least) {
            least = sum;
            best = lag;
        }
    }
    *difference = least / count;
    return best;
}
} // namespace

// A seek in a compressed file: the packets before the target are decoded first and dropped, so the sound
// after the jump is the file's own sound at the target, with no silence and no rise from it.
class tst_mp3seek : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    // An MP3 of a sweep (its frequency names the moment) made with ffmpeg's lame.
    QString makeSweep(const QString& name, const QStringList& encoding)
    {
        const QString path = dir.filePath(name);
        if (QFileInfo::exists(path))
            return path;
        QProcess ffmpeg;
        QStringList args{"-hide_banner", "-loglevel", "error", "-y",
                         "-f",           "lavfi",     "-i",    "aevalsrc=0.5*sin(2*PI*(200*t+100*t*t)):s=44100:d=8"};
        args << encoding << "-id3v2_version"
             << "0" << path;
        ffmpeg.start(QStringLiteral("ffmpeg"), args);
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
            qWarning("ffmpeg: %s", ffmpeg.readAllStandardError().constData());
            return QString();
        }
        return path;
    }

private slots:
    void thePlan_data()
    {
        QTest::addColumn<uint32_t>("formatId");
        QTest::addColumn<uint32_t>("framesPerPacket");
        QTest::addColumn<double>("rate");
        QTest::addColumn<qint64>("bitRate");
        QTest::addColumn<qint64>("frame");
        QTest::addColumn<qint64>("startPacket");
        QTest::addColumn<uint>("dropFrames");
        const uint32_t mp3 = kFormatMPEGLayer3;
        // 418 bytes a packet: the reservoir lies in the two before the one before.
        QTest::newRow("MP3 128k at 30 s") << mp3 << 1152u << 44100.0 << qint64(128000) << qint64(1323000)
                                          << qint64(1144) << uint(1323000 - 1144 * 1152);
        // 104 bytes a packet: five hold the reservoir; the drop is at 44100 Hz.
        QTest::newRow("MP3 32k 22050 Hz at 1 s")
            << mp3 << 576u << 22050.0 << qint64(32000) << qint64(22050) << qint64(31) << uint(2 * (22050 - 31 * 576));
        QTest::newRow("MP3 near the start")
            << mp3 << 1152u << 44100.0 << qint64(128000) << qint64(1200) << qint64(0) << 1200u;
        QTest::newRow("MP3 at 0") << mp3 << 1152u << 44100.0 << qint64(128000) << qint64(0) << qint64(0) << 0u;
        QTest::newRow("MP3 of no known rate")
            << mp3 << 1152u << 44100.0 << qint64(0) << qint64(1323000) << qint64(1148 - SeekPreroll::kMostPackets)
            << uint(1323000 - (1148 - SeekPreroll::kMostPackets) * 1152);
        QTest::newRow("AAC") << uint32_t(kFormatMPEG4AAC) << 1024u << 44100.0 << qint64(128000) << qint64(441000)
                             << qint64(428) << uint(441000 - 428 * 1024);
        QTest::newRow("PCM") << uint32_t(kFormatLinearPCM) << 1u << 44100.0 << qint64(1411200) << qint64(441000)
                             << qint64(441000) << 0u;
        QTest::newRow("packets of no fixed length")
            << uint32_t(fourCC("vorb")) << 0u << 44100.0 << qint64(128000) << qint64(441000) << qint64(107) << 0u;
    }
    void thePlan()
    {
        QFETCH(uint32_t, formatId);
        QFETCH(uint32_t, framesPerPacket);
        QFETCH(double, rate);
        QFETCH(qint64, bitRate);
        QFETCH(qint64, frame);
        QFETCH(qint64, startPacket);
        QFETCH(uint, dropFrames);
        StreamFormat in;
        in.formatId = formatId;
        in.framesPerPacket = framesPerPacket;
        in.sampleRate = rate;
        const int64_t packet = framesPerPacket > 0 ? frame / framesPerPacket : frame / 4096;
        const SeekPreroll::Plan plan = SeekPreroll::plan(in, bitRate, frame, packet, 44100.0);
        QCOMPARE(qint64(plan.startPacket), startPacket);
        QCOMPARE(uint(plan.dropFrames), dropFrames);
    }

    // Seeks to several moments: the sound from the jump on has no quiet run over 20 ms (the first
    // frames decoded alone came out as zeros and then rose) and is the file's sound at the target.
    void aSeekIsTheFilesSoundAtOnce_data()
    {
        QTest::addColumn<QStringList>("encoding");
        QTest::addColumn<double>("seconds");
        const QStringList cbr{"-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0"};
        const QStringList low{"-ac", "1", "-ar", "22050", "-c:a", "libmp3lame", "-b:a", "32k", "-write_xing", "0"};
        for (double s : {1.0, 2.5, 4.0, 6.3}) {
            QTest::addRow("128k stereo, to %.1f s", s) << cbr << s;
            QTest::addRow("32k mono 22050 Hz, to %.1f s", s) << low << s;
        }
    }
    void aSeekIsTheFilesSoundAtOnce()
    {
        QFETCH(QStringList, encoding);
        QFETCH(double, seconds);
        const QString file =
            makeSweep(QStringLiteral("sweep%1.mp3").arg(qHash(encoding.join(QLatin1Char(' ')))), encoding);
        QVERIFY(!file.isEmpty());
        const QVector<float> whole = decodeFrom(file, 0.0);
        const QVector<float> after = decodeFrom(file, seconds);
        const int rate = 44100;
        QVERIFY2(whole.size() / 2 > 7 * rate, qPrintable(QString::number(whole.size() / 2)));
        QVERIFY2(after.size() / 2 > rate / 2, qPrintable(QString::number(after.size() / 2)));
        const int target = int(std::lround(seconds * rate));
        double peak = 0;
        for (int n = target - rate; n < target + rate; ++n)
            peak = std::max(peak, double(std::fabs(whole[2 * n])));
        const int quiet = longestQuietRun(after, 0, rate / 2, 0.02 * peak);
        double difference = 0;
        const int lag = bestLag(after, rate / 10, 4096, whole, target, 2 * 1152, &difference);
        // How far the first 20 ms stray from the file's sound there.
        double firstError = 0;
        for (int n = 0; n < rate / 50; ++n)
            firstError = std::max(firstError, double(std::fabs(after[2 * n] - whole[2 * (target + lag + n)])));
        const QString text = QStringLiteral("quiet for %1 ms after the jump; lands %2 frames off (mean difference %3); "
                                            "the first 20 ms off by up to %4 (peak %5)")
                                 .arg(1000.0 * quiet / rate, 0, 'f', 1)
                                 .arg(lag)
                                 .arg(difference, 0, 'g', 3)
                                 .arg(firstError, 0, 'f', 4)
                                 .arg(peak, 0, 'f', 3);
        qInfo("%s", qPrintable(text));
        QVERIFY2(quiet <= rate / 50, qPrintable(text));
        QVERIFY2(std::abs(lag) <= 32, qPrintable(text));
        QVERIFY2(firstError < 0.05 * peak, qPrintable(text));
    }
};

HALVANA_TEST_MAIN_CORE(tst_mp3seek)
#include "tst_mp3seek.moc"
