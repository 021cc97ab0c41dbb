/*
 * Checks the WAV and MP3 recording writers and the rule that numbers file names, using real files
 * in a temporary folder. Most cases generate a sine, write it in buffers, then read the file back:
 * through readHeader for the raw WAV fields, and through ffprobe and sox as independent readers.
 * Other cases interrupt the writing by a killed process, a size limit or a failing write, and
 * check that the file still agrees with its header. The program doubles as its own child process:
 * started with a special argument, it writes audio and waits to be killed.
 */
#include "platform/FreeFileName.h"
#include "platform/Mp3FileWriter.h"
#include "platform/WavFileWriter.h"
#include "support/AudioTools.h"
#include "support/FileSizeLimit.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Interleaved stereo float sine, `seconds` long, starting at frame `first`.
QByteArray sine(double seconds, qint64 first = 0)
{
    // Adding 0.5 rounds to the nearest frame, so a product just below a whole number does not lose
    // one: 0.1 s gives 4410 frames, or 35280 bytes.
    const qint64 frames = qint64(seconds * WavFileWriter::kSampleRate + 0.5);
    QByteArray out(int(frames * WavFileWriter::kBytesPerFrame), Qt::Uninitialized);
    float* f = reinterpret_cast<float*>(out.data());
    for (qint64 i = 0; i < frames; ++i) {
        // The phase is computed in double and narrowed at the end, which keeps long tones exact.
        // The peak of 0.5 stays well inside the float range of -1 to 1.
        const float v = float(0.5 * std::sin(2 * M_PI * 440.0 * double(first + i) / WavFileWriter::kSampleRate));
        f[2 * i] = v;
        f[2 * i + 1] = v;
    }
    return out;
}

// The header fields as they stand in the file. A file that cannot be opened or is shorter than a
// header leaves the tags empty and the numbers zero.
struct WavHeader
{
    QByteArray riff, wave, fmt, fact, data;
    quint32 riffSize = 0, fmtSize = 0, factFrames = 0, dataSize = 0;
    quint16 tag = 0, channels = 0, blockAlign = 0, bits = 0;
    quint32 rate = 0, byteRate = 0;
};

WavHeader readHeader(const QString& path)
{
    QFile f(path);
    WavHeader h;
    if (!f.open(QIODevice::ReadOnly))
        return h;
    // Fields are taken from fixed offsets, not by walking the chunks, so this reads just the
    // layout WavFileWriter produces. If that layout changes, the offsets here must change with it.
    const QByteArray b = f.read(WavFileWriter::kHeaderBytes);
    if (b.size() < WavFileWriter::kHeaderBytes)
        return h;
    const char* p = b.constData();
    h.riff = b.mid(0, 4);
    h.riffSize = qFromLittleEndian<quint32>(p + 4);
    h.wave = b.mid(8, 4);
    h.fmt = b.mid(12, 4);
    h.fmtSize = qFromLittleEndian<quint32>(p + 16);
    h.tag = qFromLittleEndian<quint16>(p + 20);
    h.channels = qFromLittleEndian<quint16>(p + 22);
    h.rate = qFromLittleEndian<quint32>(p + 24);
    h.byteRate = qFromLittleEndian<quint32>(p + 28);
    h.blockAlign = qFromLittleEndian<quint16>(p + 32);
    h.bits = qFromLittleEndian<quint16>(p + 34);
    // The fmt body starts at 20 and takes 18 bytes, so the fact chunk begins at 38, with its size
    // at 42 and the frame count at 46. The data chunk follows at 50 with its size at 54, and the
    // audio starts at 58.
    h.fact = b.mid(38, 4);
    h.factFrames = qFromLittleEndian<quint32>(p + 46);
    h.data = b.mid(50, 4);
    h.dataSize = qFromLittleEndian<quint32>(p + 54);
    return h;
}

using AudioTools::probe;
using AudioTools::run;
using AudioTools::soxSeconds;

