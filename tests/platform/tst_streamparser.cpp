/*
 * Feeds audio fixtures, junk and plain text through a StreamParser in chunks of chosen sizes and
 * checks what comes out. Each test hands a Collector to the parser as its client pointer; the
 * parser's callbacks fill it while feed() pushes bytes, and the test then reads the totals. The
 * expected packet counts come from AudioFileReader, so two readers have to agree on the same file.
 * The Collector has to outlive the parser's calls, which is why each test declares it before
 * opening the parser.
 */
#include "platform/AudioFileReader.h"
#include "platform/StreamParser.h"
#include "support/TestMain.h"

#include <QFile>
#include <QRandomGenerator>

namespace {
struct Collector
{
    StreamFormat format;
    bool ready = false;
    int readyCalls = 0;
    // In bits per second: the tests divide it by 1000 to compare with kbps.
    uint32_t bitRate = 0;
    int packets = 0;
    int calls = 0;
    QByteArray bytes;
    // Starts true and is only ever cleared, so one bad delivery among many still shows at the end.
    bool descsConsistent = true;

    static void property(void* client, StreamParser* parser, StreamParser::Property prop)
    {
        auto* c = static_cast<Collector*>(client);
        if (prop == StreamParser::PropReadyToProducePackets) {
            // Set before the checks below: a failing QVERIFY or QCOMPARE returns from this
            // callback only, and the test body goes on with whatever was stored so far.
            c->ready = true;
            ++c->readyCalls;
            std::vector<FormatListItem> list;
            QVERIFY(parser->formatList(&list));
            QCOMPARE(int(list.size()), 1);
            QVERIFY(parser->dataFormat(&c->format));
            QVERIFY(parser->bitRate(&c->bitRate));
        }
    }
    // Offsets count from the start of this delivery's data, not from the start of the stream.
    // Packets of 417 and 418 bytes must have offsets 0 and 417, and the delivery must be 835 bytes
    // long.
    static void packetsProc(void* client, uint32_t bytes, uint32_t packets, const void* data,
                            const PacketDescription* descs)
    {
        auto* c = static_cast<Collector*>(client);
        ++c->calls;
        // Packets are whole, in order and without gaps inside one delivery.
        int64_t expect = 0;
        for (uint32_t i = 0; i < packets; ++i) {
            if (descs[i].startOffset != expect || descs[i].dataByteSize == 0)
                c->descsConsistent = false;
            expect += descs[i].dataByteSize;
        }
        // Also catches bytes at the end of the delivery that belong to no packet.
        if (expect != int64_t(bytes))
            c->descsConsistent = false;
        c->packets += int(packets);
        c->bytes.append(static_cast<const char*>(data), int(bytes));
    }
};

QByteArray readFixture(const QString& name)
{
    QFile f(TestEnv::fixture(name));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Counts packets by reading until a call fails or yields none. A file that cannot be opened gives
// -1, which no collected count can equal.
int packetsInFile(const QString& name)
{
    auto r = AudioFileReader::open(TestEnv::fixture(name));
    if (!r)
        return -1;
    std::vector<char> buf(1 << 20);
    std::vector<PacketDescription> descs(4096);
    int total = 0;
    for (;;) {
        // Both sizes are passed by pointer and n comes back as the number of packets read, so they
        // are set to the full capacity again on each pass.
        uint32_t bytes = uint32_t(buf.size());
        uint32_t n = 4096;
        if (r->readPackets(total, &bytes, descs.data(), &n, buf.data()) != kPlatformOk || n == 0)
            break;
        total += int(n);
    }
    return total;
}

// Hands over the data in pieces of chunk bytes, the last one shorter: 10 bytes in chunks of 4 go
// as 4, 4 and 2. Stops at the first status that is not kPlatformOk and returns it; empty data
// makes no call at all. The chunk must be above zero, or the loop would not advance.
PlatformStatus feed(StreamParser* p, const QByteArray& data, int chunk)
{
    for (int i = 0; i < data.size(); i += chunk) {
        const PlatformStatus st = p->parseBytes(data.constData() + i, uint32_t(std::min(chunk, data.size() - i)));
        if (st != kPlatformOk)
            return st;
    }
    return kPlatformOk;
}
} // namespace

class tst_streamparser : public QObject
{
    Q_OBJECT
private slots:
    void framesOfEveryKind_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<QString>("formatId");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("framesPerPacket");
        QTest::addColumn<int>("kbps");
        QTest::newRow("mp3 whole") << "sine440_128k_stereo.mp3" << (1 << 22) << ".mp3" << 44100 << 2 << 1152 << 128;
        QTest::newRow("mp3 4096") << "sine440_128k_stereo.mp3" << 4096 << ".mp3" << 44100 << 2 << 1152 << 128;
        QTest::newRow("mp3 odd 777") << "sine440_128k_stereo.mp3" << 777 << ".mp3" << 44100 << 2 << 1152 << 128;
        QTest::newRow("mp3 bytewise") << "beep_128k_stereo.mp3" << 1 << ".mp3" << 44100 << 2 << 1152 << 128;
        QTest::newRow("mpeg2 mono") << "sine440_mpeg2_22k_mono.mp3" << 4096 << ".mp3" << 22050 << 1 << 576 << 32;
        QTest::newRow("mp2") << "sine440.mp2" << 4096 << ".mp2" << 44100 << 2 << 1152 << 192;
        // A kbps of 0 means that no exact rate is expected, only one above zero. The format id is
        // four characters long, so the trailing space counts.
        QTest::newRow("adts") << "sine440.aac" << 4096 << "aac " << 44100 << 2 << 1024 << 0;
        QTest::newRow("adts 10s bytewise-ish") << "stream_10s.aac" << 13 << "aac " << 44100 << 2 << 1024 << 0;
    }
    void framesOfEveryKind()
    {
        QFETCH(QString, fixture);
        QFETCH(int, chunk);
        QFETCH(QString, formatId);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, framesPerPacket);
        QFETCH(int, kbps);
        const QByteArray data = readFixture(fixture);
        QVERIFY(!data.isEmpty());
        Collector c;
        // The same format constant is passed for the MP2 and ADTS rows too, so the reported format
        // has to come from the data.
        auto parser = StreamParser::open(&c, Collector::property, Collector::packetsProc, kFormatMPEGLayer3);
        QVERIFY(parser);
        QCOMPARE(feed(parser.get(), data, chunk), kPlatformOk);
        QVERIFY(c.ready);
        QCOMPARE(c.readyCalls, 1);
        QCOMPARE(QString::fromLatin1(AudioFormats::formatIdText(c.format.formatId)), formatId);
        QCOMPARE(int(c.format.sampleRate), rate);
        QCOMPARE(int(c.format.channelsPerFrame), channels);
        QCOMPARE(int(c.format.framesPerPacket), framesPerPacket);
        QCOMPARE(c.format.bytesPerPacket, 0u);
        if (kbps)
            QCOMPARE(int(c.bitRate / 1000), kbps);
        else
            QVERIFY(c.bitRate > 0);
        QVERIFY(c.descsConsistent);
        // Every frame of the file arrives, byte for byte, none twice.
        QCOMPARE(c.packets, packetsInFile(fixture));
        // This equality holds only for fixtures made of nothing but frames; one with a tag belongs
        // in a test like largeId3TagIsNoFailure.
        QCOMPARE(c.bytes.size(), data.size());
        QVERIFY(c.bytes == data);
    }

    void junkAndTagsBeforeAudio_data()
    {
        QTest::addColumn<int>("junk");
        QTest::newRow("none") << 0;
        QTest::newRow("1 byte") << 1;
        QTest::newRow("10 KB") << 10000;
        QTest::newRow("200 KB") << 200000;
    }
    void junkAndTagsBeforeAudio()
    {
        QFETCH(int, junk);
        const QByteArray audio = readFixture("sine440_128k_stereo.mp3");
        QByteArray prefix(junk, '\0');
        // Clearing bit 0x20 turns 0xFF into 0xDF, so no frame header can begin inside the junk. It
        // also rules out the character '3' (0x33), and with it an "ID3" mark.
        for (int i = 0; i < junk; ++i)
            prefix[i] = char(QRandomGenerator::global()->bounded(256) & 0xDF); // no 0xFF sync bytes
        Collector c;
        auto parser = StreamParser::open(&c, Collector::property, Collector::packetsProc, kFormatMPEGLayer3);
        // Junk and audio run together in one chunk: with 10000 bytes of junk the audio starts 1808
        // bytes into the third chunk.
        QCOMPARE(feed(parser.get(), prefix + audio, 4096), kPlatformOk);
        QVERIFY(c.ready);
        QVERIFY(c.bytes == audio);
    }

    void largeId3TagIsNoFailure()
    {
        const QByteArray data = readFixture("big_id3.mp3");
        Collector c;
        auto parser = StreamParser::open(&c, Collector::property, Collector::packetsProc, kFormatMPEGLayer3);
        QCOMPARE(feed(parser.get(), data, 4096), kPlatformOk);
        QVERIFY(c.ready);
        // The tag must not be delivered, so the packets form the tail of the file. Empty bytes
        // would pass this as well; the packet count below shows that the audio arrived.
        QVERIFY(data.endsWith(c.bytes));
        QCOMPARE(c.packets, packetsInFile("sine440_128k_stereo.mp3"));
    }

    void failsAfterLimitWithoutAudio_data()
    {
        QTest::addColumn<QByteArray>("unit");
        QTest::newRow("random") << QByteArray();
        QTest::newRow("playlist text") << QByteArray(
            "[playlist]\r\nFile1=http://example.org/a.mp3\r\nNumberOfEntries=1\r\n");
        QTest::newRow("html") << QByteArray("<html><body>Not a stream</body></html>\n");
    }
    void failsAfterLimitWithoutAudio()
    {
        QFETCH(QByteArray, unit);
        QByteArray data;
        if (unit.isEmpty()) {
            data = readFixture("garbage.mp3");
            while (data.size() < 300 * 1024)
                data += data;
        } else {
            while (data.size() < 300 * 1024)
                data += unit;
        }
        Collector c;
        auto parser = StreamParser::open(&c, Collector::property, Collector::packetsProc, kFormatMPEGLayer3);
        const int limit = int(StreamParser::kMaxBytesWithoutAudio);
        // Below the limit: no verdict yet.
        QCOMPARE(feed(parser.get(), data.left(limit - 8192), 4096), kPlatformOk);
        QVERIFY(!c.ready);
        QCOMPARE(feed(parser.get(), data.mid(limit - 8192), 4096), kPlatformErrData);
        QVERIFY(!c.ready);
        QCOMPARE(c.packets, 0);
        // Stays failed.
        QCOMPARE(parser->parseBytes(data.constData(), 100), kPlatformErrData);
    }

    void noCallbacksWithoutData()
    {
        Collector c;
        auto parser = StreamParser::open(&c, Collector::property, Collector::packetsProc, kFormatMPEGLayer3);
        // A null pointer with length zero is accepted and leaves the parser as it was: no format,
        // not ready, no delivery.
        QCOMPARE(parser->parseBytes(nullptr, 0), kPlatformOk);
        StreamFormat f;
        QVERIFY(!parser->dataFormat(&f));
        QVERIFY(!parser->readyToProducePackets());
        QCOMPARE(c.calls, 0);
    }
};

HALVANA_TEST_MAIN_CORE(tst_streamparser)
#include "tst_streamparser.moc"
