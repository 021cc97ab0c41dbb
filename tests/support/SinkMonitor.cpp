/*
 * Records what a PulseAudio sink plays and measures the samples. start() launches parec, which
 * writes raw floats to a temporary file, and a thread that notes when the file grew; stop() ends
 * both and loads the file into m_samples. From the noted arrivals, guarded by m_arrivalsLock,
 * frameAt() and clockSecondsOf() convert between steady-clock time and frame numbers, and
 * mapTrust() measures how far that conversion holds. The static analysis functions work on
 * interleaved floats from a recording or from readWav(), and pactl serves the sinks and volumes.
 */
#include "support/SinkMonitor.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace {
// Fits a frame range to the buffer; a negative or too large *to means the end. With 100 frames, 20
// to -1 becomes 20 to 100, and 150 to -1 becomes 100 to 100: a range can end up empty but not
// reversed.
void clampRange(const QVector<float>& s, int channels, int* from, int* to)
{
    const int frames = channels > 0 ? s.size() / channels : 0;
    if (*to < 0 || *to > frames)
        *to = frames;
    *from = std::max(0, std::min(*from, *to));
}

// Succeeds only when pactl ends normally with code 0 within five seconds. On failure *out keeps
// its old content and the reason goes to *error; either pointer may be null.
bool runPactl(const QStringList& args, QByteArray* out, QString* error)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("pactl %1 failed: %2")
                         .arg(args.join(QLatin1Char(' ')), QString::fromLocal8Bit(p.readAllStandardError()));
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}
}

namespace {
// The loudest channel of a volume as pactl's JSON gives it, in percent.
double loudestPercent(const QJsonObject& volume)
{
    // PulseAudio counts 65536 as 100 percent, so a value of 32768 gives 50. A volume without
    // channels leaves the -1.
    double loudest = -1.0;
    for (const QJsonValue& channel : volume)
        loudest = std::max(loudest, channel.toObject().value(QStringLiteral("value")).toDouble(-1.0) / 65536.0 * 100.0);
    return loudest;
}

// A failed pactl call and an answer that is no JSON array both give an empty array, so callers
// cannot tell them from an empty list.
QJsonArray pactlList(const QString& what)
{
    QByteArray out;
    if (!runPactl({QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("list"), what}, &out, nullptr))
        return {};
    return QJsonDocument::fromJson(out).array();
}
} // namespace

QVector<SinkMonitor::SinkInput> SinkMonitor::ownSinkInputs()
{
    QVector<SinkInput> inputs;
    for (const QJsonValue& v : pactlList(QStringLiteral("sink-inputs"))) {
        const QJsonObject o = v.toObject();
        SinkInput in;
        // The process id is a string among the stream's properties. A stream without one yields 0,
        // which is not this process's id, and is skipped.
        in.pid = o.value(QStringLiteral("properties"))
                     .toObject()
                     .value(QStringLiteral("application.process.id"))
                     .toString()
                     .toLongLong();
        if (in.pid != QCoreApplication::applicationPid())
            continue;
        in.index = o.value(QStringLiteral("index")).toInt(-1);
        in.volumePercent = loudestPercent(o.value(QStringLiteral("volume")).toObject());
        in.muted = o.value(QStringLiteral("mute")).toBool();
        inputs << in;
    }
    return inputs;
}

// Gives -1 both when no sink has this name and when the list could not be read.
double SinkMonitor::sinkVolumePercent(const QString& sink)
{
    for (const QJsonValue& v : pactlList(QStringLiteral("sinks"))) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("name")).toString() == sink)
            return loudestPercent(o.value(QStringLiteral("volume")).toObject());
    }
    return -1.0;
}

// The volume text goes to pactl unchanged, so it takes pactl's own forms, such as "50%".
bool SinkMonitor::setSinkInputVolume(int index, const QString& volume)
{
    return runPactl({QStringLiteral("set-sink-input-volume"), QString::number(index), volume}, nullptr, nullptr);
}

bool SinkMonitor::setSinkVolume(const QString& sink, const QString& volume)
{
    return runPactl({QStringLiteral("set-sink-volume"), sink, volume}, nullptr, nullptr);
}

