/*
 * Records fixture streams through MAC_FileWrite and checks the resulting MP3 and WAV files, the
 * signals and the behaviour when a name is taken, a folder is missing or space runs out. Feeder
 * stands in for the network reader: it parses the bytes into packets, decodes them and gives each
 * buffer to the writer, decoded sound before the packets as read. It also counts what it handed
 * over, and the tests compare the files with those counts. SignalLog keeps the writer's signals in
 * order. One test starts this program again as a child and kills it in the middle of a recording.
 */
#include "audio/MAC_FileWrite.h"
#include "audio/MAC_Streamer.h"
#include "audio/bits.h"
#include "platform/AudioDecoder.h"
#include "platform/StreamParser.h"
#include "platform/WavFileWriter.h"
#include "support/AudioTools.h"
#include "support/FileSizeLimit.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Gives an empty array for a file that cannot be opened as well as for an empty one, so tests
// check for existence separately.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY leaves only this helper when it fails: the test is marked as failed, but its caller runs
// on.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

using AudioTools::probe;
using AudioTools::run;
using AudioTools::soxSeconds;

// Reads the sound size that the header announces, which can differ from what the file holds; the
// tests compare the two. Returns 0 when the file is shorter than a header.
quint32 wavDataSize(const QString& path)
{
    const QByteArray h = readAll(path).left(WavFileWriter::kHeaderBytes);
    return h.size() == WavFileWriter::kHeaderBytes ? qFromLittleEndian<quint32>(h.constData() + 54) : 0;
}

// A reader base with nothing to read: the writer only looks at its stream formats.
class TestSource : public MAC_Streamer
{
public:
    // Has no owner and is never started: Feeder fills in streamFormat itself and does the work of
    // a running reader, which is why Start() and Reset() are empty.
    TestSource()
        : MAC_Streamer(nullptr)
    { }
    void Start() override { }
    void Reset() override { }
};

// Plays the part of a stream reader: parses bytes into packets, decodes them, and hands
// each buffer to the devices of its stream as the reader base does (decoded sound first,
// then the packets as read).
class Feeder
{
public:
    // The devices are not owned and must live as long as buffers are fed. The parser keeps this
    // object's address for its callbacks, so a Feeder must not be moved. The MP3 type is passed
    // for the AAC fixture too; the format used later is the one the parser reports.
    explicit Feeder(QList<cOutputDevice*> devices)
        : m_devices(std::move(devices))
    {
        m_parser = StreamParser::open(this, &Feeder::onProperty, &Feeder::onPackets, kFormatMPEGLayer3);
        // Room for 8192 frames of 8 bytes, two channels of 4-byte floats, which is the most that
        // one fill() in onPackets() asks for.
        m_out.resize(8192 * 8);
        m_outDescs.resize(8192);
    }

    // The parser stays the same between calls, so a stream may be fed in several parts cut
    // anywhere, even inside a frame.
    void feed(const QByteArray& bytes, int chunk = 4096)
    {
        for (int at = 0; at < bytes.size(); at += chunk) {
            // Each read in a buffer of its own, as a network read comes, with zeroed room
            // behind it (FFmpeg's parsers may look a few bytes past the end).
            const int n = qMin(chunk, bytes.size() - at);
            QByteArray read = bytes.mid(at, n);
            read.append(QByteArray(64, '\0'));
            // Passes n and not read.size(), so the 64 zeros behind the data are not taken for part
            // of the stream.
            m_parser->parseBytes(read.constData(), uint32_t(n));
        }
    }

    // The writer finds the formats here through its source pointer: streamFormat[0] for the
    // packets as read, streamFormat[1] for the decoded sound.
    TestSource source;
    QByteArray packetsDelivered; // every stream-0 byte handed over, in order
    // Times 8 this is the number of bytes that a complete WAV recording must hold, over all its
    // parts.
    qint64 framesDecoded = 0;
    int buffers0 = 0;

private:
    // Fills both formats and then makes the decoder from them, once the parser knows the stream.
    // Until then there is no decoder, and onPackets() hands over packets without decoded sound.
    static void onProperty(void* client, StreamParser* parser, StreamParser::Property p)
    {
        auto* self = static_cast<Feeder*>(client);
        if (p != StreamParser::PropReadyToProducePackets)
            return;
        parser->dataFormat(&self->source.streamFormat[0]);
        self->source.streamFormat[1] = AudioFormats::outputFormat();
        self->m_decoder =
            AudioDecoder::create(self->source.streamFormat[0], self->source.streamFormat[1], parser->codecConfig());
    }

    // What input() has to remember while one parsed buffer is decoded. index is the next packet to
    // hand out, and rebased lives here because the decoder reads the descriptions after input()
    // has returned.
    struct Pending
    {
        const char* data;
        uint32_t packets;
        const PacketDescription* descs;
        uint32_t index;
        std::vector<PacketDescription> rebased;
    };