// An unreadable file gives an empty array, just like an empty one, so callers that need content
// must check the size.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed QVERIFY leaves this helper but not the test that called it; the test is still marked as
// failed. The data reaches the disk when `f` is destroyed on return.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Child mode "--wav-child <path> <seconds>": writes that much audio, reports, then waits to be killed.
int runWavChild(const QString& path, double seconds)
{
    WavFileWriter w;
    if (w.create(path) != AudioFileWriter::Created)
        return 2;
    const QByteArray tenth = sine(0.1);
    // Rounded to whole tenths: 3.5 s makes 35 writes of 35280 bytes, 1234800 in all. The exit
    // codes 2 and 3 tell a failed create from a failed write.
    for (int i = 0; i < int(seconds * 10 + 0.5); ++i)
        if (w.write(tenth.constData(), tenth.size()) != AudioFileWriter::Written)
            return 3;
    ::write(STDOUT_FILENO, "written\n", 8);
    // pause() returns after a handled signal, hence the loop. Since the function never returns
    // from here, `w` is not destroyed and the header stays as the last patch during writing left
    // it.
    for (;;)
        ::pause();
}
}

class tst_recordingfilewriter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void wavIsReadByFfprobeAndSox_data();
    void wavIsReadByFfprobeAndSox();
    void wavSizesPatchedAboutEverySecond();
    void wavOfKilledProcessStillPlays();
    void wavNeverPassesItsLimit_data();
    void wavNeverPassesItsLimit();
    void wavLimitAtFourGiBFitsTheHeader();
    void fullDiskLeavesValidFile_data();
    void fullDiskLeavesValidFile();
    void createNeverReplaces_data();
    void createNeverReplaces();
    void mp3HoldsExactlyThePackets();
    void mp3RefusesOtherFormats_data();
    void mp3RefusesOtherFormats();
    void freeNames_data();
    void freeNames();
    void namesOutsideTheRow_data();
    void namesOutsideTheRow();
    void firstFreeSkipsTakenNames();

private:
    // Shared by the cases and removed with the test object. The writers refuse a name that is
    // taken, so each case and each data row needs a file name of its own.
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }
};

void tst_recordingfilewriter::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void tst_recordingfilewriter::wavIsReadByFfprobeAndSox_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("chunkFrames");
    // 3 s are 132300 frames: 16 full chunks of 8192 and a last one of 1228, so a short final write
    // is covered too.
    QTest::newRow("3 s in decoder chunks") << 3.0 << 8192;
    QTest::newRow("3.5 s in small chunks") << 3.5 << 1000;
    // No write happens at all: the file must still be a valid WAV with zero audio.
    QTest::newRow("empty") << 0.0 << 8192;
}

