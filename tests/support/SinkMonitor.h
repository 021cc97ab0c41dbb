#pragma once
#include "support/TestEnv.h"

#include <QProcess>
#include <QString>
#include <QTemporaryFile>
#include <QVector>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Sound tests: records what a sink of the private PulseAudio daemon plays (parec on its monitor,
// float32 stereo 44100 Hz) and measures it. Recording goes into a temporary file, so a test may
// block (e.g. wait for a player) while parec keeps running.
class SinkMonitor
{
public:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;
    // parec's latency: above what any player asks for, so that the listener never drives the sink
    // (a listener at tens of ms makes the sink read in small steps and hides a player's dropouts).
    static constexpr int kLatencyMs = 250;

    // What a listener hears as dropouts of a steady tone over a stretch of a recording.
    struct Continuity
    {
        int windows = 0;    // 10 ms windows
        int nearSilent = 0; // of them with a peak below the silence level
        double nearSilentPercent() const { return windows ? 100.0 * nearSilent / windows : 0.0; }
        QVector<double> gapStarts; // seconds into the recording
        QVector<double> gapMs;     // each gap's length: samples below the silence level for 20 ms or more
        double longestGapMs() const;
        // Empty when continuous: near-silent windows under 1 % and no gap; else what was heard.
        QString problem() const;
        QString text() const;
    };
    // Frames [from, to) of a tone whose level stays well above `silence`.
    static Continuity continuity(const QVector<float>& s, int channels, int rate, int from, int to,
                                 double silence = 0.01);
    Continuity continuity(int from = 0, int to = -1, double silence = 0.01) const
    {
        return continuity(m_samples, kChannels, kRate, from, to, silence);
    }

    // A level measured over a window, with what was heard of the sound there: a window with a dropout
    // reads low for the dropout, not for the gain, and a level test says which of the two it met.
    struct Level
    {
        double db = -999.0;
        Continuity heard; // the window's, every channel
        // Empty when the window was whole and its level within toleranceDb of expectedDb; else "gap: ..."
        // (a dropout inside the window, whatever its level) or "level: ..." (whole, at another level).
        QString problem(double expectedDb, double toleranceDb) const;
        QString text() const; // the level and the window's continuity
    };
    // One channel's level over frames [from, to); the window is whole when no 10 ms of it stays below
    // `silence` on every channel.
    static Level level(const QVector<float>& s, int channels, int rate, int channel, int from, int to,
                       double silence = 0.001);
    Level level(int channel, int from, int to, double silence = 0.001) const
    {
        return level(m_samples, kChannels, kRate, channel, from, to, silence);
    }

    // A null sink of the test process's own on the private daemon. While it lives, PULSE_SINK points at it,
    // so everything this process and its children play lands there and parallel sound tests do not mix.
    // The default sink stays the daemon's own.
    class OwnSink
    {
    public:
        struct Options
        {
            // The sink's sample format: float32le, or s16le / s32le as sound cards run.
            QString format = QStringLiteral("float32le");
            // A sink that never rewinds: its monitor gives out a new stream's first milliseconds as they
            // are heard, where a rewinding sink mixes them again after its monitor gave them out.
            // Where a start or a jump is judged.
            bool noRewinds = false;
        };
        OwnSink();
        explicit OwnSink(const Options& options);
        ~OwnSink();
        OwnSink(const OwnSink&) = delete;
        OwnSink& operator=(const OwnSink&) = delete;
        bool ok() const { return m_module >= 0; }
        QString name() const { return m_name; }
        QString monitor() const { return m_name + QStringLiteral(".monitor"); }
        QString errorText() const { return m_error; }

    private:
        QString m_name;
        QByteArray m_oldSink;
        int m_module = -1;
        QString m_error;
    };

    // A playback stream on the server ($PULSE_SERVER), as a mixer shows it.
    struct SinkInput
    {
        int index = -1;
        qint64 pid = 0;              // of the client that plays it
        double volumePercent = -1.0; // the stream's own volume, its loudest channel
        bool muted = false;
    };
    // The playback streams of this process.
    static QVector<SinkInput> ownSinkInputs();
    // A sink's own volume in percent (its loudest channel); -1 when the server does not say.
    static double sinkVolumePercent(const QString& sink);
    // A mixer sets a stream's volume, or a sink's (pactl set-sink-input-volume, set-sink-volume).
    static bool setSinkInputVolume(int index, const QString& volume);
    static bool setSinkVolume(const QString& sink, const QString& volume);