    // Called by the decoder when it needs packets; gives as many as asked for, or as many as are
    // left.
    static PlatformStatus input(void* user, uint32_t* ioPackets, const void** data, uint32_t* bytes,
                                const PacketDescription** descriptions)
    {
        auto* p = static_cast<Pending*>(user);
        const uint32_t n = qMin(*ioPackets, p->packets - p->index);
        *ioPackets = n;
        if (n == 0) {
            *data = nullptr;
            *bytes = 0;
            // No packets and an error code end this fill() for lack of input. onPackets() ignores
            // the result and goes by the frames it got, and the same decoder goes on with the next
            // buffer.
            return -1;
        }
        // Offsets must count from the data pointer handed out. With packets of 417, 418 and 418
        // bytes at 0, 417 and 835 and index = 1, base is 417, the offsets become 0 and 418, and
        // total is 836.
        const int64_t base = p->descs[p->index].startOffset;
        p->rebased.assign(p->descs + p->index, p->descs + p->index + n);
        uint32_t total = 0;
        for (auto& d : p->rebased) {
            d.startOffset -= base;
            total += d.dataByteSize;
        }
        *data = p->data + base;
        *bytes = total;
        *descriptions = p->rebased.data();
        p->index += n;
        return 0;
    }

    // Decodes and delivers the buffer's sound first and its packets second. A writer that changes
    // to decoded sound on seeing the packets therefore gets its first sound with the next buffer.
    static void onPackets(void* client, uint32_t bytes, uint32_t packets, const void* data,
                          const PacketDescription* descs)
    {
        auto* self = static_cast<Feeder*>(client);
        if (self->m_decoder) {
            Pending pending{static_cast<const char*>(data), packets, descs, 0, {}};
            // One buffer may need several fills: 9 packets of 1152 frames are 10368 frames, so
            // 8192 and then 2176 if the decoder holds nothing back. A full fill may have left
            // frames behind, so the loop ends only when the packets are used up and a fill came
            // back short.
            for (;;) {
                uint32_t frames = 8192;
                self->m_decoder->fill(&Feeder::input, &pending, &frames, self->m_out.data(), self->m_outDescs.data());
                if (frames > 0) {
                    self->framesDecoded += frames;
                    self->deliver(1, self->m_out.data(), frames * 8, frames, self->m_outDescs.data());
                }
                if (pending.index >= pending.packets && frames < 8192)
                    break;
            }
        }
        // Noted whether or not a device takes the packets, so it serves as an independent record
        // of what an MP3 file should contain.
        self->packetsDelivered.append(static_cast<const char*>(data), int(bytes));
        ++self->buffers0;
        // The device's fields are pointers to non-const data, hence the casts.
        self->deliver(0, const_cast<char*>(static_cast<const char*>(data)), bytes, packets,
                      const_cast<PacketDescription*>(descs));
    }

    // AddData() takes no arguments, so the buffer is described in the device's fields first. The
    // pointers hold only during the call, as the next fill overwrites m_out.
    void deliver(int stream, char* data, qint64 bytes, qint64 packets, PacketDescription* descs)
    {
        for (cOutputDevice* d : m_devices) {
            // Read anew for each buffer, so a writer that changes its streamIndex during a
            // recording gets the other kind of data from the next delivery on.
            if (d->streamIndex != stream)
                continue;
            d->source = &source;
            d->data = data;
            d->dataBytes = bytes;
            d->dataPackets = packets;
            d->packetDescriptions = descs;
            d->AddData();
        }
    }

    QList<cOutputDevice*> m_devices;
    std::unique_ptr<StreamParser> m_parser;
    std::unique_ptr<AudioDecoder> m_decoder;
    std::vector<char> m_out;
    std::vector<PacketDescription> m_outDescs;
};

// The writer's signals in the order they came, as "created <path>", "finished", "error 2",
// "second".
class SignalLog : public QObject
{
public:
    // The connections end with this object. In most tests it is declared after the writer and so
    // destroyed before it, and signals from the writer's destructor are not logged.
    explicit SignalLog(MAC_FileWrite* w)
    {
        connect(w, &cOutputDevice::FileCreated, this, [this](QString f) { events << QStringLiteral("created ") + f; });
        connect(w, &cOutputDevice::RecordingFinished, this, [this] { events << QStringLiteral("finished"); });
        connect(w, &cOutputDevice::Error, this, [this](int e) { events << QStringLiteral("error %1").arg(e); });
        connect(w, &cOutputDevice::FileSizeChanged, this, [this] { events << QStringLiteral("second"); });
    }
    QStringList events;
    // Drops one kind of event and keeps the order of the rest. The number of "second" events
    // depends on the audio, so tests leave them out before they compare the whole sequence.
    QStringList without(const QString& what) const
    {
        QStringList out;
        for (const QString& e : events)
            if (e != what)
                out << e;
        return out;
    }
    int count(const QString& what) const { return events.count(what); }
};

// File type 1 asks for MP3, 2 in wavWriter() for WAV. The caller owns the writer. The encoded path
// is a temporary that lasts only until the constructor returns.
MAC_FileWrite* mp3Writer(const QString& path, int kbps = 128)
{
    return new MAC_FileWrite(QFile::encodeName(path).constData(), 1, kbps, 44000, false);
}