void tst_recordingfilewriter::wavIsReadByFfprobeAndSox()
{
    QFETCH(double, seconds);
    QFETCH(int, chunkFrames);
    const QString file =
        path(QStringLiteral("plain_%1.wav").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    const QByteArray audio = sine(seconds);
    {
        WavFileWriter w;
        QCOMPARE(w.create(file), AudioFileWriter::Created);
        const int chunk = chunkFrames * WavFileWriter::kBytesPerFrame;
        for (int at = 0; at < audio.size(); at += chunk)
            QCOMPARE(w.write(audio.constData() + at, qMin(chunk, audio.size() - at)), AudioFileWriter::Written);
        QCOMPARE(w.audioBytes(), qint64(audio.size()));
        // Closed before the file is read back, because the sizes in the header may lag behind the
        // audio until then.
        QVERIFY(w.close());
    }
    const WavHeader h = readHeader(file);
    QCOMPARE(h.riff, QByteArray("RIFF"));
    QCOMPARE(h.wave, QByteArray("WAVE"));
    QCOMPARE(h.fmt, QByteArray("fmt "));
    // Format tag 3 is IEEE float. A frame is 2 channels of 4 bytes, so 8 bytes, and 44100 frames a
    // second make the byte rate 352800.
    QCOMPARE(h.tag, quint16(3));
    QCOMPARE(h.channels, quint16(2));
    QCOMPARE(h.rate, 44100u);
    QCOMPARE(h.byteRate, 352800u);
    QCOMPARE(h.blockAlign, quint16(8));
    QCOMPARE(h.bits, quint16(32));
    QCOMPARE(h.fact, QByteArray("fact"));
    QCOMPARE(h.data, QByteArray("data"));
    QCOMPARE(h.dataSize, quint32(audio.size()));
    QCOMPARE(h.factFrames, quint32(audio.size() / 8));
    // The RIFF size leaves out its own tag and size field, 8 bytes. For 3 s: 1058400 bytes of
    // audio + 50 = 1058450, in a file of 1058458 bytes.
    QCOMPARE(qint64(h.riffSize) + 8, QFileInfo(file).size());
    QCOMPARE(readAll(file).mid(WavFileWriter::kHeaderBytes), audio);

    const auto p = probe(file);
    QCOMPARE(p.value(QStringLiteral("codec_name")), QStringLiteral("pcm_f32le"));
    QCOMPARE(p.value(QStringLiteral("sample_rate")), QStringLiteral("44100"));
    QCOMPARE(p.value(QStringLiteral("channels")), QStringLiteral("2"));
    QVERIFY2(std::fabs(p.value(QStringLiteral("duration")).toDouble() - seconds) < 0.01,
             qPrintable(p.value(QStringLiteral("duration"))));
    QVERIFY2(std::fabs(soxSeconds(file) - seconds) < 0.01, qPrintable(QString::number(soxSeconds(file))));
}

void tst_recordingfilewriter::wavSizesPatchedAboutEverySecond()
{
    const QString file = path(QStringLiteral("patched.wav"));
    WavFileWriter w;
    QCOMPARE(w.create(file), AudioFileWriter::Created);
    QCOMPARE(readHeader(file).dataSize, 0u); // playable (empty) from the start
    const QByteArray tenth = sine(0.1);
    quint32 lastSeen = 0;
    for (int i = 1; i <= 35; ++i) {
        QCOMPARE(w.write(tenth.constData(), tenth.size()), AudioFileWriter::Written);
        // Read through a second file handle while the writer is still open, so it shows what
        // another program would find at this moment.
        const WavHeader h = readHeader(file);
        // What the header announces is never more than the file holds, and never more than
        // a second behind it.
        QVERIFY(h.dataSize <= quint32(w.audioBytes()));
        QVERIFY2(w.audioBytes() - h.dataSize < WavFileWriter::kPatchEveryBytes, qPrintable(QString::number(i)));
        // 50 is the 58-byte header without the first 8 bytes. All three sizes must move together,
        // or readers would disagree on the length.
        QCOMPARE(h.riffSize, h.dataSize + 50);
        QCOMPARE(h.factFrames, h.dataSize / 8);
        QVERIFY(h.dataSize >= lastSeen);
        lastSeen = h.dataSize;
    }
    // 35 tenths are 1234800 bytes, and the header must have reached at least the 3 s mark,
    // 1058400, without any close().
    QVERIFY(lastSeen >= 3 * 352800u);
}

void tst_recordingfilewriter::wavOfKilledProcessStillPlays()
{
    const QString file = path(QStringLiteral("killed.wav"));
    QProcess child;
    // Starts this same program again; main() sees the argument and runs runWavChild() instead of
    // the tests.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--wav-child"), file, QStringLiteral("3.5")});
    QVERIFY(child.waitForStarted());
    // The child reports after its last write, so waiting here keeps the kill from landing in the
    // middle of the audio.
    QVERIFY2(child.waitForReadyRead(30000), qPrintable(child.readAllStandardError()));
    QCOMPARE(child.readAllStandardOutput(), QByteArray("written\n"));
    child.kill(); // SIGKILL: no destructor, no close, no final patch
    QVERIFY(child.waitForFinished(10000));
    // Death by signal shows that the child was still waiting, and had not left early with code 2
    // or 3.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // All 3.5 s were handed over; the header announces at least the last whole second.
    QCOMPARE(QFileInfo(file).size(), WavFileWriter::kHeaderBytes + qint64(3.5 * 352800));
    const double probed = probe(file).value(QStringLiteral("duration")).toDouble();
    QVERIFY2(probed >= 3.0 && probed <= 3.5 + 0.01, qPrintable(QString::number(probed)));
    const double soxed = soxSeconds(file);
    QVERIFY2(soxed >= 3.0 && soxed <= 3.5 + 0.01, qPrintable(QString::number(soxed)));
    // sox decodes the whole announced part without complaint.
    int code = -1;
    // The null output with the stat effect makes sox read every sample. `code` starts at -1, so a
    // run that never sets it cannot pass for success.
    run(QStringLiteral("sox"), {file, QStringLiteral("-n"), QStringLiteral("stat")}, &code);
    QCOMPARE(code, 0);
}

void tst_recordingfilewriter::wavNeverPassesItsLimit_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("expectedAudio");
    // 100 frames fit exactly; an odd limit holds whole frames only.
    QTest::newRow("exact frames") << qint64(58 + 800) << qint64(800);
    // 805 bytes hold 100 frames of 8 bytes; the 5 left over stay unused.
    QTest::newRow("odd limit") << qint64(58 + 805) << qint64(800);
    QTest::newRow("header only") << qint64(58) << qint64(0);
    // Less room than the header needs must come out as zero audio, not as a negative amount.
    QTest::newRow("below the header") << qint64(10) << qint64(0);
}

