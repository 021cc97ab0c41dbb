/*
 * Opens sound fixtures with the file reader, decodes them to the engine's output format and checks
 * formats, packet access, refusals, and the level and pitch of the result. In decodeFile the
 * decoder pulls: each fill calls Feeder::proc, which reads the next packets from the reader and
 * hands them over, until a fill yields no frames. The result is compared with a PCM reference by
 * RMS level and zero crossings, not sample by sample, because lossy codecs do not give the same
 * samples back.
 */
#include "platform/AudioDecoder.h"
#include "platform/AudioFileReader.h"
#include "support/SinkMonitor.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
// Decodes a whole file to the engine's PCM in passes of at most 8192 frames.
struct Decoded
{
    // Interleaved left and right, so two entries make a frame.
    QVector<float> samples;
    // Most frames one fill returned, kept so that a test can see that no pass gave more than was
    // asked for.
    uint32_t largestPass = 0;
    // Stays false when the reader or the decoder could not be created; samples is empty then.
    bool ok = false;
};

// Packet source of one decode, passed to proc as its user pointer. The reader is borrowed and must
// outlive it. The pointers proc hands out lead into buf and descs, which the next call overwrites.
struct Feeder
{
    AudioFileReader* reader;
    std::vector<char> buf;
    std::vector<PacketDescription> descs;
    std::vector<PacketDescription> rebased;
    // Index of the next packet to read, counted from the start of the file; it moves on by the
    // packets really read, not by those asked for.
    int64_t next = 0;
    // True when packets have a fixed size. Their bounds then follow from the format, so no
    // descriptions are read or handed on.
    bool cbr = false;
    uint32_t bytesPerPacket = 0;
    uint32_t lastBytes = 0;

    static PlatformStatus proc(void* user, uint32_t* ioPackets, const void** data, uint32_t* bytes,
                               const PacketDescription** d)
    {
        auto* f = static_cast<Feeder*>(user);
        // descs has room for 64 packets, so a larger request is cut to that; the decoder gets
        // fewer than it asked for and calls again.
        uint32_t n = std::min<uint32_t>(*ioPackets, 64);
        // Goes in as the room in buf and comes back as the bytes read.
        uint32_t b = uint32_t(f->buf.size());
        // A failed read and the end of the file end the input alike, with zero packets.
        if (f->reader->readPackets(f->next, &b, f->cbr ? nullptr : f->descs.data(), &n, f->buf.data()) != kPlatformOk
            || n == 0) {
            *ioPackets = 0;
            return kPlatformErrEndOfInput;
        }
        f->next += n;
        *ioPackets = n;
        *data = f->buf.data();
        *bytes = b;
        *d = f->cbr ? nullptr : f->descs.data();
        return kPlatformOk;
    }
};

Decoded decodeFile(const QString& path)
{
    Decoded out;
    auto reader = AudioFileReader::open(path);
    if (!reader)
        return out;
    const StreamFormat in = reader->formatList().front().format;
    auto dec = AudioDecoder::create(in, AudioFormats::outputFormat(), reader->codecConfig());
    if (!dec)
        return out;
    // The values go to the members by position, so a change in the order of Feeder's fields must
    // be made here too. The 64 descriptions match the limit in proc; 64 packets of 1729 bytes, the
    // largest bound in the format table below, take 110656 bytes and fit the 1 MiB buffer.
    Feeder f{reader.get(),
             std::vector<char>(1 << 20),
             std::vector<PacketDescription>(64),
             {},
             0,
             in.bytesPerPacket != 0 && in.framesPerPacket != 0,
             in.bytesPerPacket,
             0};
    std::vector<float> pass(8192 * 2);
    for (;;) {
        // Goes in as the room in pass and comes back as the frames produced, so it is set anew
        // each time. A short last pass is still kept; only zero frames end the loop.
        uint32_t frames = 8192;
        dec->fill(Feeder::proc, &f, &frames, pass.data(), nullptr);
        if (frames == 0)
            break;
        out.largestPass = std::max(out.largestPass, frames);
        for (uint32_t i = 0; i < frames * 2; ++i)
            out.samples << pass[i];
    }
    out.ok = true;
    return out;
}
} // namespace