MAC_FileWrite* wavWriter(const QString& path)
{
    return new MAC_FileWrite(QFile::encodeName(path).constData(), 2);
}
}

class tst_mac_filewrite : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void mp3HoldsTheStationsFramesExactly_data();
    void mp3HoldsTheStationsFramesExactly();
    void wavIsReadByFfprobeAndSox();
    void wavOfKilledRecorderStillPlays();
    void oneSecondSignalPerNewSecond_data();
    void oneSecondSignalPerNewSecond();
    void setFileNameSwitchesAtTheNextBuffer_data();
    void setFileNameSwitchesAtTheNextBuffer();
    void aacWithMp3SettingGivesWav();
    void laterPartsAfterFallbackAreWav();
    void takenNameIsNeverReplaced_data();
    void takenNameIsNeverReplaced();
    void failedCreateRaisesErrorOnce_data();
    void failedCreateRaisesErrorOnce();
    void fullFileSystemRaisesErrorOnce_data();
    void fullFileSystemRaisesErrorOnce();
    void wavLimitStartsNewPart();
    void wavLimitBelowOneBufferRaisesError();
    void closingReportsEachFile();
    void bitHelpers_data();
    void bitHelpers();

private:
    // Replaced before each test row, so rows may use the same file names without meeting each
    // other's files.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString& name) const { return m_dir->filePath(name); }
};

// Runs before each row; the assignment deletes the previous directory with its files. If the check
// fails, QtTest skips the row.
void tst_mac_filewrite::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_mac_filewrite::mp3HoldsTheStationsFramesExactly_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("chunk");
    QTest::newRow("10 s stream") << "stream_10s_128k.mp3"
                                 << "stream_10s_128k.mp3" << 4096;
    // Reads of 1000 bytes do not fit the frames of 417 or 418, so frames are regularly split
    // between two reads.
    QTest::newRow("odd reads") << "stream_10s_128k.mp3"
                               << "stream_10s_128k.mp3" << 1000;
    // The tag in front of the audio is not the station's audio and stays out of the file.
    QTest::newRow("behind ID3") << "big_id3.mp3"
                                << "sine440_128k_stereo.mp3" << 4096;
    QTest::newRow("MPEG-2 mono") << "sine440_mpeg2_22k_mono.mp3"
                                 << "sine440_mpeg2_22k_mono.mp3" << 4096;
}

void tst_mac_filewrite::mp3HoldsTheStationsFramesExactly()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QFETCH(int, chunk);
    const QString file = path(QStringLiteral("rec.mp3"));
    std::unique_ptr<MAC_FileWrite> w(mp3Writer(file));
    SignalLog log(w.get());
    Feeder feeder({w.get()});
    feeder.feed(readAll(TestEnv::fixture(input)), chunk);
    // Closes the file, so that what is read back below is complete.
    w->DeInit();

    const QByteArray got = readAll(file);
    // The writer may neither change, drop nor add a byte of the packets it was handed.
    QCOMPARE(got, feeder.packetsDelivered);
    // The fixtures carry no tag and no Xing header: the recording is all of their frames,
    // save a last frame the parser had no successor for yet.
    const QByteArray frames = readAll(TestEnv::fixture(expected));
    QVERIFY(frames.startsWith(got));
    // Leaves room for one missing frame: at 128 kbit/s and 44.1 kHz a frame has 417 or 418 bytes.
    QVERIFY2(frames.size() - got.size() < 1500, qPrintable(QString::number(frames.size() - got.size())));
    QVERIFY(!got.startsWith("ID3") && !got.left(200).contains("Xing") && !got.left(200).contains("Info"));
    QCOMPARE(log.without(QStringLiteral("second")),
             (QStringList{QStringLiteral("created ") + file, QStringLiteral("finished")}));
    QCOMPARE(probe(file).value(QStringLiteral("codec_name")), QStringLiteral("mp3"));
}

void tst_mac_filewrite::wavIsReadByFfprobeAndSox()
{
    const QString file = path(QStringLiteral("rec.wav"));
    std::unique_ptr<MAC_FileWrite> w(wavWriter(file));
    Feeder feeder({w.get()});
    feeder.feed(readAll(TestEnv::fixture(QStringLiteral("stream_10s_128k.mp3"))));
    const qint64 bytes = w->bytesWritten();
    // Each decoded frame takes 8 bytes in the file, so a lost or repeated buffer shows up here.
    QCOMPARE(bytes, feeder.framesDecoded * 8);
    // One second of sound is 44100 frames * 8 bytes = 352800 bytes, and the division drops the
    // unfinished second: 9.9 s count as 9.
    QCOMPARE(w->recordedSeconds(), bytes / 352800);
    w->DeInit();

    const double seconds = double(bytes) / 352800.0;
    // Not exactly 10 s, as the parser may keep back the last frame and the decoder some of its
    // sound.
    QVERIFY2(seconds > 9.5 && seconds < 10.1, qPrintable(QString::number(seconds)));
    const auto p = probe(file);
    QCOMPARE(p.value(QStringLiteral("codec_name")), QStringLiteral("pcm_f32le"));
    QCOMPARE(p.value(QStringLiteral("sample_rate")), QStringLiteral("44100"));
    QCOMPARE(p.value(QStringLiteral("channels")), QStringLiteral("2"));
    QVERIFY(std::fabs(p.value(QStringLiteral("duration")).toDouble() - seconds) < 0.01);
    QVERIFY(std::fabs(soxSeconds(file) - seconds) < 0.01);
    // Nothing may stand behind the sound: the file is the header and the audio bytes.
    QCOMPARE(QFileInfo(file).size(), WavFileWriter::kHeaderBytes + bytes);
}