void tst_recordingfilewriter::wavNeverPassesItsLimit()
{
    QFETCH(qint64, limit);
    QFETCH(qint64, expectedAudio);
    const QString file = path(QStringLiteral("limit_%1.wav").arg(limit));
    WavFileWriter w(limit);
    QCOMPARE(w.maxAudioBytes(), expectedAudio);
    QCOMPARE(w.create(file), AudioFileWriter::Created);
    const QByteArray frames = sine(0.01); // 441 frames, more than any limit above
    // 40-frame buffers until the next would not fit.
    qint64 written = 0;
    for (;;) {
        // A buffer is refused whole, never cut to fit. With room for 800 bytes, two writes make
        // 640, and the third would make 960, so it is turned down and 160 bytes stay free.
        const auto r = w.write(frames.constData(), 320);
        if (r == AudioFileWriter::LimitReached)
            break;
        QCOMPARE(r, AudioFileWriter::Written);
        written += 320;
        QVERIFY(written <= expectedAudio);
    }
    QCOMPARE(w.audioBytes(), written);
    QVERIFY(expectedAudio - written < 320);
    QVERIFY(!w.errorString().isEmpty());
    // Reaching the limit leaves an error text but is no failure of the file: closing still
    // succeeds and the sizes are right.
    QVERIFY(w.close());
    // The header is written even when the limit is smaller, so 58 bytes is the least a created
    // file can have.
    QVERIFY(QFileInfo(file).size() <= qMax<qint64>(limit, 58));
    const WavHeader h = readHeader(file);
    QCOMPARE(qint64(h.dataSize), written);
    QCOMPARE(qint64(h.riffSize) + 8, QFileInfo(file).size());
}

void tst_recordingfilewriter::wavLimitAtFourGiBFitsTheHeader()
{
    // The default limit and any larger one: the RIFF size (file size - 8) stays a 32-bit value.
    for (qint64 limit : {WavFileWriter::kMaxFileBytes, WavFileWriter::kMaxFileBytes + 1, qint64(1) << 40}) {
        // Computed without writing gigabytes. The checks below leave a single possible value,
        // 4294967240: adding 50 gives 4294967290, which fits in 32 bits, while one more frame
        // would not.
        const qint64 audio = WavFileWriter::maxAudioBytesFor(limit);
        QCOMPARE(audio % 8, qint64(0));
        QVERIFY(audio + 50 <= qint64(0xFFFFFFFFu));
        QVERIFY(audio + 50 > qint64(0xFFFFFFFFu) - 8); // and nothing is given away
    }
    QCOMPARE(WavFileWriter().maxAudioBytes(), WavFileWriter::maxAudioBytesFor(WavFileWriter::kMaxFileBytes));
}

void tst_recordingfilewriter::fullDiskLeavesValidFile_data()
{
    QTest::addColumn<bool>("wav");
    QTest::newRow("wav") << true;
    QTest::newRow("mp3") << false;
}