    // True when $PULSE_SERVER is the test command's private daemon (scripts/pulse-private.sh) and it
    // answers; never true for a user's own server. why: the reason otherwise.
    static bool privateDaemonReady(QString* why = nullptr);

    // device: a source name; empty = "$PULSE_SINK.monitor" when PULSE_SINK is set, else "halvana_test.monitor".
    // server: a PulseAudio server to record from instead of $PULSE_SERVER.
    explicit SinkMonitor(const QString& device = QString(), const QString& server = QString());
    ~SinkMonitor();
    SinkMonitor(const SinkMonitor&) = delete;
    SinkMonitor& operator=(const SinkMonitor&) = delete;

    bool start();        // starts parec (one continuous recording) and waits until the first samples arrive
    void stop();         // ends the recording and loads the samples
    bool record(int ms); // start, wait ms, stop
    QString device() const { return m_device; }
    // The frame of the recording that the sink played at a moment of the steady clock. Each piece
    // of the recording arrives after the sink mixed its last frame, so the earliest arrival less
    // the frames before it, over the two seconds around the moment (the sink's latency changes as
    // streams come and go), bounds when frame 0 was mixed. -1 without a recording.
    int frameAt(std::chrono::steady_clock::time_point t) const;
    // Whether frameAt holds around a moment: its map rests on frames reaching the recording as the sink
    // mixes them. Frames lost, or given out twice (a sink that rewinds after its monitor gave them out),
    // shift it without a word, and so does a recording that stood still past parec's latency; then a
    // test cannot tell where a moment lies and must not judge there.
    struct MapTrust
    {
        // The latest any piece of the recording arrived against the map over the stretch judged
        // (seconds): the sink or parec stood still that long.
        double mostLate = 0.0;
        double lateAt = 0.0; // when (seconds of the recording)
        // How far the frames moved against the clock over the seconds the map reads: where frame 0
        // lies by each second's arrivals, the latest less the earliest.
        double drift = 0.0;
        bool recorded = false; // any arrivals around the moment at all
        // Empty when the map holds: drift within kMapToleranceSeconds and no stall past parec's latency.
        QString problem() const;
        QString text() const;
    };
    // More drift than this and a stretch's place in the recording is not known well enough to judge a
    // change heard within 0.1 s.
    static constexpr double kMapToleranceSeconds = 0.03;
    // The map around t, over [t - before, t + after] (seconds), and the two seconds either side that
    // frameAt reads.
    MapTrust mapTrust(std::chrono::steady_clock::time_point t, double before, double after) const;

    // How far ahead of the moment a null sink mixes (its configured latency, seconds): its monitor
    // delivers each piece that much early, while a stream's volume, mute or flush takes effect at the
    // moment (the server takes back what was mixed ahead). So what the sink plays at t is
    // frameAt(t - mixAhead(sink)).
    static double mixAhead(const QString& sink);
    QString errorText() const { return m_error; }

    // The recording on the clock: seconds of the steady clock (now()) at which a frame reached the
    // recording. While it records, a thread notes how far the recording is at each moment; a frame
    // is placed at the earliest moment the notes allow (it cannot have arrived before it was recorded).
    static double now();
    double clockSecondsOf(int frame) const;

    const QVector<float>& samples() const { return m_samples; } // interleaved L, R
    int frames() const { return m_samples.size() / kChannels; }
    double seconds() const { return double(frames()) / kRate; }