void tst_mac_filewrite::wavOfKilledRecorderStillPlays()
{
    const QString file = path(QStringLiteral("killed.wav"));
    QProcess child;
    // Starts this same program; main() sees the option and runs runRecordChild() in place of the
    // tests.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--record-child"), file});
    QVERIFY(child.waitForStarted());
    // The child prints its number only after the whole fixture is recorded, so once output arrives
    // nothing more will be written.
    QVERIFY2(child.waitForReadyRead(60000), qPrintable(child.readAllStandardError()));
    const qint64 handedOver = child.readAllStandardOutput().trimmed().toLongLong();
    QVERIFY(handedOver > 9 * 352800);
    child.kill(); // SIGKILL: no close, no final header
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // Every byte handed over is in the file, and the header announces all but the last second.
    QCOMPARE(QFileInfo(file).size(), WavFileWriter::kHeaderBytes + handedOver);
    const double announced = wavDataSize(file) / 352800.0;
    const double all = handedOver / 352800.0;
    // The header may lag behind by less than a second: with 9.95 s in the file it must announce
    // more than 8.95 s. The two programs below are expected to play just the announced part.
    QVERIFY2(announced > all - 1.0 && announced <= all, qPrintable(QString::number(announced)));
    QVERIFY(std::fabs(probe(file).value(QStringLiteral("duration")).toDouble() - announced) < 0.01);
    QVERIFY(std::fabs(soxSeconds(file) - announced) < 0.01);
}

void tst_mac_filewrite::oneSecondSignalPerNewSecond_data()
{
    QTest::addColumn<int>("fileType");
    QTest::addColumn<int>("kbps");
    QTest::addColumn<QString>("input");
    QTest::addColumn<double>("audioSeconds");
    QTest::newRow("mp3 128k") << 1 << 128 << "stream_10s_128k.mp3" << 10.0;
    // Quality says 128 kbit/s, the station sends 32: the seconds are those of the audio.
    QTest::newRow("mp3 32k station") << 1 << 128 << "sine440_mpeg2_22k_mono.mp3" << 4.0;
    QTest::newRow("mp3 quality 0 kbit/s") << 1 << 0 << "stream_10s_128k.mp3" << 10.0;
    QTest::newRow("wav") << 2 << 0 << "stream_10s_128k.mp3" << 10.0;
}

void tst_mac_filewrite::oneSecondSignalPerNewSecond()
{
    QFETCH(int, fileType);
    QFETCH(int, kbps);
    QFETCH(QString, input);
    QFETCH(double, audioSeconds);
    const QString file = path(fileType == 1 ? QStringLiteral("s.mp3") : QStringLiteral("s.wav"));
    std::unique_ptr<MAC_FileWrite> w(fileType == 1 ? mp3Writer(file, kbps) : wavWriter(file));
    QSignalSpy seconds(w.get(), &cOutputDevice::FileSizeChanged);
    Feeder feeder({w.get()});
    QList<qint64> seen;
    // Notes the count at the moment of the signal, which shows that recordedSeconds() has already
    // moved on when the signal is sent.
    connect(w.get(), &cOutputDevice::FileSizeChanged, this, [&] { seen << w->recordedSeconds(); });
    feeder.feed(readAll(TestEnv::fixture(input)));

    // One signal per whole second, each with the next second, none twice.
    const qint64 last = w->recordedSeconds();
    QVERIFY2(std::fabs(double(last) - audioSeconds) <= 1.0, qPrintable(QString::number(last)));
    // No second may be skipped or reported twice: the signals are as many as the seconds, and the
    // values seen run 1, 2, 3 and so on.
    QCOMPARE(seconds.count(), int(last));
    for (int i = 0; i < seen.size(); ++i)
        QCOMPARE(seen.at(i), qint64(i + 1));
    // Asked for 0 kbit/s, the writer ends up with 128, which is also the rate of this fixture.
    if (fileType == 1 && kbps == 0)
        QCOMPARE(w->bitRateKbps, 128);
}

void tst_mac_filewrite::setFileNameSwitchesAtTheNextBuffer_data()
{
    QTest::addColumn<int>("fileType");
    QTest::newRow("mp3") << 1;
    QTest::newRow("wav") << 2;
}