void tst_recordingfilewriter::fullDiskLeavesValidFile()
{
    QFETCH(bool, wav);
    const QString file = path(wav ? QStringLiteral("full.wav") : QStringLiteral("full.mp3"));
    const QByteArray chunk = sine(0.1); // 35280 bytes
    const rlim_t limit = 100000;        // room for the header and two chunks, not three
    qint64 written = 0;
    {
        // Stands in for a full disk: writes that would take a file past the limit fail.
        FileSizeLimit fsize(limit);
        WavFileWriter wavWriter;
        Mp3FileWriter mp3Writer;
        // The cast gives both branches the common base type, so the checks after the loop serve
        // either writer. Just one of the two is ever given a file.
        AudioFileWriter& w = wav ? static_cast<AudioFileWriter&>(wavWriter) : mp3Writer;
        QCOMPARE(wav ? wavWriter.create(file) : mp3Writer.create(file, Mp3FileWriter::kFormatMp3),
                 AudioFileWriter::Created);
        int failures = 0;
        // Writing goes on after the first failure on purpose: the later buffers must fail as well
        // and leave the file unchanged.
        for (int i = 0; i < 5; ++i) {
            AudioFileWriter::WriteResult r;
            if (wav) {
                r = wavWriter.write(chunk.constData(), chunk.size());
            } else {
                const AudioFileWriter::Span s{chunk.constData(), chunk.size()};
                r = mp3Writer.write(&s, 1);
            }
            if (r == AudioFileWriter::Written)
                written += chunk.size();
            else {
                QCOMPARE(r, AudioFileWriter::WriteFailed);
                ++failures;
            }
        }
        // For WAV, 58 + 2 * 35280 = 70618 bytes fit, and a third chunk would need 105898. Part of
        // that chunk could still reach the file before the limit, so a writer must take such a
        // piece back.
        QCOMPARE(written, qint64(2 * chunk.size()));
        QCOMPARE(failures, 3);
        QVERIFY(!w.errorString().isEmpty());
        QCOMPARE(w.audioBytes(), written);
        // Closing works at the limit too, as the header sizes are patched in place and the file
        // does not grow.
        QVERIFY(w.close());
    }
    // No torn buffer: the file holds exactly the buffers that were written whole.
    const qint64 header = wav ? WavFileWriter::kHeaderBytes : 0;
    QCOMPARE(QFileInfo(file).size(), header + written);
    if (wav) {
        QCOMPARE(qint64(readHeader(file).dataSize), written);
        QVERIFY(std::fabs(probe(file).value(QStringLiteral("duration")).toDouble() - 0.2) < 0.01);
        QVERIFY(std::fabs(soxSeconds(file) - 0.2) < 0.01);
    } else {
        QCOMPARE(readAll(file), chunk + chunk);
    }
}

void tst_recordingfilewriter::createNeverReplaces_data()
{
    QTest::addColumn<QString>("kind"); // what is at the name already
    QTest::newRow("file") << "file";
    // Nothing exists behind this link, yet the name is taken. An open that follows links would
    // create the target instead of refusing.
    QTest::newRow("dangling link") << "link";
    QTest::newRow("link to a file") << "filelink";
}

void tst_recordingfilewriter::createNeverReplaces()
{
    QFETCH(QString, kind);
    const QByteArray earlier("earlier recording");
    for (const QString& ext : {QStringLiteral("wav"), QStringLiteral("mp3")}) {
        const QString name = path(QStringLiteral("taken_%1.%2").arg(kind, ext));
        const QString target = path(QStringLiteral("target_%1_%2").arg(kind, ext));
        if (kind == QLatin1String("file"))
            writeFile(name, earlier);
        if (kind == QLatin1String("filelink"))
            writeFile(target, earlier);
        // For "link" the target was not written above, which is what makes the link dangle.
        if (kind != QLatin1String("file"))
            QVERIFY(QFile::link(target, name));

        WavFileWriter wav;
        Mp3FileWriter mp3;
        const auto r = ext == QLatin1String("wav") ? wav.create(name) : mp3.create(name, Mp3FileWriter::kFormatMp3);
        QCOMPARE(r, AudioFileWriter::Exists);
        QVERIFY(!wav.isOpen() && !mp3.isOpen());
        if (kind == QLatin1String("file"))
            QCOMPARE(readAll(name), earlier);
        else if (kind == QLatin1String("filelink"))
            QCOMPARE(readAll(target), earlier);
        else
            QVERIFY(!QFileInfo::exists(target)); // nothing written through the link
    }
}