bool SinkMonitor::privateDaemonReady(QString* why)
{
    if (!TestEnv::privatePulseAvailable(why))
        return false;
    const QString dir = QString::fromLocal8Bit(qgetenv("HALVANA_PULSE_DIR"));
    const QString server = QString::fromLocal8Bit(qgetenv("PULSE_SERVER"));
    // Keeps tests off the user's own sound server: PULSE_SERVER must be exactly the socket below
    // HALVANA_PULSE_DIR. For a folder /tmp/p that is unix:/tmp/p/runtime/native.
    if (dir.isEmpty() || server != QStringLiteral("unix:") + dir + QStringLiteral("/runtime/native")) {
        if (why)
            *why =
                QStringLiteral("PULSE_SERVER (%1) is not the private daemon of scripts/pulse-private.sh").arg(server);
        return false;
    }
    return true;
}

// ---- OwnSink ---------------------------------------------------------------------------------

SinkMonitor::OwnSink::OwnSink()
    : OwnSink(Options())
{ }

// Loads a null sink and makes it the default for streams that this process, or a child started
// later, opens from then on. On failure it returns early with m_error set and leaves the
// environment as it was.
SinkMonitor::OwnSink::OwnSink(const Options& options)
{
    static int serial = 0;
    // The process id separates test programs running at once, the serial separates several sinks
    // within one program.
    m_name = QStringLiteral("halvana_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
    QStringList args{QStringLiteral("load-module"),         QStringLiteral("module-null-sink"),
                     QStringLiteral("sink_name=") + m_name, QStringLiteral("format=") + options.format,
                     QStringLiteral("rate=%1").arg(kRate),  QStringLiteral("channels=%1").arg(kChannels)};
    if (options.noRewinds)
        args << QStringLiteral("norewinds=1");
    QByteArray out;
    if (!runPactl(args, &out, &m_error))
        return;
    bool ok = false;
    // pactl answers load-module with the new module's index, which the destructor needs to unload
    // it.
    const int module = out.trimmed().toInt(&ok);
    if (!ok) {
        m_error = QStringLiteral("pactl load-module answered %1").arg(QString::fromLocal8Bit(out));
        return;
    }
    m_module = module;
    // Saved only after the sink exists, because the destructor restores it only when a module was
    // loaded.
    m_oldSink = qgetenv("PULSE_SINK");
    qputenv("PULSE_SINK", m_name.toLocal8Bit());
}

// Puts back the PULSE_SINK found at construction, so nested sinks must go in reverse order of
// their making; otherwise the variable could name a sink already unloaded. A variable that was set
// but empty comes back as unset.
SinkMonitor::OwnSink::~OwnSink()
{
    if (m_module < 0)
        return;
    if (m_oldSink.isEmpty())
        qunsetenv("PULSE_SINK");
    else
        qputenv("PULSE_SINK", m_oldSink);
    runPactl({QStringLiteral("unload-module"), QString::number(m_module)}, nullptr, nullptr);
}

// ---- recording -------------------------------------------------------------------------------

SinkMonitor::SinkMonitor(const QString& device, const QString& server)
    : m_device(device)
    , m_server(server)
{
    // PULSE_SINK is read here, once: an OwnSink has to exist before the monitor that should listen
    // to it.
    if (m_device.isEmpty()) {
        const QString sink = QString::fromLocal8Bit(qgetenv("PULSE_SINK"));
        m_device = sink.isEmpty() ? QStringLiteral("halvana_test.monitor") : sink + QStringLiteral(".monitor");
    }
}

SinkMonitor::~SinkMonitor()
{
    // The thread must be joined before the members go, since destroying a joinable std::thread
    // terminates the program.
    stopClock();
    if (m_parec.state() != QProcess::NotRunning) {
        m_parec.kill();
        m_parec.waitForFinished(3000);
    }
}

// Returns true once parec has written its first 64 frames, so sound started afterwards falls into
// the recording. On false, m_error holds the reason.
bool SinkMonitor::start()
{
    // Ends the thread of an earlier recording; assigning a new std::thread over a joinable one
    // would terminate the program.
    stopClock();
    m_samples.clear();
    m_error.clear();
    m_file.reset(new QTemporaryFile(QDir::tempPath() + QStringLiteral("/halvana-sink-XXXXXX.raw")));
    if (!m_file->open()) {
        m_error = QStringLiteral("cannot create a temporary file for the recording");
        return false;
    }
    // Only the handle is closed. parec writes to the file by its name, and the object removes it
    // when m_file is reset.
    m_file->close();
    m_parec.setStandardOutputFile(m_file->fileName(), QIODevice::Truncate);
    if (!m_server.isEmpty()) {
        // The other server is set for parec alone; this process keeps its own PULSE_SERVER.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), m_server);
        m_parec.setProcessEnvironment(env);
    }
    // Read before parec starts, so that it lies ahead of every frame's arrival; zeroSeconds() uses
    // it as its lower limit.
    m_startedAt = now();
    m_parec.start(QStringLiteral("parec"),
                  {QStringLiteral("--device=") + m_device, QStringLiteral("--format=float32le"),
                   QStringLiteral("--rate=%1").arg(kRate), QStringLiteral("--channels=%1").arg(kChannels),
                   QStringLiteral("--raw"), QStringLiteral("--latency-msec=%1").arg(kLatencyMs)});
    if (!m_parec.waitForStarted(60000)) {
        m_error = QStringLiteral("cannot start parec: %1").arg(m_parec.errorString());
        return false;
    }
    // Polls the recording's growth for the clock of its frames.
    {
        std::lock_guard<std::mutex> guard(m_arrivalsLock);
        m_arrivals.clear();
    }
    m_clockRunning = true;
    // The thread gets its own copy of the file name, so it does not touch m_file.
    m_clock = std::thread([this, name = m_file->fileName().toLocal8Bit()] {
        qint64 lastSize = -1;
        while (m_clockRunning) {
            struct stat st;
            const auto now = std::chrono::steady_clock::now();
            if (::stat(name.constData(), &st) == 0 && st.st_size != lastSize && st.st_size > 0) {
                lastSize = st.st_size;
                // The integer division leaves out a last frame that is only partly written.
                const double frames = double(st.st_size / qint64(sizeof(float) * kChannels));
                std::lock_guard<std::mutex> guard(m_arrivalsLock);
                m_arrivals.emplace_back(std::chrono::duration<double>(now.time_since_epoch()).count(), frames);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The null sink's monitor delivers (silent) samples all the time; the first ones mean parec is recording.
    // On a loaded machine parec may take seconds to connect and record: waited for as long as it runs
    // (it ends when it cannot record), a minute at most, should the server stand still.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        // 64 frames of four-byte samples.
        if (QFileInfo(m_file->fileName()).size() >= 64 * kChannels * 4)
            return true;
        if (m_parec.state() == QProcess::NotRunning)
            break;
        // Serves as the loop's pause and also lets QProcess notice parec's exit, which it would
        // otherwise learn from an event loop.
        m_parec.waitForFinished(10);
    }
    m_error = QStringLiteral("parec on %1 records nothing: %2")
                  .arg(m_device, QString::fromLocal8Bit(m_parec.readAllStandardError()));
    stop();
    return false;
}

// Harmless to call again or without a recording. The arrivals are kept, so times can still be
// converted after stop(); the next start() clears them.
void SinkMonitor::stopClock()
{
    m_clockRunning = false;
    if (m_clock.joinable())
        m_clock.join();
}

// Finds the frame for a moment from the arrivals less than two seconds away from it. If frame 0
// lies at 100.0 s, then 101.5 s at 48000 Hz is frame 72000. Gives -1 without such arrivals; a
// moment before frame 0 also comes out negative, and a late one may lie past the end, so check the
// result against the recording.
int SinkMonitor::frameAt(std::chrono::steady_clock::time_point t) const
{
    const double seconds = std::chrono::duration<double>(t.time_since_epoch()).count();
    const double zero = zeroSeconds(seconds);
    if (zero > 1e299)
        return -1;
    return int(std::lround((seconds - zero) * kRate));
}

// Estimates when frame 0 arrived, from the arrivals near the given time, or from the whole
// recording for NaN. Delay only makes an arrival's estimate later, so the smallest one wins: at
// 48000 Hz, 19200 frames at 100.5 s say 100.1 and 28800 frames at 100.6 s say 100.0, which is
// taken. Without arrivals the result stays 1e300, which callers test with 1e299.
double SinkMonitor::zeroSeconds(double around) const
{
    double zero = 1e300;
    {
        std::lock_guard<std::mutex> guard(m_arrivalsLock);
        for (const auto& a : m_arrivals)
            if (std::isnan(around) || std::fabs(a.first - around) < 2.0)
                zero = std::min(zero, a.first - a.second / kRate);
    }
    // The bound assumes frames arrive no faster than they are played. A null sink catching up after
    // the server stood still mixes seconds at once and drives it below the start of parec, which no
    // frame of this recording can precede.
    return zero > 1e299 ? zero : std::max(zero, m_startedAt);
}

// Gathers two signs that frameAt() may be off near t: how late frames arrived from before seconds
// ahead of t to after seconds past it, and how far the estimate of frame 0 moves from second to
// second. problem() turns them into a verdict.
SinkMonitor::MapTrust SinkMonitor::mapTrust(std::chrono::steady_clock::time_point t, double before, double after) const
{
    MapTrust trust;
    const double at = std::chrono::duration<double>(t.time_since_epoch()).count();
    // Must come before the lock below: zeroSeconds() takes the same mutex, which is not recursive.
    const double zero = zeroSeconds(at);
    if (zero > 1e299)
        return trust;
    // The frames of the stretch reach the recording up to parec's latency after it.
    const double to = at + after + kLatencyMs / 1000.0;
    // Where frame 0 lies by the arrivals of each second that frameAt reads: the same second for all while
    // the frames follow the clock; apart where frames were lost, or given out twice.
    double bins[4] = {1e300, 1e300, 1e300, 1e300};
    std::lock_guard<std::mutex> guard(m_arrivalsLock);
    for (const auto& a : m_arrivals) {
        if (a.first < at - 2.0 || a.first >= at + 2.0)
            continue;
        trust.recorded = true;
        const double offset = a.first - a.second / kRate;
        // Four bins of one second run from two seconds before t to two seconds after. With t at 50
        // s, an arrival at 49.3 s falls into bin 1. The limit of 3 covers a difference that rounds
        // up to 4.
        double& bin = bins[std::min(3, int(std::floor(a.first - (at - 2.0))))];
        bin = std::min(bin, offset);
        // How much later than the map says this piece's last frame arrived.
        const double late = offset - zero;
        // Lateness counts only inside the asked stretch, while the bins use the whole four
        // seconds. lateAt is a position within the recording, not a clock time.
        if (a.first >= at - before && a.first <= to && late > trust.mostLate) {
            trust.mostLate = late;
            trust.lateAt = a.second / kRate;
        }
    }
    double lo = 1e300;
    double hi = -1e300;
    for (double bin : bins) {
        if (bin > 1e299)
            continue;
        lo = std::min(lo, bin);
        hi = std::max(hi, bin);
    }
    // Estimates of 10.00, 10.01 and 10.25 s give a drift of 0.25 s. A single filled bin has
    // nothing to compare with and gives 0.
    trust.drift = hi > lo ? hi - lo : 0.0;
    return trust;
}

// Empty when no check objects. Drift is tested before lateness, because lateness is measured
// against the very map that drift puts in doubt.
QString SinkMonitor::MapTrust::problem() const
{
    if (!recorded)
        return QStringLiteral("the monitor recorded nothing around the moment");
    if (drift > kMapToleranceSeconds)
        return QStringLiteral("the monitor's frames moved %1 s against its clock around the moment (frames lost or "
                              "given out again, as at a sink's rewind): it cannot tell where the moment lies")
            .arg(drift, 0, 'f', 3);
    if (mostLate > kLatencyMs / 1000.0)
        return QStringLiteral("the monitor's recording stalled at %1 s (frames arrived %2 s late, past parec's own "
                              "latency): it cannot tell where the sink played what")
            .arg(lateAt, 0, 'f', 3)
            .arg(mostLate, 0, 'f', 3);
    return QString();
}

QString SinkMonitor::MapTrust::text() const
{
    return QStringLiteral("the recording at most %1 s late at %2 s; its frames moved %3 s against the clock")
        .arg(mostLate, 0, 'f', 3)
        .arg(lateAt, 0, 'f', 3)
        .arg(drift, 0, 'f', 3);
}

// Reads the sink's configured latency from pactl's plain listing and returns seconds: "Latency: 0
// usec, configured 40000 usec" gives 0.04. A timeout, an unknown sink or a line without that
// figure gives 0.
double SinkMonitor::mixAhead(const QString& sink)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sinks")});
    if (!pactl.waitForFinished(5000))
        return 0.0;
    bool ours = false;
    for (const QString& line : QString::fromLocal8Bit(pactl.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        // A sink's name comes before its latency in the listing, so the flag tells whose latency
        // line follows.
        if (t.startsWith(QLatin1String("Name:")))
            ours = t.mid(5).trimmed() == sink;
        const int at = t.indexOf(QLatin1String("configured "));
        if (ours && t.startsWith(QLatin1String("Latency:")) && at > 0)
            return t.mid(at + 11).section(QLatin1Char(' '), 0, 0).toDouble() / 1e6;
    }
    return 0.0;
}

// Seconds on the steady clock, the same scale as the arrivals and m_startedAt, so that they can be
// subtracted from each other.
double SinkMonitor::now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The way back from frameAt(), but using the arrivals of the whole recording, so the two can
// differ where frames were lost. Without arrivals it falls back to the present time.
double SinkMonitor::clockSecondsOf(int frame) const
{
    // A frame cannot have reached the recording before it was recorded: the earliest arrival less
    // the frames before it bounds when frame 0 arrived.
    const double zero = zeroSeconds(std::nan(""));
    if (zero > 1e299)
        return now();
    return zero + double(frame) / kRate;
}

void SinkMonitor::stop()
{
    // The clock thread ends first, so no arrival is noted while parec shuts down.
    stopClock();
    if (m_parec.state() != QProcess::NotRunning) {
        // parec gets three seconds to end on request before it is killed; the file is read only
        // after that, when it should no longer grow.
        m_parec.terminate();
        if (!m_parec.waitForFinished(3000)) {
            m_parec.kill();
            m_parec.waitForFinished(3000);
        }
    }
    // A second call ends here and keeps the samples already loaded, because m_file is reset below.
    if (!m_file)
        return;
    QFile f(m_file->fileName());
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read the recording %1").arg(f.fileName());
        return;
    }
    const QByteArray data = f.readAll();
    // Drops an incomplete last frame: with two channels a frame has 8 bytes, so 8004 bytes give
    // 1000 frames. The copy below takes parec's little-endian floats as they are and so relies on
    // a little-endian host.
    const int frames = data.size() / int(sizeof(float) * kChannels);
    m_samples.resize(frames * kChannels);
    std::memcpy(m_samples.data(), data.constData(), size_t(m_samples.size()) * sizeof(float));
    m_file.reset();
}

// Blocks the calling thread without running its event loop, so the sound must come from another
// thread or process. The recording is longer than ms, as it includes what start() waited for.
bool SinkMonitor::record(int ms)
{
    if (!start())
        return false;
    QThread::msleep(ms);
    stop();
    return m_error.isEmpty();
}

double SinkMonitor::rmsDb(int channel, int from, int to) const
{
    return toDb(rms(channel, from, to));
}
double SinkMonitor::firstSoundSeconds(double threshold) const
{
    const int f = firstSoundFrame(threshold);
    // The -1 for "no sound" is passed on as it is, not divided into a small negative time.
    return f < 0 ? -1.0 : double(f) / kRate;
}
double SinkMonitor::lastSoundSeconds(double threshold) const
{
    const int f = lastSoundFrame(threshold);
    return f < 0 ? -1.0 : double(f) / kRate;
}

// ---- analysis --------------------------------------------------------------------------------

double SinkMonitor::rms(const QVector<float>& s, int channels, int channel, int from, int to)
{
    clampRange(s, channels, &from, &to);
    // An empty range counts as silence, which toDb() turns into -200 dB.
    if (to <= from)
        return 0.0;
    double sum = 0.0;
    for (int i = from; i < to; ++i) {
        const double x = s[i * channels + channel];
        sum += x * x;
    }
    return std::sqrt(sum / (to - from));
}

double SinkMonitor::peak(const QVector<float>& s, int channels, int channel, int from, int to)
{
    clampRange(s, channels, &from, &to);
    double p = 0.0;
    for (int i = from; i < to; ++i)
        p = std::max(p, double(std::fabs(s[i * channels + channel])));
    return p;
}

// Finds the largest jump between neighbouring frames, the trace that a click leaves. Samples 0.1,
// 0.2, 0.9 give 0.7 with *where at 1, the frame before the jump. *where stays untouched when
// nothing changes, so set it beforehand.
double SinkMonitor::largestStep(const QVector<float>& s, int channels, int channel, int from, int to, int* where)
{
    clampRange(s, channels, &from, &to);
    double step = 0.0;
    for (int n = from; n + 1 < to; ++n) {
        const double d = std::fabs(s[(n + 1) * channels + channel] - s[n * channels + channel]);
        if (d > step) {
            step = d;
            if (where)
                *where = n;
        }
    }
    return step;
}

// Runs the Goertzel recurrence, which gets the power at one frequency without a full spectrum.
// Dividing by the squared length makes ranges of different length comparable: a sine of amplitude
// 1 over whole periods gives about 0.25. An empty range gives 0.
double SinkMonitor::goertzelPower(const QVector<float>& s, int channels, int rate, int channel, double hz, int from,
                                  int to)
{
    clampRange(s, channels, &from, &to);
    const int n = to - from;
    if (n <= 0)
        return 0.0;
    const double coeff = 2.0 * std::cos(2.0 * M_PI * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (int i = from; i < to; ++i) {
        const double s0 = s[i * channels + channel] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - coeff * s1 * s2) / (double(n) * n);
}

// Measures pitch as the mean length of the periods within a quarter of the median. Periods of 48,
// 48, 48 and 480 frames at 48000 Hz have the median 48, so the 480 is dropped and the result is
// 1000 Hz. Fewer than two rising crossings give 0.
double SinkMonitor::zeroCrossingFrequency(const QVector<float>& s, int channels, int rate, int channel, int from,
                                          int to)
{
    clampRange(s, channels, &from, &to);
    // Periods between rising crossings; a dropout of the capture (or an underrun on a loaded
    // machine) shows as one long period and is left out, so only the pitch is measured.
    std::vector<double> periods;
    double previous = -1.0;
    for (int i = from + 1; i < to; ++i) {
        const double a = s[(i - 1) * channels + channel];
        const double b = s[i * channels + channel];
        // One strict and one open comparison count a sample of exactly zero once and keep b - a
        // above zero for the division. With -0.1 at frame 10 and 0.3 at frame 11 the crossing lies
        // at 10.25.
        if (a < 0.0 && b >= 0.0) {
            const double pos = (i - 1) + (-a) / (b - a); // interpolated between the two samples
            if (previous >= 0.0)
                periods.push_back(pos - previous);
            previous = pos;
        }
    }
    if (periods.empty())
        return 0.0;
    std::vector<double> sorted = periods;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = sorted[sorted.size() / 2];
    double sum = 0.0;
    int count = 0;
    for (double p : periods) {
        if (p > 0.75 * median && p < 1.25 * median) {
            sum += p;
            ++count;
        }
    }
    return count > 0 && sum > 0.0 ? count * double(rate) / sum : 0.0;
}

// Picks the strongest of the given candidates, the earlier one on a tie. It says nothing about
// loudness: silence gives power 0 throughout and so returns the first candidate. An empty list
// gives 0.
double SinkMonitor::dominantFrequency(const QVector<float>& s, int channels, int rate, int channel,
                                      const QVector<double>& candidates, int from, int to)
{
    double best = 0.0, bestPower = -1.0;
    for (double hz : candidates) {
        const double p = goertzelPower(s, channels, rate, channel, hz, from, to);
        if (p > bestPower) {
            bestPower = p;
            best = hz;
        }
    }
    return best;
}

// Walks the interleaved samples, so sound in one channel is enough. The division turns the sample
// index into a frame: index 7 in stereo is frame 3.
int SinkMonitor::firstSoundFrame(const QVector<float>& s, int channels, double threshold)
{
    for (int i = 0; i < s.size(); ++i)
        if (std::fabs(s[i]) > threshold)
            return i / channels;
    return -1;
}

int SinkMonitor::lastSoundFrame(const QVector<float>& s, int channels, double threshold)
{
    for (int i = s.size() - 1; i >= 0; --i)
        if (std::fabs(s[i]) > threshold)
            return i / channels;
    return -1;
}

double SinkMonitor::toDb(double linear)
{
    // The lower limit avoids the logarithm of zero, so silence reads as -200 dB; 0.5 reads as
    // about -6 dB.
    return 20.0 * std::log10(std::max(linear, 1e-10));
}

// Writes a stereo float WAV whose two channels both carry value(t), with t in seconds from the
// start.
bool SinkMonitor::writeFloatWav(const QString& path, double seconds, const std::function<float(double)>& value)
{
    const quint32 frames = quint32(seconds * kRate);
    // Two channels of four bytes make 8 bytes a frame.
    const quint32 dataBytes = frames * 8;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&f);
    out.setByteOrder(QDataStream::LittleEndian);
    // Without this QDataStream would write each float as eight bytes, and the sizes in the header
    // would not fit.
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    out.writeRawData("RIFF", 4);
    // The RIFF size leaves out its own 8 leading bytes: 4 for "WAVE", 24 for the format chunk and
    // 8 for the data chunk's header make 36.
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    // A 16-byte format body: type 3 for float, two channels, the rate, bytes per second, bytes per
    // frame and bits per sample.
    out << quint32(16) << quint16(3) << quint16(2) << quint32(kRate) << quint32(kRate * 8) << quint16(8) << quint16(32);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (quint32 i = 0; i < frames; ++i) {
        const float v = value(double(i) / kRate);
        out << v << v;
    }
    return out.status() == QDataStream::Ok;
}

// Walks the chunks until "data" and converts 16-bit PCM or 32-bit float to interleaved floats.
// *rate and *channels are set only on success, while *samples is already emptied when the sample
// format turns out unsupported.
bool SinkMonitor::readWav(const QString& path, QVector<float>* samples, int* rate, int* channels, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = path + QStringLiteral(": ") + why;
        return false;
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open"));
    const QByteArray d = f.readAll();
    if (d.size() < 12 || !d.startsWith("RIFF") || d.mid(8, 4) != "WAVE")
        return fail(QStringLiteral("not a WAV file"));
    const auto* u = reinterpret_cast<const uchar*>(d.constData());
    int format = 0, bits = 0, ch = 0, sr = 0;
    qint64 pos = 12;
    while (pos + 8 <= d.size()) {
        const QByteArray id = d.mid(int(pos), 4);
        const qint64 size = qFromLittleEndian<quint32>(u + pos + 4);
        const qint64 body = pos + 8;
        if (id == "fmt " && size >= 16 && body + size <= d.size()) {
            format = qFromLittleEndian<quint16>(u + body);
            ch = qFromLittleEndian<quint16>(u + body + 2);
            sr = int(qFromLittleEndian<quint32>(u + body + 4));
            bits = qFromLittleEndian<quint16>(u + body + 14);
            if (format == 0xFFFE && size >= 26) // WAVE_FORMAT_EXTENSIBLE: the subformat's first two bytes
                format = qFromLittleEndian<quint16>(u + body + 24);
        } else if (id == "data") {
            if (ch <= 0)
                return fail(QStringLiteral("data before fmt"));
            // A header may claim more data than the file holds, as when a writer was cut off; only
            // the bytes present are read.
            const qint64 len = std::min(size, qint64(d.size()) - body);
            samples->clear();
            if (format == 1 && bits == 16) {
                samples->resize(int(len / 2));
                for (int i = 0; i < samples->size(); ++i)
                    (*samples)[i] = qFromLittleEndian<qint16>(u + body + 2 * i) / 32768.0f;
            } else if (format == 3 && bits == 32) {
                samples->resize(int(len / 4));
                for (int i = 0; i < samples->size(); ++i) {
                    // Read as a little-endian integer and then copied bit by bit, so the result
                    // does not depend on the host's byte order or on alignment.
                    const quint32 bitsValue = qFromLittleEndian<quint32>(u + body + 4 * i);
                    float v;
                    std::memcpy(&v, &bitsValue, sizeof v);
                    (*samples)[i] = v;
                }
            } else {
                return fail(QStringLiteral("unsupported sample format %1/%2 bit").arg(format).arg(bits));
            }
            // Cuts an incomplete last frame, so that the length is a multiple of the channels:
            // five stereo samples become four.
            samples->resize(samples->size() - samples->size() % ch);
            *rate = sr;
            *channels = ch;
            return true;
        }
        // Chunks start at even offsets, and an odd one is followed by a pad byte that its size
        // leaves out: a body at 20 with size 5 leads to 26.
        pos = body + size + (size & 1);
    }
    return fail(QStringLiteral("no data chunk"));
}

// Adds up the periods that lie within five percent of the wanted tone's. At 48000 Hz a 1000 Hz
// tone has 48 frames a period, so lengths between 45.6 and 50.4 count, and 960 of exactly 48 make
// 0.96 s. Gaps and other pitches add nothing.
double SinkMonitor::toneSeconds(const QVector<float>& s, int channels, int rate, int channel, double hz, int from,
                                int to)
{
    clampRange(s, channels, &from, &to);
    const double period = rate / hz;
    double total = 0.0;
    double previous = -1.0;
    for (int i = from + 1; i < to; ++i) {
        const double a = s[(i - 1) * channels + channel];
        const double b = s[i * channels + channel];
        if (a < 0.0 && b >= 0.0) {
            const double pos = (i - 1) + (-a) / (b - a);
            if (previous >= 0.0 && std::fabs(pos - previous - period) < 0.05 * period)
                total += pos - previous;
            previous = pos;
        }
    }
    return total / rate;
}

// ---- continuity ------------------------------------------------------------------------------

SinkMonitor::Continuity SinkMonitor::continuity(const QVector<float>& s, int channels, int rate, int from, int to,
                                                double silence)
{
    clampRange(s, channels, &from, &to);
    Continuity c;
    // At 48000 Hz a window has 480 frames and the shortest reported gap 960. A rest shorter than a
    // window is left out of the window count, but the gap search below still covers it.
    const int window = rate / 100;
    const int minGap = rate / 50; // 20 ms
    // Takes the loudest channel, so a frame is silent only when no channel sounds.
    auto level = [&](int frame) {
        float m = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            m = std::max(m, std::fabs(s[frame * channels + ch]));
        return m;
    };
    for (int w = from; w + window <= to; w += window) {
        float p = 0.0f;
        for (int i = w; i < w + window; ++i)
            p = std::max(p, level(i));
        ++c.windows;
        if (p < silence)
            ++c.nearSilent;
    }
    int run = 0;
    // The extra pass at i == to closes a gap that lasts to the end of the range; i < to is tested
    // first, so no sample is read there.
    for (int i = from; i <= to; ++i) {
        if (i < to && level(i) < silence) {
            ++run;
            continue;
        }
        if (run >= minGap) {
            // Starts are counted from the beginning of the buffer, not from the range. At 48000 Hz
            // a run of 1200 frames ending at frame 49200 starts at 1.00 s and lasts 25 ms.
            c.gapStarts << double(i - run) / rate;
            c.gapMs << 1000.0 * run / rate;
        }
        run = 0;
    }
    return c;
}

double SinkMonitor::Continuity::longestGapMs() const
{
    double m = 0.0;
    for (double g : gapMs)
        m = std::max(m, g);
    return m;
}

QString SinkMonitor::Continuity::text() const
{
    QString t = QStringLiteral("%1 % of %2 10-ms windows near silent, %3 gaps of 20 ms or more")
                    .arg(nearSilentPercent(), 0, 'f', 1)
                    .arg(windows)
                    .arg(gapMs.size());
    if (!gapMs.isEmpty()) {
        t += QStringLiteral(" (longest %1 ms; first at").arg(longestGapMs(), 0, 'f', 0);
        // Names the first five gaps at most, which keeps the message short on a badly broken
        // recording.
        for (int i = 0; i < std::min(5, int(gapMs.size())); ++i)
            t += QStringLiteral(" %1 s/%2 ms").arg(gapStarts[i], 0, 'f', 2).arg(gapMs[i], 0, 'f', 0);
        t += QLatin1Char(')');
    }
    return t;
}

QString SinkMonitor::Continuity::problem() const
{
    // A range shorter than one window is reported as a problem, so an empty recording cannot pass
    // for an unbroken one.
    if (windows == 0)
        return QStringLiteral("nothing to measure");
    // The two tests complement each other: one gap of 20 ms fails by itself, while shorter
    // dropouts fail once near-silent windows reach one percent.
    if (nearSilentPercent() >= 1.0 || !gapMs.isEmpty())
        return text();
    return QString();
}

// ---- level -----------------------------------------------------------------------------------

SinkMonitor::Level SinkMonitor::level(const QVector<float>& s, int channels, int rate, int channel, int from, int to,
                                      double silence)
{
    Level l;
    clampRange(s, channels, &from, &to);
    // Level and continuity are taken over the same range, so that problem() can tell a quiet
    // signal from an interrupted one.
    l.db = toDb(rms(s, channels, channel, from, to));
    l.heard = continuity(s, channels, rate, from, to, silence);
    return l;
}

QString SinkMonitor::Level::text() const
{
    // Each window stands for 10 ms, so 150 windows read as 1500 ms.
    return QStringLiteral("%1 dB over %2 ms (%3)").arg(db, 0, 'f', 2).arg(heard.windows * 10).arg(heard.text());
}

QString SinkMonitor::Level::problem(double expectedDb, double toleranceDb) const
{
    // Gaps are judged first because they lower the level themselves: a tone that is silent half
    // the time measures 3 dB too low, and blaming the volume would mislead.
    const QString gap = heard.problem();
    if (!gap.isEmpty())
        return QStringLiteral("gap: the measured window was not whole, %1 dB over it (%2 dB expected): %3")
            .arg(db, 0, 'f', 2)
            .arg(expectedDb, 0, 'f', 2)
            .arg(gap);
    // A deviation equal to the tolerance already fails.
    if (std::fabs(db - expectedDb) >= toleranceDb)
        return QStringLiteral("level: %1 dB, %2 dB expected, in a whole window (%3)")
            .arg(db, 0, 'f', 2)
            .arg(expectedDb, 0, 'f', 2)
            .arg(heard.text());
    return QString();
}