void tst_mac_filewrite::setFileNameSwitchesAtTheNextBuffer()
{
    QFETCH(int, fileType);
    const QString ext = fileType == 1 ? QStringLiteral(".mp3") : QStringLiteral(".wav");
    const QString first = path(QStringLiteral("base") + ext);
    const QString second = path(QStringLiteral("base_01") + ext);
    std::unique_ptr<MAC_FileWrite> w(fileType == 1 ? mp3Writer(first) : wavWriter(first));
    SignalLog log(w.get());
    Feeder feeder({w.get()});
    const QByteArray stream = readAll(TestEnv::fixture(QStringLiteral("stream_10s_128k.mp3")));
    // The cut takes no account of frames; the parser keeps the split one and completes it with the
    // second half.
    const int half = stream.size() / 2;
    feeder.feed(stream.left(half));
    const qint64 secondsBefore = w->recordedSeconds();
    // Half of the 10 s stream is about 5 s, so at least 4 full seconds must have been counted.
    QVERIFY(secondsBefore >= 4);
    const int eventsBefore = log.events.size();

    w->setFileName(second);
    // Nothing happens before the next buffer.
    QCOMPARE(log.events.size(), eventsBefore);
    QCOMPARE(w->fileName(), first);
    feeder.feed(stream.mid(half));
    // The count belongs to the new file. Had it gone on from the first one, it would now be near
    // 10 and not near 5.
    QVERIFY(w->recordedSeconds() < secondsBefore + 1);
    QCOMPARE(w->fileName(), second);
    w->DeInit();

    QCOMPARE(log.without(QStringLiteral("second")),
             (QStringList{QStringLiteral("created ") + first, QStringLiteral("finished"),
                          QStringLiteral("created ") + second, QStringLiteral("finished")}));
    // The seconds start again at 1 in the new file.
    const int switchAt = log.events.indexOf(QStringLiteral("created ") + second);
    // From the second "created" on, there must be as many "second" events as the new file has
    // seconds.
    QCOMPARE(log.events.mid(switchAt).count(QStringLiteral("second")), int(w->lastReportedSeconds));
    if (fileType == 1) {
        // Not a frame lost or doubled at the switch.
        QCOMPARE(readAll(first) + readAll(second), feeder.packetsDelivered);
    } else {
        // Widened to 64 bits before adding, so that the sum of two 32-bit sizes cannot wrap.
        const qint64 total = qint64(wavDataSize(first)) + wavDataSize(second);
        QCOMPARE(total, feeder.framesDecoded * 8);
        QVERIFY(std::fabs(probe(second).value(QStringLiteral("duration")).toDouble() - wavDataSize(second) / 352800.0)
                < 0.01);
    }
}

// An MP3 recording of a stream that is no MP3 turns into a WAV of the decoded sound. The ending
// changes with it, and as that .wav name is already taken, a number is added.
void tst_mac_filewrite::aacWithMp3SettingGivesWav()
{
    const QString asked = path(QStringLiteral("Sender - 2024-03-01.mp3"));
    const QString earlier = path(QStringLiteral("Sender - 2024-03-01.wav"));
    const QString expected = path(QStringLiteral("Sender - 2024-03-01_01.wav"));
    writeFile(earlier, "an earlier recording");
    std::unique_ptr<MAC_FileWrite> w(mp3Writer(asked));
    SignalLog log(w.get());
    Feeder feeder({w.get()});
    feeder.feed(readAll(TestEnv::fixture(QStringLiteral("stream_10s.aac"))));
    // The writer makes the change itself while being fed: from MP3 to WAV, and from the packets as
    // read to the decoded sound.
    QCOMPARE(w->fileType, 2);
    QCOMPARE(w->streamIndex, 1);
    QCOMPARE(w->fileName(), expected);
    const qint64 bytes = w->bytesWritten();
    w->DeInit();

    QCOMPARE(log.without(QStringLiteral("second")),
             (QStringList{QStringLiteral("created ") + expected, QStringLiteral("finished")}));
    QCOMPARE(readAll(earlier), QByteArray("an earlier recording"));
    QVERIFY(!QFileInfo::exists(asked));
    // Decoded sound only: the ADTS buffer at hand when the writer turned to WAV is not in it.
    QCOMPARE(QFileInfo(expected).size(), WavFileWriter::kHeaderBytes + bytes);
    // What was decoded from the very first read went by before the writer saw that the
    // stream is no MP3: well under half a second.
    QVERIFY(bytes <= feeder.framesDecoded * 8);
    // 176400 bytes are half a second, 352800 / 2, the most that may be missing at the start.
    QVERIFY2(bytes >= feeder.framesDecoded * 8 - 176400,
             qPrintable(QStringLiteral("%1 of %2").arg(bytes).arg(feeder.framesDecoded * 8)));
    // Two channels of 4 bytes: a cut inside a frame would swap or garble the channels from there
    // on.
    QCOMPARE(bytes % 8, 0);
    const auto p = probe(expected);
    QCOMPARE(p.value(QStringLiteral("codec_name")), QStringLiteral("pcm_f32le"));
    QVERIFY(p.value(QStringLiteral("duration")).toDouble() > 9.0);
}

