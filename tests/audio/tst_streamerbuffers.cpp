/*
 * Exercises the path from a stream format to the output devices: the streamer sizes its buffers,
 * decodes, and hands data to the devices attached to its player. Index 0 of the streamer's arrays
 * describes the incoming stream and index 1 the decoded PCM; a device picks one of them by its
 * streamIndex. AdjustBuffer and InitOutputDecoder set the sizes and announce the stream through
 * the player's streamParamsChanged signal, Decode and AddDataStreamBuffer deliver, and InitEOF
 * ends the playback. Counting devices record the calls they receive, while one timed test uses the
 * real sound output on a slowed null clock.
 */
#include "BareStreamer.h"
#include "audio/CAudioPlay.h"
#include "audio/MAC_Streamer.h"
#include "audio/cOutputDevice.h"
#include "audio/cWavOutput.h"
#include "platform/OutputQueue.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <vector>

namespace {
// Counts what it is given.
class CountingDevice : public cOutputDevice
{
public:
    explicit CountingDevice(int stream) { streamIndex = stream; }
    void AddData() override
    {
        // Adds up the sizes found in the inherited fields for the current delivery and never reads
        // the samples, so tests can check totals and the number of deliveries separately.
        ++buffers;
        bytes += dataBytes;
        packets += dataPackets;
    }
    void setPlayer(CAudioPlay* p) override
    {
        player = p;
        ++setPlayerCalls;
    }
    void Init() override { ++initCalls; }
    void Reset() override { ++resetCalls; }
    void WaitForDeviceFinished() override { ++waitCalls; }
    void DeInit() override { ++deInitCalls; }
    CAudioPlay* player = nullptr;
    int buffers = 0, setPlayerCalls = 0, initCalls = 0, resetCalls = 0, waitCalls = 0, deInitCalls = 0;
    qint64 bytes = 0, packets = 0;
};

StreamFormat mp3Format()
{
    StreamFormat f;
    f.sampleRate = 44100;
    f.formatId = kFormatMPEGLayer3;
    f.framesPerPacket = 1152;
    f.channelsPerFrame = 2;
    return f;
}

// One packet is one frame of a single 16-bit sample, so packet, frame and sample counts are the
// same number and the byte count is twice that.
StreamFormat pcm16Mono22050()
{
    StreamFormat f;
    f.sampleRate = 22050;
    f.formatId = kFormatLinearPCM;
    f.formatFlags = kFormatFlagIsSignedInteger | kFormatFlagIsPacked;
    f.bytesPerPacket = 2;
    f.framesPerPacket = 1;
    f.bytesPerFrame = 2;
    f.channelsPerFrame = 1;
    f.bitsPerChannel = 16;
    return f;
}
} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table for its
// namesake, which then runs once per row.
class tst_streamerbuffers : public QObject
{
    Q_OBJECT
private slots:
    void sizingAndAnnouncement_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<uint>("size");
        QTest::addColumn<uint>("bufferBytes");
        QTest::addColumn<uint>("packetsPerBuffer");
        QTest::addColumn<int>("announcements");
        QTest::addColumn<int>("bitrate");
        QTest::addColumn<int>("avgBytesPerSec");
        QTest::addColumn<QString>("codec");
        // A size of 0 leaves the defaults in place: 32768 bytes at 512 bytes a packet make 64
        // packets, and nothing is announced.
        QTest::newRow("defaults") << "mp3" << 0u << 32768u << 64u << 0 << 0 << 0 << "";
        // The expected size is one second of packets: 44100 / 1152 = 38.28 packets of 1441 bytes
        // give 55163 bytes, which hold 38 whole packets.
        QTest::newRow("mp3 44100 bound 1441") << "mp3" << 1441u << 55163u << 38u << 1 << 0 << 0 << ".mp3";
        // The last figure is in units of 1024 bytes: 44100 bytes a second / 1024 = 43.
        QTest::newRow("pcm16 mono 22050") << "pcm" << 2u << 44100u << 22050u << 1 << 21 << 43 << "lpcm";
        // One second would need 8000 * 100 = 800000 bytes; the expected size stops at 65536, room
        // for 655 whole packets.
        QTest::newRow("100 B at 8000 Hz") << "pcm8k" << 100u << 65536u << 655u << 1 << 0 << 0 << "lpcm";
        // A single packet larger than 65536 bytes still has to fit, so the buffer grows to exactly
        // one packet.
        QTest::newRow("above 64 KB, variable frames") << "vbr" << 100000u << 100000u << 1u << 1 << 0 << 0 << "vorb";
        // One second is just 3828 bytes here, below the lower bound of 16384, which holds 163
        // packets of 100 bytes.
        QTest::newRow("small packets raised to 16 KB") << "mp3" << 100u << 16384u << 163u << 1 << 0 << 0 << ".mp3";
    }
    void sizingAndAnnouncement()
    {
        QFETCH(QString, input);
        QFETCH(uint, size);
        QFETCH(uint, bufferBytes);
        QFETCH(uint, packetsPerBuffer);
        QFETCH(int, announcements);
        QFETCH(int, bitrate);
        QFETCH(int, avgBytesPerSec);
        QFETCH(QString, codec);
        CAudioPlay player;
        QSignalSpy spy(&player, &CAudioPlay::streamParamsChanged);
        BareStreamer s(&player);
        if (input == "mp3") {
            s.streamFormat[0] = mp3Format();
        } else if (input == "pcm") {
            s.streamFormat[0] = pcm16Mono22050();
        } else if (input == "pcm8k") {
            s.streamFormat[0] = pcm16Mono22050();
            s.streamFormat[0].sampleRate = 8000;
            s.streamFormat[0].bitsPerChannel = 0; // as a compressed input would report
        } else {
            s.streamFormat[0] = mp3Format();
            s.streamFormat[0].formatId = kFormatVorbis;
            // With no fixed frame count a packet has no known duration, so the size cannot be
            // worked out from the sample rate.
            s.streamFormat[0].framesPerPacket = 0;
        }
        s.AdjustBuffer(size, 0);
        QCOMPARE(s.bufferBytes[0], bufferBytes);
        QCOMPARE(s.packetsPerBuffer[0], packetsPerBuffer);
        QCOMPARE(s.maxPacketSize[0], size ? size : 512u);
        QCOMPARE(spy.count(), announcements);
        if (announcements) {
            const QList<QVariant> args = spy.takeFirst();
            QCOMPARE(args.at(0).toString(), codec);
            QCOMPARE(args.at(1).toInt(), bitrate);
            QCOMPARE(args.at(2).toInt(), int(s.streamFormat[0].channelsPerFrame));
            QCOMPARE(args.at(3).toInt(), int(s.streamFormat[0].sampleRate));
            QCOMPARE(args.at(4).toInt(), avgBytesPerSec);
        }
    }

    void decoderSetUpSizesThePcmStream_data()
    {
        QTest::addColumn<int>("knownKbps");
        QTest::addColumn<int>("shownBitrate");
        QTest::newRow("no rate known: the PCM figure") << 0 << 86;
        QTest::newRow("the source's rate when known") << 128 << 128;
    }
    void decoderSetUpSizesThePcmStream()
    {
        QFETCH(int, knownKbps);
        QFETCH(int, shownBitrate);
        CAudioPlay player;
        if (knownKbps)
            player.SetBitrate(knownKbps);
        // Created after SetBitrate, so the single announcement expected below belongs to the
        // decoder set-up.
        QSignalSpy spy(&player, &CAudioPlay::streamParamsChanged);
        BareStreamer s(&player);
        s.streamFormat[0] = mp3Format();
        s.InitOutputDecoder();
        QVERIFY(s.decoder.ready);
        QVERIFY(!s.decoder.failed);
        QCOMPARE(s.bufferBytes[1], 65536u);
        // A PCM packet is one stereo frame of two 4-byte floats: 65536 / 8 = 8192.
        QCOMPARE(s.packetsPerBuffer[1], 8192u);
        QCOMPARE(s.streamFormat[1].formatFlags, 9u);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().at(1).toInt(), shownBitrate);
        QCOMPARE(player.bitrate, shownBitrate);
        // An input nobody can decode fails the set-up.
        s.streamFormat[0].formatId = fourCC("zzzz");
        // The same streamer still has its ready decoder from the first set-up, so both flags must
        // flip.
        s.InitOutputDecoder();
        QVERIFY(s.decoder.failed);
        QVERIFY(!s.decoder.ready);
    }

    void setBitrateOnlyWhileUnknown()
    {
        CAudioPlay player;
        player.SetBitrate(128);
        QCOMPARE(player.bitrate, 128);
        // Written directly, because SetBitrate leaves a rate that is already set alone, as the
        // next call shows with 192.
        player.bitrate = 86;
        player.SetBitrate(192);
        QCOMPARE(player.bitrate, 86);
        QCOMPARE(player.GetFileDuration(), 0L);
    }

    void deliveryByStreamAndPositionOnlyWithADevice()
    {
        CAudioPlay player;
        BareStreamer s(&player);
        s.streamFormat[0] = pcm16Mono22050();
        s.AdjustBuffer(2, 0);
        s.InitOutputDecoder();
        QVERIFY(s.decoder.ready);
        QVector<qint16> pcm(22050);
        // A square wave that changes sign every 25 samples, so 50 samples a period or 441 Hz.
        for (int i = 0; i < pcm.size(); ++i)
            pcm[i] = qint16(8000 * ((i / 25) % 2 ? 1 : -1));
        // Nobody attached: nothing delivered, the position stays.
        s.Decode(uint(pcm.size() * 2), uint(pcm.size()), pcm.data(), nullptr);
        QCOMPARE(s.position.load(), 0.0);

        CountingDevice packets(0), decoded(1);
        player.SetOutputDevice(&packets);
        player.SetOutputDevice(&decoded);
        player.SetOutputDevice(&decoded); // attached already: nothing happens
        QCOMPARE(decoded.initCalls, 1);
        QCOMPARE(decoded.setPlayerCalls, 1);
        QCOMPARE(player.attachedDevices().size(), 2);
        QVERIFY(player.deviceAttached);

        // Decode delivers its output on stream 1, while the direct call below delivers the raw
        // input on stream 0; each device must count its own stream alone.
        s.Decode(uint(pcm.size() * 2), uint(pcm.size()), pcm.data(), nullptr);
        s.AddDataStreamBuffer(reinterpret_cast<char*>(pcm.data()), uint(pcm.size() * 2), uint(pcm.size()), nullptr, 0);
        // One second at 22050 Hz is 44100 output frames: 6 passes of at most 8192.
        QCOMPARE(decoded.bytes, qint64(44100 * 8));
        QCOMPARE(decoded.buffers, 6);
        QCOMPARE(packets.buffers, 1);
        QCOMPARE(packets.packets, qint64(22050));
        QVERIFY(qAbs(s.position.load() - 1.0) < 1e-9);
        // A delivery without data goes nowhere.
        s.AddDataStreamBuffer(nullptr, 100, 1, nullptr, 0);
        s.AddDataStreamBuffer(reinterpret_cast<char*>(pcm.data()), 0, 0, nullptr, 0);
        QCOMPARE(packets.buffers, 1);

        player.RemoveOutputDevice(&decoded);
        QCOMPARE(decoded.deInitCalls, 1);
        // The flag stays set while another device remains and clears with the last one.
        QVERIFY(player.deviceAttached);
        player.RemoveOutputDevice(&packets);
        QVERIFY(!player.deviceAttached);
    }

    void endOfDataWaitsUnlessStopped_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("play-out") << false;
        QTest::newRow("after stop") << true;
    }
    void endOfDataWaitsUnlessStopped()
    {
        QFETCH(bool, stop);
        CAudioPlay player;
        QSignalSpy eof(&player, &CAudioPlay::endOfFile);
        BareStreamer s(&player);
        CountingDevice dev(1);
        player.SetOutputDevice(&dev);
        if (stop)
            s.Stop();
        s.InitEOF();
        // A stop skips the wait for the device, yet the end of file is still signalled once in
        // both cases.
        QCOMPARE(dev.waitCalls, stop ? 0 : 1);
        QCOMPARE(eof.count(), 1);
        QCOMPARE(player.status.load(), 1);
        QVERIFY(!s.endOfData);
        // The device is declared after the player and destroyed before it, so it has to be
        // detached here or the player would outlive a device it still lists.
        player.RemoveOutputDevice(&dev);
    }

    // The sound output paces the player: each chunk goes into a queue buffer of its own and the
    // delivery returns once the next buffer is free, so the first two return at once and the
    // third only after the first has played. At the end of the data the wait lasts until all
    // three have played, unless a stop came first.
    void soundOutputPacesTheDeliveries_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("play-out") << false;
        QTest::newRow("after stop") << true;
    }
    void soundOutputPacesTheDeliveries()
    {
        QFETCH(bool, stop);
        qputenv("HALVANA_AUDIO", "null");
        const double slow = 0.1; // one chunk of 186 ms plays for 1.86 s
        OutputQueue::setNullClockSpeed(slow);
        // Restores the shared clock speed on any exit, including the early return of a failed
        // check. Declared before the player and the output, it is destroyed after them.
        struct RealSpeedAgain
        {
            ~RealSpeedAgain() { OutputQueue::setNullClockSpeed(1.0); }
        } realSpeedAgain;
        // 8192 frames at 44.1 frames per ms last 185.8 ms, or 1857 ms at a tenth of the speed. The
        // checks below therefore want the second return before 928 ms and the third no earlier
        // than 1807 ms.
        const int chunkMs = int(8192 / 44.1 / slow);
        CAudioPlay player;
        QSignalSpy eof(&player, &CAudioPlay::endOfFile);
        BareStreamer s(&player);
        s.streamFormat[0] = mp3Format();
        s.InitOutputDecoder();
        QCOMPARE(s.bufferBytes[1], 65536u);
        cWavOutput output;
        player.SetOutputDevice(&output);
        // 8192 frames of two floats are 65536 bytes, exactly one buffer of stream 1.
        std::vector<float> chunk(8192 * 2, 0.25f);

        QElapsedTimer t;
        t.start();
        QList<qint64> returned;
        for (int i = 0; i < 3; ++i) {
            s.AddDataStreamBuffer(reinterpret_cast<char*>(chunk.data()), 65536, 8192, nullptr, 1);
            returned << t.elapsed();
        }
        QVERIFY(output.queue);
        QVERIFY2(returned.at(1) < chunkMs / 2, qPrintable(QString::number(returned.at(1))));
        QVERIFY2(returned.at(2) >= chunkMs - 50, qPrintable(QString::number(returned.at(2))));

        if (stop)
            s.Stop();
        s.InitEOF();
        const qint64 ended = t.elapsed();
        // After a stop, the time is measured from the third return and must stay under half a
        // chunk; without one, the limit counts from the start: 3 * 1857 - 50 = 5521 ms.
        if (stop)
            QVERIFY2(ended - returned.at(2) < chunkMs / 2, qPrintable(QString::number(ended)));
        else
            QVERIFY2(ended >= 3 * chunkMs - 50, qPrintable(QString::number(ended)));
        QCOMPARE(eof.count(), 1);
        player.RemoveOutputDevice(&output);
        QVERIFY(!output.queue);
    }

    void aDeviceMovesOnToTheNextPlayer()
    {
        CountingDevice dev(1);
        QCOMPARE(dev.bytesWritten(), 0);
        QCOMPARE(dev.recordedSeconds(), 0);
        QCOMPARE(dev.fileName(), QString());
        // Held by pointer so that it can be deleted while the second player is using the device.
        auto first = std::make_unique<CAudioPlay>();
        first->SetOutputDevice(&dev);
        CAudioPlay second;
        second.SetOutputDevice(&dev);
        QCOMPARE(dev.player, &second);
        QCOMPARE(dev.initCalls, 2);
        // The first player's late deletion leaves the device of the second alone.
        first.reset();
        QCOMPARE(dev.resetCalls, 0);
        QCOMPARE(dev.deInitCalls, 0);
        // Shows that the device is still attached to the second player after the first has gone.
        second.ResetDevices();
        QCOMPARE(dev.resetCalls, 1);
    }
};

HALVANA_TEST_MAIN_CORE(tst_streamerbuffers)
#include "tst_streamerbuffers.moc"