class tst_audiofilereader : public QObject
{
    Q_OBJECT
private slots:
    void formatsOfTheFixtures_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("formatId");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("framesPerPacket");
        // 0 where packets vary in size, as in the compressed formats.
        QTest::addColumn<int>("bytesPerPacket");
        QTest::addColumn<int>("bound");
        QTest::addColumn<double>("duration");
        QTest::newRow("mp3") << "sine440_128k_stereo.mp3"
                             << ".mp3" << 44100 << 2 << 1152 << 0 << 1441 << 4.0;
        QTest::newRow("mp3 60 s") << "sine440_60s.mp3"
                                  << ".mp3" << 44100 << 2 << 1152 << 0 << 1441 << 60.0;
        QTest::newRow("mpeg2 mono") << "sine440_mpeg2_22k_mono.mp3"
                                    << ".mp3" << 22050 << 1 << 576 << 0 << 1441 << 4.0;
        QTest::newRow("mp2") << "sine440.mp2"
                             << ".mp2" << 44100 << 2 << 1152 << 0 << 1729 << 4.0;
        // Format ids have four characters, so the blank after "aac" is part of the comparison.
        QTest::newRow("adts") << "sine440.aac"
                              << "aac " << 44100 << 2 << 1024 << 0 << 1536 << 4.0;
        QTest::newRow("m4a") << "sine440.m4a"
                             << "aac " << 44100 << 2 << 1024 << 0 << 1536 << 4.0;
        // A PCM packet is a single frame: one channel of 2 bytes makes 2 here, two channels of 4
        // bytes make 8 in the next row.
        QTest::newRow("wav s16 mono") << "sine440_s16_mono_22050.wav"
                                      << "lpcm" << 22050 << 1 << 1 << 2 << 2 << 4.0;
        QTest::newRow("wav f32") << "sine440_f32_stereo_44100.wav"
                                 << "lpcm" << 44100 << 2 << 1 << 8 << 8 << 4.0;
        // Same figures as the plain MP3: the tag must count neither as audio nor towards the
        // duration.
        QTest::newRow("id3 tag") << "big_id3.mp3"
                                 << ".mp3" << 44100 << 2 << 1152 << 0 << 1441 << 4.0;
    }
    void formatsOfTheFixtures()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, formatId);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, framesPerPacket);
        QFETCH(int, bytesPerPacket);
        QFETCH(int, bound);
        QFETCH(double, duration);
        QString why;
        auto r = AudioFileReader::open(TestEnv::fixture(fixture), nullptr, &why);
        QVERIFY2(r, qPrintable(why));
        const auto list = r->formatList();
        QCOMPARE(int(list.size()), 1);
        const StreamFormat f = list.front().format;
        QCOMPARE(QString::fromLatin1(AudioFormats::formatIdText(f.formatId)), formatId);
        QCOMPARE(int(f.sampleRate), rate);
        QCOMPARE(int(f.channelsPerFrame), channels);
        QCOMPARE(int(f.framesPerPacket), framesPerPacket);
        QCOMPARE(int(f.bytesPerPacket), bytesPerPacket);
        QCOMPARE(int(r->packetSizeUpperBound()), bound);
        // Encoders pad and fill whole packets. One of 1152 frames at 44100 Hz lasts about 26 ms,
        // so the tolerance allows for roughly five.
        QVERIFY2(qAbs(r->estimatedDuration() - duration) < 0.15, qPrintable(QString::number(r->estimatedDuration())));
        QVERIFY(r->audioDataByteCount() > 0);
        QVERIFY(r->audioDataByteCount() <= QFileInfo(TestEnv::fixture(fixture)).size());
        if (fixture == "sine440.m4a")
            QVERIFY(!r->magicCookie().isEmpty()); // the AAC setup data travel with the format
    }

    void refusesWhatIsNoLocalAudioFile()
    {
        QTemporaryDir dir;
        const QString mp3 = TestEnv::fixture("sine440_128k_stereo.mp3");
        // The file is closed when f goes out of scope, so its text is written out before a reader
        // opens the returned path.
        auto write = [&](const QString& name, const QByteArray& text) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(text);
            return f.fileName();
        };
        // Some playlists are named .mp3, so a check of the extension alone would let them through.
        // They point to a fixture that exists, so a refusal cannot come from a missing target.
        const QStringList refused = {
            QString(),
            dir.path(),
            dir.filePath("missing.mp3"),
            write("text.mp3", "just some text, no audio at all\n"),
            // Playlists and scripts that would open other files or URLs.
            write("list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\n" + mp3.toUtf8() + "\n#EXT-X-ENDLIST\n"),
            write("list.mp3",
                  "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nfile:" + mp3.toUtf8() + "\n#EXT-X-ENDLIST\n"),
            write("concat.mp3", "ffconcat version 1.0\nfile '" + mp3.toUtf8() + "'\n"),
            write("empty.mp3", ""),
        };
        for (const QString& path : refused)
            QVERIFY2(!AudioFileReader::open(path), qPrintable(path));
        // A name with characters that mean something to FFmpeg still opens as a plain file.
        const QString odd = dir.filePath("a|b:c?d#e.mp3");
        QVERIFY(QFile::copy(mp3, odd));
        QVERIFY(AudioFileReader::open(odd));
    }

    void readsAllPacketsAndSeeksByPacket()
    {
        auto r = AudioFileReader::open(TestEnv::fixture("sine440_60s.mp3"));
        QVERIFY(r);
        // 38 packets of at most 1441 bytes, the bound expected for this file above, take 54758
        // bytes. The packet count therefore limits a read, not the buffer.
        std::vector<char> buf(55163);
        std::vector<PacketDescription> descs(38);
        int64_t total = 0;
        for (;;) {
            // Both counts are overwritten by each read, so they are set again before the next.
            uint32_t bytes = uint32_t(buf.size());
            uint32_t n = 38;
            QCOMPARE(r->readPackets(total, &bytes, descs.data(), &n, buf.data()), kPlatformOk);
            if (n == 0)
                break;
            QVERIFY(bytes <= buf.size());
            // Offsets count from the start of this read's buffer, not of the file: the last packet
            // must end where the bytes read end.
            QCOMPARE(descs[n - 1].startOffset + descs[n - 1].dataByteSize, int64_t(bytes));
            total += n;
        }
        // 60 s are 2646000 frames, or 2296 whole packets of 1152; the encoder's padding may add a
        // few.
        QVERIFY2(qAbs(total - int64_t(60.0 * 44100 / 1152)) <= 3, qPrintable(QString::number(total)));
        // Frame 1323000 (30 s) is packet 1148; reading there gives the frames around 30 s.
        QCOMPARE(r->frameToPacket(1323000), int64_t(1148));
        uint32_t bytes = uint32_t(buf.size());
        uint32_t n = 38;
        // The loop above left the reader at the end, so this read has to go back.
        QCOMPARE(r->readPackets(1148, &bytes, descs.data(), &n, buf.data()), kPlatformOk);
        QCOMPARE(n, 38u);
        // Past the end: nothing, and no error.
        bytes = uint32_t(buf.size());
        n = 38;
        QCOMPARE(r->readPackets(total + 100, &bytes, descs.data(), &n, buf.data()), kPlatformOk);
        QCOMPARE(n, 0u);
    }

    void decodesToStereoFloatAtUnity_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("reference"); // PCM of the same signal, or empty
        QTest::addColumn<double>("seconds");
        // A WAV file is its own reference: what is tested is the change of rate and channels,
        // without a codec's loss.
        QTest::newRow("mono wav 22050") << "sine440_s16_mono_22050.wav"
                                        << "sine440_s16_mono_22050.wav" << 4.0;
        QTest::newRow("stereo f32") << "sine440_f32_stereo_44100.wav"
                                    << "sine440_f32_stereo_44100.wav" << 4.0;
        QTest::newRow("mono mp3") << "sine440_mpeg2_22k_mono.mp3"
                                  << "sine440_s16_mono_22050.wav" << 4.0;
        QTest::newRow("mp3") << "sine440_128k_stereo.mp3"
                             << "sine440_f32_stereo_44100.wav" << 4.0;
        QTest::newRow("mp2") << "sine440.mp2"
                             << "sine440_f32_stereo_44100.wav" << 4.0;
        QTest::newRow("adts") << "sine440.aac"
                              << "sine440_f32_stereo_44100.wav" << 4.0;
        QTest::newRow("m4a") << "sine440.m4a"
                             << "sine440_f32_stereo_44100.wav" << 4.0;
    }
    void decodesToStereoFloatAtUnity()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, reference);
        QFETCH(double, seconds);
        const Decoded d = decodeFile(TestEnv::fixture(fixture));
        QVERIFY(d.ok);
        QVERIFY(d.largestPass <= 8192);
        const int frames = d.samples.size() / 2;
        // The output runs at 44100 Hz whatever the source's rate; 0.1 s leaves 4410 frames for
        // codec delay and padding.
        QVERIFY2(qAbs(frames / 44100.0 - seconds) < 0.1, qPrintable(QString::number(frames / 44100.0)));
        QVector<float> ref;
        int rate = 0, channels = 0;
        QVERIFY(SinkMonitor::readWav(TestEnv::fixture(reference), &ref, &rate, &channels));
        // Measured from half a second in, past the codec's start. The reference is counted at its
        // own rate: 11025 frames at 22050 Hz are the same time as 22050 in the decoded sound.
        const double refRms = SinkMonitor::rms(ref, channels, 0, rate / 2, rate * 3);
        // Both channels carry the source at its own level (no 3 dB loss for mono; the MP3 encoder
        // itself loses about 0.5 dB, as FFmpeg's own decode shows).
        for (int ch = 0; ch < 2; ++ch) {
            const double rms = SinkMonitor::rms(d.samples, 2, ch, 22050, 44100 * 3);
            QVERIFY2(qAbs(SinkMonitor::toDb(rms) - SinkMonitor::toDb(refRms)) < 0.7,
                     qPrintable(QStringLiteral("ch %1: %2 dB vs %3 dB")
                                    .arg(ch)
                                    .arg(SinkMonitor::toDb(rms))
                                    .arg(SinkMonitor::toDb(refRms))));
            // Catches a missing change of rate: 22050 Hz samples taken as 44100 Hz would read as
            // 880 Hz.
            const double hz = SinkMonitor::zeroCrossingFrequency(d.samples, 2, 44100, ch, 22050, 44100 * 3);
            QVERIFY2(qAbs(hz - 440.0) < 1.0, qPrintable(QString::number(hz)));
        }
    }

    void undecodableFormatIsRefused()
    {
        // Rate and channels are ordinary values, so that the unknown id is what the refusal rests
        // on.
        StreamFormat f;
        f.sampleRate = 44100;
        f.channelsPerFrame = 2;
        f.formatId = fourCC("zzzz");
        PlatformStatus st = kPlatformOk;
        QVERIFY(!AudioDecoder::create(f, AudioFormats::outputFormat(), CodecConfig(), &st));
        QVERIFY(st != kPlatformOk);
        // isDecodable has to agree with create, so the id refused above is refused here too.
        QVERIFY(!AudioFormats::isDecodable(fourCC("zzzz")));
        QVERIFY(AudioFormats::isDecodable(kFormatMPEGLayer3));
        QVERIFY(AudioFormats::isDecodable(kFormatMPEG4AAC));
    }
};

HALVANA_TEST_MAIN_CORE(tst_audiofilereader)
#include "tst_audiofilereader.moc"