// After the change to WAV, names set later still end in .mp3. The writer has to replace the ending
// and look again for a free name, since the check made for .mp3 says nothing about .wav.
void tst_mac_filewrite::laterPartsAfterFallbackAreWav()
{
    const QString base = path(QStringLiteral("Nachrichten.mp3"));
    std::unique_ptr<MAC_FileWrite> w(mp3Writer(base));
    SignalLog log(w.get());
    Feeder feeder({w.get()});
    const QByteArray stream = readAll(TestEnv::fixture(QStringLiteral("stream_10s.aac")));
    const int third = stream.size() / 3;
    feeder.feed(stream.left(third));
    // The front end's free-name check looked at ".mp3" and found the plain name free;
    // another recording holds the second ".wav" part's name.
    writeFile(path(QStringLiteral("Nachrichten_01.wav")), "another recording");
    // Asks for the first part's own name again. Nachrichten.wav is that first part and _01.wav
    // another recording, so this part must become _02.wav.
    w->setFileName(base);
    feeder.feed(stream.mid(third, third));
    // Here only the ending changes, as Nachrichten_05.wav is free.
    w->setFileName(path(QStringLiteral("Nachrichten_05.mp3")));
    feeder.feed(stream.mid(2 * third));
    w->DeInit();

    const QStringList created = log.events.filter(QStringLiteral("created "));
    QCOMPARE(created, (QStringList{QStringLiteral("created ") + path(QStringLiteral("Nachrichten.wav")),
                                   QStringLiteral("created ") + path(QStringLiteral("Nachrichten_02.wav")),
                                   QStringLiteral("created ") + path(QStringLiteral("Nachrichten_05.wav"))}));
    QCOMPARE(readAll(path(QStringLiteral("Nachrichten_01.wav"))), QByteArray("another recording"));
    QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*.mp3")}), QStringList());
    for (const QString& c : created) {
        // Cuts off the 8 characters of "created " and leaves the path.
        const QString f = c.mid(8);
        QCOMPARE(probe(f).value(QStringLiteral("codec_name")), QStringLiteral("pcm_f32le"));
        QVERIFY(wavDataSize(f) > 0);
    }
}

void tst_mac_filewrite::takenNameIsNeverReplaced_data()
{
    QTest::addColumn<int>("fileType");
    QTest::newRow("mp3") << 1;
    QTest::newRow("wav") << 2;
}

// The name asked for is an existing file and the next one a link, so the recording must land in
// taken_02. FileCreated has to report the name really used, as listeners cannot know it otherwise.
void tst_mac_filewrite::takenNameIsNeverReplaced()
{
    QFETCH(int, fileType);
    const QString ext = fileType == 1 ? QStringLiteral(".mp3") : QStringLiteral(".wav");
    const QString asked = path(QStringLiteral("taken") + ext);
    writeFile(asked, "earlier");
    // A link at the next name (pointing nowhere) counts as taken too.
    QVERIFY(QFile::link(path(QStringLiteral("elsewhere")), path(QStringLiteral("taken_01") + ext)));
    std::unique_ptr<MAC_FileWrite> w(fileType == 1 ? mp3Writer(asked) : wavWriter(asked));
    QSignalSpy created(w.get(), &cOutputDevice::FileCreated);
    Feeder feeder({w.get()});
    feeder.feed(readAll(TestEnv::fixture(QStringLiteral("sine440_128k_stereo.mp3"))));
    w->DeInit();
    QCOMPARE(created.count(), 1);
    QCOMPARE(created.at(0).at(0).toString(), path(QStringLiteral("taken_02") + ext));
    QCOMPARE(w->fileName(), path(QStringLiteral("taken_02") + ext));
    QCOMPARE(readAll(asked), QByteArray("earlier"));
    // Opening the link for writing would have created its target, so the target must still be
    // missing.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("elsewhere"))));
}

void tst_mac_filewrite::failedCreateRaisesErrorOnce_data()
{
    QTest::addColumn<int>("fileType");
    QTest::newRow("mp3") << 1;
    QTest::newRow("wav") << 2;
}

// The folder does not exist, so no file can be created. Many buffers follow the first, yet the
// error may come only once, and the folder must not be made.
void tst_mac_filewrite::failedCreateRaisesErrorOnce()
{
    QFETCH(int, fileType);
    const QString asked = path(fileType == 1 ? QStringLiteral("missing/rec.mp3") : QStringLiteral("missing/rec.wav"));
    std::unique_ptr<MAC_FileWrite> w(fileType == 1 ? mp3Writer(asked) : wavWriter(asked));
    SignalLog log(w.get());
    Feeder feeder({w.get()});
    feeder.feed(readAll(TestEnv::fixture(QStringLiteral("sine440_128k_stereo.mp3"))));
    // No file, so no FileCreated; one error for the whole recording.
    QCOMPARE(log.events, QStringList{QStringLiteral("error 2")});
    QVERIFY(w->failed);
    QCOMPARE(w->bytesWritten(), 0);
    // Expected for both types: an MP3 writer that cannot create its file has also gone over to a
    // WAV name, and still just one error is raised.
    QVERIFY(w->fileName().endsWith(QStringLiteral("missing/rec.wav")));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("missing"))));
}