void tst_recordingfilewriter::mp3HoldsExactlyThePackets()
{
    const QByteArray mp3 = readAll(TestEnv::fixture(QStringLiteral("sine440_128k_stereo.mp3")));
    // readAll() returns nothing for a missing fixture, and an empty input would let the comparison
    // below pass without testing anything.
    QVERIFY(mp3.size() > 10000);
    const QString file = path(QStringLiteral("packets.mp3"));
    {
        Mp3FileWriter w;
        QCOMPARE(w.create(file, Mp3FileWriter::kFormatMp3), AudioFileWriter::Created);
        // Buffers of uneven runs, as a parser hands them over.
        int at = 0;
        for (int n = 1; at < mp3.size(); ++n) {
            // The first span grows by 417 bytes each round: 417 + 1000, then 834 + 1000. Near the
            // end both are cut to what is left, so the second can be empty, and write() must
            // accept that.
            const int a = qMin(417 * n, mp3.size() - at);
            const int b = qMin(1000, mp3.size() - at - a);
            const AudioFileWriter::Span spans[2] = {{mp3.constData() + at, a}, {mp3.constData() + at + a, b}};
            QCOMPARE(w.write(spans, 2), AudioFileWriter::Written);
            at += a + b;
        }
        QCOMPARE(w.audioBytes(), qint64(mp3.size()));
    }
    // The writer is never closed by hand here: leaving the block destroys it, and the file must be
    // complete after that.
    const QByteArray got = readAll(file);
    QCOMPARE(got, mp3);
    QVERIFY(!got.startsWith("ID3"));
    QCOMPARE(probe(file).value(QStringLiteral("codec_name")), QStringLiteral("mp3"));
}

void tst_recordingfilewriter::mp3RefusesOtherFormats_data()
{
    QTest::addColumn<quint32>("formatId");
    QTest::addColumn<bool>("accepted");
    // The ids are four characters packed into a number, the first in the highest byte: 0x2E, 0x6D,
    // 0x70, 0x33 spell ".mp3".
    QTest::newRow(".mp3") << 0x2E6D7033u << true;
    QTest::newRow("aac ") << 0x61616320u << false;
    QTest::newRow(".mp2") << 0x2E6D7032u << false;
    QTest::newRow("lpcm") << 0x6C70636Du << false;
    QTest::newRow("none") << 0u << false;
}

void tst_recordingfilewriter::mp3RefusesOtherFormats()
{
    QFETCH(quint32, formatId);
    QFETCH(bool, accepted);
    const QString file = path(QStringLiteral("format_%1.mp3").arg(formatId));
    Mp3FileWriter w;
    QCOMPARE(w.create(file, formatId), accepted ? AudioFileWriter::Created : AudioFileWriter::Unsupported);
    QCOMPARE(QFileInfo::exists(file), accepted); // a refused format leaves no file
}

void tst_recordingfilewriter::freeNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "/r/base.mp3" << 0 << QString() << "/r/base.mp3";
    // Number 0 is the plain name. From 1 on, an underscore and at least two digits go in front of
    // the extension.
    QTest::newRow("first") << "/r/base.mp3" << 1 << QString() << "/r/base_01.mp3";
    QTest::newRow("ninth") << "/r/base.mp3" << 9 << QString() << "/r/base_09.mp3";
    QTest::newRow("tenth") << "/r/base.mp3" << 10 << QString() << "/r/base_10.mp3";
    QTest::newRow("hundredth") << "/r/base.mp3" << 100 << QString() << "/r/base_100.mp3";
    QTest::newRow("to wav") << "/r/base.mp3" << 0 << "wav"
                            << "/r/base.wav";
    QTest::newRow("to wav, second") << "/r/2024-03-01 - News Teil 2 von 3.mp3" << 2 << "wav"
                                    << "/r/2024-03-01 - News Teil 2 von 3_02.wav";
    // A dot in a folder name does not start an extension; the search for it must stop at the last
    // slash.
    QTest::newRow("dot in folder") << "/r/a.b/base" << 1 << "wav"
                                   << "/r/a.b/base_01.wav";
    // A leading dot marks a hidden file, not an extension, so the number goes at the end.
    QTest::newRow("hidden file") << "/r/.base" << 1 << QString() << "/r/.base_01";
    QTest::newRow("trailing dot") << "/r/base." << 0 << QString() << "/r/base.";
    // A trailing dot counts as an empty extension, so the number goes before it.
    QTest::newRow("trailing dot, first") << "/r/base." << 1 << QString() << "/r/base_01.";
    QTest::newRow("no extension to wav") << "/r/base" << 0 << "wav"
                                         << "/r/base.wav";
    // Building the name with chained QString::arg() calls could replace the %1 in the user's own
    // text.
    QTest::newRow("percent kept") << "/r/%1 x.mp3" << 3 << QString() << "/r/%1 x_03.mp3";
}