    // Measures over frames [from, to) of one channel (0 = left, 1 = right); to < 0 means the end.
    double rms(int channel, int from = 0, int to = -1) const { return rms(m_samples, kChannels, channel, from, to); }
    double rmsDb(int channel, int from = 0, int to = -1) const;
    double peak(int channel, int from = 0, int to = -1) const { return peak(m_samples, kChannels, channel, from, to); }
    // The largest change from one frame to the next within frames [from, to) of a channel (a click shows
    // as a step above the tone's own); *where, when given: the frame before the first such step.
    double largestStep(int channel, int from, int to, int* where = nullptr) const
    {
        return largestStep(m_samples, kChannels, channel, from, to, where);
    }
    // Frequency from the rising zero crossings (a pure tone's pitch to a fraction of a hertz).
    double zeroCrossingFrequency(int channel, int from = 0, int to = -1) const
    {
        return zeroCrossingFrequency(m_samples, kChannels, kRate, channel, from, to);
    }
    // The candidate with the most energy (Goertzel).
    double dominantFrequency(int channel, const QVector<double>& candidates, int from = 0, int to = -1) const
    {
        return dominantFrequency(m_samples, kChannels, kRate, channel, candidates, from, to);
    }
    // First/last frame where any channel's magnitude exceeds threshold; -1 when all is silent.
    int firstSoundFrame(double threshold = 0.01) const { return firstSoundFrame(m_samples, kChannels, threshold); }
    int lastSoundFrame(double threshold = 0.01) const { return lastSoundFrame(m_samples, kChannels, threshold); }
    double firstSoundSeconds(double threshold = 0.01) const;
    double lastSoundSeconds(double threshold = 0.01) const;

    // The same measures over any interleaved buffer (e.g. a decoded fixture).
    static double rms(const QVector<float>& s, int channels, int channel, int from = 0, int to = -1);
    static double peak(const QVector<float>& s, int channels, int channel, int from = 0, int to = -1);
    static double largestStep(const QVector<float>& s, int channels, int channel, int from, int to,
                              int* where = nullptr);
    static double goertzelPower(const QVector<float>& s, int channels, int rate, int channel, double hz, int from = 0,
                                int to = -1);
    static double zeroCrossingFrequency(const QVector<float>& s, int channels, int rate, int channel, int from = 0,
                                        int to = -1);
    static double dominantFrequency(const QVector<float>& s, int channels, int rate, int channel,
                                    const QVector<double>& candidates, int from = 0, int to = -1);
    // Seconds of a tone of hz heard: the periods between rising zero crossings that last 1/hz.
    static double toneSeconds(const QVector<float>& s, int channels, int rate, int channel, double hz, int from = 0,
                              int to = -1);
    double toneSeconds(int channel, double hz, int from = 0, int to = -1) const
    {
        return toneSeconds(m_samples, kChannels, kRate, channel, hz, from, to);
    }
    static int firstSoundFrame(const QVector<float>& s, int channels, double threshold = 0.01);
    static int lastSoundFrame(const QVector<float>& s, int channels, double threshold = 0.01);
    static double toDb(double linear);
    // Writes a stereo IEEE-float WAV at kRate whose every sample is value(seconds).
    static bool writeFloatWav(const QString& path, double seconds, const std::function<float(double)>& value);
    // Reads a PCM WAV (s16 or float32) as interleaved floats.
    static bool readWav(const QString& path, QVector<float>* samples, int* rate, int* channels,
                        QString* error = nullptr);

private:
    QString m_device;
    QString m_server;
    QProcess m_parec;
    std::unique_ptr<QTemporaryFile> m_file;
    QVector<float> m_samples;
    QString m_error;
    void stopClock();
    // When frame 0 was recorded, from the arrivals within two seconds of `around` (all if NaN).
    double zeroSeconds(double around) const;
    double m_startedAt = 0.0; // steady clock, seconds: parec started
    std::thread m_clock;
    std::atomic<bool> m_clockRunning{false};
    mutable std::mutex m_arrivalsLock;
    std::vector<std::pair<double, double>> m_arrivals; // seconds of the steady clock, frames by then
};

// In a sound test function: skips with the reason when the private daemon is missing, fails instead
// when the environment variable CI is set (sound tests must run in CI).
#define HALVANA_REQUIRE_PRIVATE_PULSE()                                                    \
    do {                                                                                   \
        QString why_;                                                                      \
        if (!SinkMonitor::privateDaemonReady(&why_)) {                                     \
            if (qEnvironmentVariableIsSet("CI"))                                           \
                QFAIL(qPrintable(QStringLiteral("CI must run the sound tests: ") + why_)); \
            QSKIP(qPrintable(why_));                                                       \
        }                                                                                  \
    } while (0)