void tst_mac_filewrite::fullFileSystemRaisesErrorOnce_data()
{
    QTest::addColumn<int>("fileType");
    QTest::newRow("mp3") << 1;
    QTest::newRow("wav") << 2;
}

void tst_mac_filewrite::fullFileSystemRaisesErrorOnce()
{
    QFETCH(int, fileType);
    const QString file = path(fileType == 1 ? QStringLiteral("full.mp3") : QStringLiteral("full.wav"));
    std::unique_ptr<MAC_FileWrite> w(fileType == 1 ? mp3Writer(file) : wavWriter(file));
    SignalLog log(w.get());
    Feeder feeder({w.get()});
    qint64 written = 0;
    {
        // Lives in a block of its own, so the limit is lifted before the checks read the files and
        // start other programs.
        FileSizeLimit limit(300000); // about 1 s of WAV, 19 s of MP3: both hit it
        // The MP3 row needs the 60 s fixture: 10 s at 128 kbit/s are only 160000 bytes and would
        // stay below the limit.
        feeder.feed(readAll(TestEnv::fixture(fileType == 1 ? QStringLiteral("sine440_60s.mp3")
                                                           : QStringLiteral("stream_10s_128k.mp3"))));
        written = w->bytesWritten();
        w->DeInit();
    }
    // The buffers that come after the failed write must not raise the error again, and the file is
    // still closed and reported.
    QCOMPARE(log.count(QStringLiteral("error 2")), 1);
    QCOMPARE(log.events.first(), QStringLiteral("created ") + file);
    QCOMPARE(log.events.last(), QStringLiteral("finished"));
    QVERIFY(written > 0);
    if (fileType == 1) {
        // Whole buffers only, in order.
        QCOMPARE(QFileInfo(file).size(), written);
        QVERIFY(feeder.packetsDelivered.startsWith(readAll(file)));
    } else {
        QVERIFY(QFileInfo(file).size() <= 300000);
        // The header must match the sound that really got in. It lies at the start of the file, so
        // rewriting it needs no further space.
        QCOMPARE(qint64(wavDataSize(file)), written);
        QCOMPARE(QFileInfo(file).size(), WavFileWriter::kHeaderBytes + written);
        QVERIFY(std::fabs(soxSeconds(file) - written / 352800.0) < 0.01);
    }
    QCOMPARE(probe(file).value(QStringLiteral("codec_name")),
             fileType == 1 ? QStringLiteral("mp3") : QStringLiteral("pcm_f32le"));
}

// Sound that no longer fits goes into a new numbered part. About 3.5 MB of sound with a limit of 1
// MB makes four parts, each with its own "created" and "finished" and with no error.
void tst_mac_filewrite::wavLimitStartsNewPart()
{
    const QString file = path(QStringLiteral("long.wav"));
    std::unique_ptr<MAC_FileWrite> w(wavWriter(file));
    const qint64 limit = 1000000; // 2.8 s of sound
    // Set before the first buffer, so that it holds from the first part on.
    w->setWavSizeLimit(limit);
    SignalLog log(w.get());
    Feeder feeder({w.get()});
    feeder.feed(readAll(TestEnv::fixture(QStringLiteral("stream_10s_128k.mp3"))));
    w->DeInit();

    QCOMPARE(log.count(QStringLiteral("error 2")), 0);
    const QStringList parts{file, path(QStringLiteral("long_01.wav")), path(QStringLiteral("long_02.wav")),
                            path(QStringLiteral("long_03.wav"))};
    QStringList expected;
    for (const QString& p : parts)
        expected << QStringLiteral("created ") + p << QStringLiteral("finished");
    QCOMPARE(log.without(QStringLiteral("second")), expected);
    qint64 total = 0;
    for (const QString& p : parts) {
        const qint64 size = QFileInfo(p).size();
        QVERIFY2(size <= limit, qPrintable(p));
        // The limit counts the whole file, so the announced sound and the header together must
        // give the size that was compared with it.
        QCOMPARE(qint64(wavDataSize(p)) + WavFileWriter::kHeaderBytes, size);
        total += wavDataSize(p);
    }
    QCOMPARE(total, feeder.framesDecoded * 8); // nothing lost at the cuts
}

// One decoded MP3 frame alone is 1152 * 8 = 9216 bytes, so no buffer fits below 1000 and a new
// part would not help. The writer must stop with an error and not go on opening parts.
void tst_mac_filewrite::wavLimitBelowOneBufferRaisesError()
{
    const QString file = path(QStringLiteral("tiny.wav"));
    std::unique_ptr<MAC_FileWrite> w(wavWriter(file));
    w->setWavSizeLimit(1000);
    SignalLog log(w.get());
    Feeder feeder({w.get()});
    feeder.feed(readAll(TestEnv::fixture(QStringLiteral("sine440_128k_stereo.mp3"))));
    w->DeInit();
    QCOMPARE(log.count(QStringLiteral("error 2")), 1);
    // One valid WAV of no sound; no chain of empty parts.
    QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*.wav")}), QStringList{QStringLiteral("tiny.wav")});
    QCOMPARE(wavDataSize(file), 0u);
    QCOMPARE(QFileInfo(file).size(), WavFileWriter::kHeaderBytes);
}