void tst_recordingfilewriter::freeNames()
{
    QFETCH(QString, path);
    QFETCH(int, n);
    QFETCH(QString, ext);
    QFETCH(QString, expected);
    QCOMPARE(FreeFileName::nameAt(path, n, ext), expected);
    // And back: the number of a name in the row, whatever its extension.
    QCOMPARE(FreeFileName::numberOf(path, expected), n);
}

// Names the free-name rule never makes for a row: not found in it.
void tst_recordingfilewriter::namesOutsideTheRow_data()
{
    QTest::addColumn<QString>("name");
    // Numbers are counted from the base name, so a name that already has one is not numbered again
    // within this row.
    QTest::newRow("a suffix on a suffix") << "/r/base_02_01.mp3";
    QTest::newRow("one digit") << "/r/base_2.mp3";
    QTest::newRow("zero") << "/r/base_00.mp3";
    // nameAt() writes 10 as _10, so _010 cannot be one of its names. Accepting it would give two
    // names the same number.
    QTest::newRow("a leading zero before two digits") << "/r/base_010.mp3";
    QTest::newRow("another folder") << "/r/x/base_01.mp3";
    QTest::newRow("another name") << "/r/base x.mp3";
    QTest::newRow("a longer name") << "/r/base2.mp3";
    QTest::newRow("two extensions") << "/r/base_01.mp3.part";
}

void tst_recordingfilewriter::namesOutsideTheRow()
{
    QFETCH(QString, name);
    // -1 and not 0, because 0 is the number of the base name itself.
    QCOMPARE(FreeFileName::numberOf(QStringLiteral("/r/base.mp3"), name), -1);
}

void tst_recordingfilewriter::firstFreeSkipsTakenNames()
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("rec.mp3"));
    QCOMPARE(FreeFileName::firstFree(base), base);
    writeFile(base, "x");
    writeFile(dir.filePath(QStringLiteral("rec_01.mp3")), "x");
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("rec_02.mp3"))));
    // rec.mp3 and rec_01.mp3 exist, and rec_02.mp3 is a dangling link. It counts as taken as well,
    // which matches the writers, whose create() refuses such a name.
    QCOMPARE(FreeFileName::firstFree(base), dir.filePath(QStringLiteral("rec_03.mp3")));
    // Taken MP3 names do not make a WAV name taken, and the other way round.
    QCOMPARE(FreeFileName::firstFree(base, QStringLiteral("wav")), dir.filePath(QStringLiteral("rec.wav")));
    writeFile(dir.filePath(QStringLiteral("rec.wav")), "x");
    QCOMPARE(FreeFileName::firstFree(base, QStringLiteral("wav")), dir.filePath(QStringLiteral("rec_01.wav")));
    // From a number on: a free name below it is not taken.
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("rec_01.mp3"))));
    // rec_01.mp3 is free again but lies below the start. Number 2 is the link, so the answer is 3.
    QCOMPARE(FreeFileName::firstFree(base, QString(), 2), dir.filePath(QStringLiteral("rec_03.mp3")));
    // The search begins at 7 and finds it free, although 3 to 6 are free too.
    QCOMPARE(FreeFileName::firstFree(base, QString(), 7), dir.filePath(QStringLiteral("rec_07.mp3")));
}

int main(int argc, char** argv)
{
    // Checked before any test setup, so the child does nothing but write its file and wait.
    if (argc >= 4 && qstrcmp(argv[1], "--wav-child") == 0)
        return runWavChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toDouble());
    TestEnv::setUp();
    // Has to exist before the tests run: the killed-process case asks it for the path of this
    // program.
    QCoreApplication app(argc, argv);
    tst_recordingfilewriter tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_recordingfilewriter.moc"