void tst_mac_filewrite::closingReportsEachFile()
{
    const QString file = path(QStringLiteral("c.mp3"));
    // A plain pointer, as the writer is deleted below while the log still listens.
    auto* w = mp3Writer(file);
    SignalLog log(w);
    // Attached, never fed: no file is made.
    w->Init();
    // A close is reported even when no file was made, so "finished" is not proof that a "created"
    // came before.
    w->DeInit();
    QCOMPARE(log.events, QStringList{QStringLiteral("finished")});
    QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(w->fileName(), file);
    // Without a path after the close, later buffers make no file.
    Feeder feeder({w});
    // Init() alone does not bring back the path that the close has used up.
    w->Init();
    feeder.feed(readAll(TestEnv::fixture(QStringLiteral("sine440_128k_stereo.mp3"))));
    QVERIFY(!QFileInfo::exists(file));
    // A new name brings it back, and Reset closes that file.
    w->setFileName(file);
    feeder.feed(readAll(TestEnv::fixture(QStringLiteral("sine440_128k_stereo.mp3"))));
    QVERIFY(QFileInfo(file).size() > 0);
    // Forgets the events so far, so the next check sees only what Reset() sends.
    log.events.clear();
    w->Reset();
    QCOMPARE(log.events, QStringList{QStringLiteral("finished")});
    // The destructor reports once more, although Reset() has already closed the file, so a
    // listener must cope with a repeated "finished". The Feeder still holds the pointer, so
    // nothing may be fed after this.
    delete w;
    QCOMPARE(log.events, (QStringList{QStringLiteral("finished"), QStringLiteral("finished")}));
}

// Positions count from the highest bit, and the new bits are the low ones of the last argument.
// For example 0x92 with position 0, count 4 and 0xB: 1001 0010 becomes 1011 0010.
void tst_mac_filewrite::bitHelpers_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("top bit") << 0x00 << 0 << 1 << 1 << "00000000"
                             << "10000000";
    QTest::newRow("padding bit of a frame header") << 0x90 << 6 << 1 << 1 << "10010000"
                                                   << "10010010";
    QTest::newRow("bit rate index") << 0x92 << 0 << 4 << 0xB << "10010010"
                                    << "10110010";
    // The low three bits of 0xF0 are 000, so positions 2 to 4 are cleared; its set high bits must
    // not spill into the neighbours.
    QTest::newRow("low bits only") << 0xFF << 2 << 3 << 0xF0 << "11111111"
                                   << "11000111";
    // The full width of 8 bits, where the mask has to cover the whole byte.
    QTest::newRow("clear all") << 0xFF << 0 << 8 << 0 << "11111111"
                               << "00000000";
}

void tst_mac_filewrite::bitHelpers()
{
    QFETCH(int, value);
    QFETCH(int, position);
    QFETCH(int, count);
    QFETCH(int, bits);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QCOMPARE(bits::binstr(static_cast<unsigned char>(value)), before);
    const unsigned char out =
        bits::setbits(static_cast<unsigned char>(value), position, count, static_cast<unsigned char>(bits));
    QCOMPARE(bits::binstr(out), after);
    const unsigned char two[2] = {static_cast<unsigned char>(value), out};
    // The form for several bytes joins them without a separator.
    QCOMPARE(bits::binstr(two, 2), before + after);
}

// Child mode "--record-child <path>": records the 10 s fixture as WAV, prints the audio bytes
// written and waits to be killed, its file still open.
static int runRecordChild(const QString& file)
{
    MAC_FileWrite* w = wavWriter(file); // never deleted: the process is killed
    Feeder* feeder = new Feeder({w});
    feeder->feed(readAll(TestEnv::fixture(QStringLiteral("stream_10s_128k.mp3"))));
    const QByteArray line = QByteArray::number(w->bytesWritten()) + '\n';
    // Written straight to the descriptor and not through a buffered stream, as a number left in a
    // buffer would never reach the waiting parent.
    if (::write(STDOUT_FILENO, line.constData(), size_t(line.size())) != line.size())
        return 2;
    // pause() returns when a signal has been handled, so it is called again until the process is
    // killed.
    for (;;)
        ::pause();
}

// Written out here because of the child mode, which has to be recognised before QtTest sees the
// arguments and rejects the unknown option. The child also skips TestEnv::setUp() and runs no
// tests.
int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--record-child") == 0) {
        QCoreApplication app(argc, argv);
        return runRecordChild(QString::fromLocal8Bit(argv[2]));
    }
    TestEnv::setUp();
    QCoreApplication app(argc, argv);
    tst_mac_filewrite tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_mac_filewrite.moc"
