// The built program as a black box, with no display: the roles from the command line, the
// recorder's presence socket and log, one recorder per user, planned recordings carried out
// start to end (also with the store locked by another process), a clean early end on a byte or
// SIGTERM during a WAV recording (the rows left to the next recorder logged after the last
// flush), another user's data ignored, the window's hand-off and recorder start, a dead
// recorder's lock file in a folder that cannot be written, a recorder without the lock ending
// once another holds it or stepping aside before its take, rows missed while no recorder ran, and
// four recorders started together in a folder where neither the lock nor the store can be made.
#include "base/Clock.h"
#include "base/Places.h"
#include "base/PlayerDaemonBase.h"
#include "data/RecordingJournal.h"
#include "data/StoreWriteQueue.h"
#include "data/settingsBase.h"
#include "service/PlayerDaemon.h"
#include "service/PodcastRefresh.h"
#include "service/RecorderLauncher.h"
#include "support/AudioTools.h"
#include "support/OtherUser.h"
#include "support/RecorderProcess.h"
#include "support/StoreLock.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestPortal.h"
#include "support/TestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace RecorderTest;

namespace {
// A window start: the same, but with the offscreen platform its window needs.
QProcessEnvironment windowEnvironment()
{
    QProcessEnvironment env = recorderEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// The recorder run as another user, from that user's copy of the program.
Program* recorderAs(const OtherUser& user, const QString& program)
{
    return new Program(user.launcher(), user.launcherArguments(program, {QStringLiteral("daemon")}),
                       user.environment(recorderEnvironment()));
}

// A field of /proc/<pid>/stat counted after the name in brackets: 3 the session, 4 the terminal.
qint64 statField(qint64 pid, int field)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.value(field).toLongLong();
}

QByteArray procCmdline(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct WavCheck
{
    bool ok = false;
    QString why;
    qint64 dataBytes = 0;
};

// A finished WAV: RIFF and data sizes agree with the file, float stereo at 44100 Hz.
WavCheck checkWav(const QString& path)
{
    WavCheck r;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        r.why = QStringLiteral("cannot open ") + path;
        return r;
    }
    const QByteArray b = f.readAll();
    if (b.size() < 44 || b.left(4) != "RIFF" || b.mid(8, 4) != "WAVE") {
        r.why = QStringLiteral("no RIFF/WAVE header");
        return r;
    }
    if (qFromLittleEndian<quint32>(b.constData() + 4) != quint32(b.size() - 8)) {
        r.why = QStringLiteral("RIFF size %1 for a file of %2")
                    .arg(qFromLittleEndian<quint32>(b.constData() + 4))
                    .arg(b.size());
        return r;
    }
    int pos = 12;
    bool fmtOk = false;
    while (pos + 8 <= b.size()) {
        const QByteArray id = b.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(b.constData() + pos + 4);
        if (id == "fmt ") {
            const quint16 format = qFromLittleEndian<quint16>(b.constData() + pos + 8);
            const quint16 channels = qFromLittleEndian<quint16>(b.constData() + pos + 10);
            const quint32 rate = qFromLittleEndian<quint32>(b.constData() + pos + 12);
            fmtOk = (format == 3 || format == 0xFFFE) && channels == 2 && rate == 44100;
        } else if (id == "data") {
            if (qint64(pos) + 8 + size != b.size()) {
                r.why = QStringLiteral("data size %1 ends at %2, the file at %3")
                            .arg(size)
                            .arg(pos + 8 + size)
                            .arg(b.size());
                return r;
            }
            r.dataBytes = size;
            r.ok = fmtOk && size % 8 == 0;
            if (!r.ok)
                r.why = QStringLiteral("format chunk or frame alignment wrong");
            return r;
        }
        pos += 8 + int(size) + int(size & 1);
    }
    r.why = QStringLiteral("no data chunk");
    return r;
}

// The portal address of the test process as it was, again when the test ends.
struct RestorePortal
{
    QByteArray url = qgetenv("HALVANA_PORTAL_URL");
    ~RestorePortal() { qputenv("HALVANA_PORTAL_URL", url); }
};

QString badEpisodeTitle()
{
    return QStringLiteral("Folge mit ") + QChar(0) + QStringLiteral("NUL\r\n2026-12-13T10:00:00 gefälschte Zeile");
}

// A podcast's details with this many episodes; the fourth has NUL, CR and LF in its title.
QJsonObject bigPodcast(int id, const QString& name, int episodes)
{
    QJsonArray list;
    for (int i = 0; i < episodes; ++i) {
        const QString title = i == 3 ? badEpisodeTitle() : QStringLiteral("Folge %1").arg(i);
        list.append(QJsonObject{{"title", title},
                                {"date", QStringLiteral("2026-%1-%2")
                                             .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                             .arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
                                {"url", QStringLiteral("http://127.0.0.1:9/folge/%1.mp3").arg(i)},
                                {"description", QStringLiteral("Text %1").arg(i)}});
    }
    return QJsonObject{{"status", 0},
                       {"id", id},
                       {"name", name},
                       {"description", "Viele Folgen"},
                       {"episodeCount", episodes},
                       {"episodeList", QJsonObject{{"episode", list}}}};
}

// Connects to a socket over and over from a thread of its own, each connection closed at once,
// until stopped: the recorder's loop logs each one it takes, whenever it is free to. call() makes
// one connection of the test's own among them. The recorder takes its connections in the order they
// were made and logs one line for each: the test's call is answered once as many lines are in as
// connections were made up to it, this thread's included.
class SocketCalls
{
public:
    explicit SocketCalls(const QString& path)
        : m_path(QFile::encodeName(path))
    {
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                connectOnce();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~SocketCalls() { stop(); }
    void stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }
    // A call of the test's own: the count of lines that includes its answer, 0 when it was not made.
    int call() { return connectOnce(); }

private:
    // The connections made so far with this one, 0 when it was not made.
    int connectOnce()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return 0;
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        ::strncpy(address.sun_path, m_path.constData(), sizeof(address.sun_path) - 1);
        const bool made = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);
        return made ? ++m_made : 0;
    }

    QByteArray m_path;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    int m_made = 0; // connections made, the test's and this thread's (m_lock)
    std::thread m_thread;
};

// A data folder whose disk is full (a small tmpfs, filled up) or, without root, that cannot be
// written, holding the lock file of a recorder that is gone; its store and log are links to
// the test's own, so only the lock lives there. The recorder is pointed at it by XDG_DATA_HOME.
class UnwritableDataFolder
{
public:
    explicit UnwritableDataFolder(const QString& base)
        : m_base(base)
        , m_folder(base + QStringLiteral("/kalvoro-Player"))
    { }
    ~UnwritableDataFolder()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
        else
            ::chmod(QFile::encodeName(m_folder).constData(), 0700);
        QDir(m_base).removeRecursively();
    }
    // False with why() when the folder cannot be made to refuse a new lock file.
    bool make(qint64 deadPid)
    {
        QDir(m_base).removeRecursively();
        if (!QDir().mkpath(m_folder))
            return fail(QStringLiteral("cannot make ") + m_folder);
        if (::geteuid() == 0) {
            // Root passes every permission: only a full disk refuses it.
            QProcess mount;
            mount.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=256k,mode=0700", "tmpfs", m_folder});
            if (!mount.waitForFinished(10000) || mount.exitCode() != 0)
                return fail(QStringLiteral("cannot mount a small tmpfs (it needs CAP_SYS_ADMIN): ")
                            + QString::fromLocal8Bit(mount.readAllStandardError()).trimmed());
            m_mounted = true;
        }
        const QString own = Places::dataFolder();
        QDir().mkpath(own + QStringLiteral("/interfaceOut"));
        if (!QFile::link(Places::databasePath(), m_folder + QStringLiteral("/halvana_db.db"))
            || !QFile::link(own + QStringLiteral("/interfaceOut"), m_folder + QStringLiteral("/interfaceOut")))
            return fail(QStringLiteral("cannot link the store and the log"));

        // A lock file as a recorder leaves it, with the pid of a process that is gone.
        const QString probePath = m_base + QStringLiteral("/probe.lock");
        QByteArray content;
        {
            QLockFile probe(probePath);
            if (!probe.tryLock(0))
                return fail(QStringLiteral("cannot take a lock in ") + m_base);
            QFile f(probePath);
            if (f.open(QIODevice::ReadOnly))
                content = f.readAll();
        }
        const int firstLine = content.indexOf('\n');
        if (firstLine <= 0)
            return fail(QStringLiteral("unexpected lock file content"));
        content = QByteArray::number(deadPid) + content.mid(firstLine);
        QFile lock(lockPath());
        if (!lock.open(QIODevice::WriteOnly) || lock.write(content) != content.size())
            return fail(QStringLiteral("cannot write the dead recorder's lock file"));
        lock.close();

        if (m_mounted) {
            QFile fill(fillPath());
            if (!fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                return fail(QStringLiteral("cannot fill the tmpfs"));
            const QByteArray block(4096, 'x');
            while (fill.write(block) == block.size()) { }
        } else {
            ::chmod(QFile::encodeName(m_folder).constData(), 0500);
        }
        // The fault as it is met: the dead holder's lock cannot be replaced here.
        QLockFile check(lockPath());
        check.setStaleLockTime(0);
        if (check.tryLock(0))
            return fail(QStringLiteral("the folder still takes a new lock file"));
        if (check.error() != QLockFile::LockFailedError)
            return fail(QStringLiteral("the lock failed with %1, not LockFailedError").arg(int(check.error())));
        return true;
    }
    // Room again (or write access): a recorder can replace the lock now.
    void makeRoom()
    {
        if (m_mounted)
            QFile::remove(fillPath());
        else
            ::chmod(QFile::encodeName(m_folder).constData(), 0700);
    }
    QString lockPath() const { return m_folder + QStringLiteral("/kalvoro-Zurovo4DaemonHalvana.lock"); }
    QString base() const { return m_base; }
    QString why() const { return m_why; }

private:
    bool fail(const QString& why)
    {
        m_why = why;
        return false;
    }
    QString fillPath() const { return m_folder + QStringLiteral("/fill"); }

    QString m_base;
    QString m_folder;
    QString m_why;
    bool m_mounted = false;
};

// A data folder in which the recorder can neither make its lock file nor open its store, which
// was made ready beforehand: "full" a small tmpfs filled up, "unwritable" one remounted
// read-only (root passes every permission; without root the folder's mode does it, and a full
// disk cannot be made). The log folder is a link to the test's own.
class FailingDataFolder
{
public:
    FailingDataFolder(const QString& base, bool full)
        : m_base(base)
        , m_folder(base + QStringLiteral("/kalvoro-Player"))
        , m_full(full)
    { }
    ~FailingDataFolder()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
        else
            ::chmod(QFile::encodeName(m_folder).constData(), 0700);
        QDir(m_base).removeRecursively();
    }
    // A copy of the store file (its WAL checkpointed) goes into the folder; false with why()
    // when the folder cannot be made to refuse the lock.
    bool make(const QString& store)
    {
        QDir(m_base).removeRecursively();
        if (!QDir().mkpath(m_folder))
            return fail(QStringLiteral("cannot make ") + m_folder);
        if (::geteuid() == 0) {
            if (!mount({"-t", "tmpfs", "-o", "size=4m,mode=0700", "tmpfs", m_folder}))
                return false;
            m_mounted = true;
        } else if (m_full) {
            return fail(QStringLiteral("filling a filesystem needs root (a tmpfs of its own)"));
        }
        if (!QFile::copy(store, storePath()))
            return fail(QStringLiteral("cannot copy the store"));
        const QString own = Places::dataFolder() + QStringLiteral("/interfaceOut");
        QDir().mkpath(own);
        if (!QFile::link(own, m_folder + QStringLiteral("/interfaceOut")))
            return fail(QStringLiteral("cannot link the log"));
        if (m_full) {
            QFile fill(fillPath());
            if (!fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                return fail(QStringLiteral("cannot fill the tmpfs"));
            const QByteArray block(4096, 'x');
            while (fill.write(block) == block.size()) { }
        } else if (m_mounted) {
            if (!mount({"-o", "remount,ro", m_folder}))
                return false;
        } else {
            ::chmod(QFile::encodeName(m_folder).constData(), 0500);
        }
        // The fault as it is met: no lock file can be made here.
        QLockFile check(lockPath());
        if (check.tryLock(0) || QFile::exists(lockPath()))
            return fail(QStringLiteral("the folder still takes a lock file"));
        return true;
    }
    // Files again.
    bool recover()
    {
        if (m_full)
            return QFile::remove(fillPath());
        if (m_mounted)
            return mount({"-o", "remount,rw", m_folder});
        return ::chmod(QFile::encodeName(m_folder).constData(), 0700) == 0;
    }
    QString base() const { return m_base; }
    QString storePath() const { return m_folder + QStringLiteral("/halvana_db.db"); }
    QString lockPath() const { return m_folder + QStringLiteral("/kalvoro-Zurovo4DaemonHalvana.lock"); }
    QString why() const { return m_why; }

private:
    bool fail(const QString& why)
    {
        m_why = why;
        return false;
    }
    bool mount(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral("mount"), args);
        if (p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return true;
        return fail(QStringLiteral("mount %1 failed (it needs CAP_SYS_ADMIN): %2")
                        .arg(args.join(QLatin1Char(' ')), QString::fromLocal8Bit(p.readAllStandardError()).trimmed()));
    }
    QString fillPath() const { return m_folder + QStringLiteral("/fill"); }

    QString m_base;
    QString m_folder;
    bool m_full;
    QString m_why;
    bool m_mounted = false;
};

// A store file read through a connection of its own.
class StoreFile
{
public:
    explicit StoreFile(const QString& path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
    }
    ~StoreFile()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(kName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(kName);
    }
    int status(const QString& id) const
    {
        QSqlQuery q(QSqlDatabase::database(kName, false));
        q.prepare(QStringLiteral("select status from localRecordings where id = ?"));
        q.addBindValue(id.toLongLong());
        return q.exec() && q.next() ? q.value(0).toInt() : -999;
    }
    QStringList files(const QString& id) const
    {
        QStringList names;
        QSqlQuery q(QSqlDatabase::database(kName, false));
        q.prepare(QStringLiteral("select filename from localRecording_files where localRecordingId = ? order by "
                                 "index_nr"));
        q.addBindValue(id.toLongLong());
        if (q.exec())
            while (q.next())
                names << q.value(0).toString();
        return names;
    }

private:
    const QString kName = QStringLiteral("halvana_store_file");
};

// The data folder of another user, as a user meets a folder it cannot write (root passes every
// permission): the user's recorder runs in it, and the test reads and writes its store through
// a connection of its own. While it cannot be written it is root's (0555), its files the user's.
class UsersStore
{
public:
    explicit UsersStore(const OtherUser& user)
        : m_user(user)
    { }
    ~UsersStore()
    {
        close();
        if (m_user.isValid())
            setWritable(true);
    }
    QString folder() const { return m_user.home() + QStringLiteral("/.local/share/kalvoro-Player"); }
    QString file(const QString& name) const { return folder() + QLatin1Char('/') + name; }
    QString recordings() const { return m_user.home() + QStringLiteral("/Aufnahmen"); }
    // Not the user's while it cannot be written: the recorder makes its own folder 0700 again.
    bool setWritable(bool writable)
    {
        const QString owner = writable ? m_user.name() + QLatin1Char(':') : QStringLiteral("root:");
        return QProcess::execute(QStringLiteral("chown"), {owner, folder()}) == 0
               && ::chmod(QFile::encodeName(folder()).constData(), writable ? 0700 : 0555) == 0;
    }

    bool open()
    {
        QSqlDatabase db = QSqlDatabase::contains(kName) ? QSqlDatabase::database(kName, false)
                                                        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(file(QStringLiteral("halvana_db.db")));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        return db.open();
    }
    // Root's connection, when it is the last, removes the -wal and -shm files (root may).
    void close()
    {
        if (!QSqlDatabase::contains(kName))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(kName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(kName);
    }
    QVariant exec(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(QSqlDatabase::database(kName, false));
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec())
            return QVariant();
        const QVariant result = q.next() ? q.value(0) : q.lastInsertId();
        q.finish();
        return result;
    }
    // A station of the stream server, the recording folder (the user's, MP3) and the recording
    // rows the test names; the station's id.
    QString prepare(const TestServer& stream)
    {
        QDir().mkpath(recordings());
        QProcess::execute(QStringLiteral("chown"), {m_user.name() + QLatin1Char(':'), recordings()});
        exec(QStringLiteral("insert into sys_val (key,value) values ('re_getRecFolder',?),('re_getDefaultFolder',?),"
                            "('re_getFormat','MP3')"),
             {recordings(), recordings()});
        const QVariant station =
            exec(QStringLiteral("insert into rdb_user_stations (name,homepage,genre_id,genre_txt,stream_url) values "
                                "('Teststation','',0,'',?)"),
                 {stream.url(QStringLiteral("/stream/stream_10s_128k.mp3")).toString()});
        return station.isValid() ? QString::number(-station.toLongLong()) : QString();
    }
    QString addRecording(const QString& channel, const QDateTime& start, const QDateTime& end, int status)
    {
        return exec(QStringLiteral("insert into localRecordings (recording_id,status,channelId,channelName,startTime,"
                                   "endTime,preTime,postTime,title,description,format) values "
                                   "('',?,?,'Teststation',?,?,0,0,?,'','')"),
                    {status, channel, start.toString(kFormat), end.toString(kFormat),
                     QStringLiteral("Aufnahme %1").arg(start.toString(QStringLiteral("hhmmss")))})
            .toString();
    }
    int status(const QString& id)
    {
        const QVariant v = exec(QStringLiteral("select status from localRecordings where id = ?"), {id});
        return v.isValid() ? v.toInt() : -999;
    }
    QStringList files(const QString& id)
    {
        QStringList names;
        QSqlQuery q(QSqlDatabase::database(kName, false));
        q.prepare(QStringLiteral("select filename from localRecording_files where localRecordingId = ? order by "
                                 "index_nr"));
        q.addBindValue(id.toLongLong());
        if (q.exec())
            while (q.next())
                names << q.value(0).toString();
        return names;
    }
    // The texts of the user's recorder log, without their time stamps, oldest first.
    QStringList log() const
    {
        QFile f(file(QStringLiteral("interfaceOut/daemon.log")));
        QStringList texts;
        if (!f.open(QIODevice::ReadOnly))
            return texts;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString text = line.trimmed().section(QLatin1Char(' '), 1);
            if (!text.isEmpty())
                texts << text;
        }
        return texts;
    }
    bool logHas(const QString& text) const { return log().contains(text); }
    QString logText() const { return log().join(QLatin1Char('\n')); }

private:
    const QString kName = QStringLiteral("halvana_users_store");
    const OtherUser& m_user;
};

// The bed of the cases that run the recorder as another user: that user, a copy of the program
// it may run, a stream server and the user's store. The store comes last, so it is put back
// before the user goes.
struct RecorderAsUser
{
    explicit RecorderAsUser(const QString& prefix)
        : other(prefix)
    { }
    bool setUp()
    {
        program = other.copyProgram(TestEnv::programPath());
        if (program.isEmpty()) {
            why = QStringLiteral("no copy of the program for ") + other.name();
            return false;
        }
        if (!stream.start()) {
            why = stream.errorText();
            return false;
        }
        return true;
    }
    Program* run() const { return recorderAs(other, program); }

    OtherUser other;
    QString program;
    QString why; // why the bed does not stand
    TestServer stream{QStringLiteral("stream_server.py")};
    UsersStore store{other};
};

// The pid of a process that has ended.
qint64 deadPid()
{
    QProcess p;
    p.start(QStringLiteral("true"), QStringList());
    if (!p.waitForStarted(5000))
        return 0;
    const qint64 pid = p.processId();
    p.waitForFinished(5000);
    return pid;
}
}

class tst_recorderprocess : public QObject
{
    Q_OBJECT

    QString m_recordings;

    void freshStore()
    {
        TestDatabase::fresh();
        QFile::remove(PlayerDaemonBase::logFilePath());
        QDir(m_recordings).removeRecursively();
        QDir().mkpath(m_recordings);
        settingsBase::setRecordingFolder(m_recordings);
    }

    // The names of the files in the recording folder.
    QStringList recordedFiles() const { return QDir(m_recordings).entryList(QDir::Files, QDir::Name); }

    // Quits the recorder of this user with one byte and waits for it to end.
    void quitRecorder(Program& recorder)
    {
        QVERIFY(sendTo(PlayerDaemon::presenceSocketPath(), "x"));
        QVERIFY(recorder.waitForExit(15000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(TestEnv::programPath()).isExecutable(),
                 qPrintable(TestEnv::programPath() + " is not built"));
        m_recordings = TestEnv::home() + QStringLiteral("/Aufnahmen");
    }
    void init() { freshStore(); }
    // A recorder left by a failed test (the window's is not a child of the test) is ended.
    void cleanup()
    {
        if (RecorderLauncher::recorderAnswers(200))
            sendTo(PlayerDaemon::presenceSocketPath(), "x");
    }
    void cleanupTestCase() { Database::destroyInstance(); }

    // Start and stop log lines, the own probe, a connection without data, one byte to quit.
    void presenceSocket()
    {
        Program recorder({QStringLiteral("daemon")});
        QVERIFY(recorder.process().waitForStarted(5000));
        const QString pid = QString::number(recorder.pid());
        QVERIFY2(waitFor([] { return logHas(QStringLiteral("daemon found")); }, 10000),
                 qPrintable(logTexts().join('\n')));
        QVERIFY(waitFor([] { return logHas(QStringLiteral("externCall new connection 3")); }, 5000));
        const QStringList texts = logTexts();
        QCOMPARE(texts.value(0), QStringLiteral("kalvoro.exe as daemon started - ") + pid);
        QVERIFY(texts.indexOf(QStringLiteral("start listening to kalvoro-Zurovo4DaemonHalvana"))
                < texts.indexOf(QStringLiteral("daemon found")));
        // Entries: ISO local time, one blank, the text, then LF CR.
        QFile raw(PlayerDaemonBase::logFilePath());
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        QVERIFY(
            QRegularExpression(
                QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d kalvoro.exe as daemon started - \\d+\n\r"))
                .match(QString::fromUtf8(bytes))
                .hasMatch());

        // The socket file is this user's only.
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(PlayerDaemon::presenceSocketPath()).constData(), &st), 0);
        QVERIFY(S_ISSOCK(st.st_mode));
        QCOMPARE(int(st.st_mode & 077), 0);

        // Connecting and closing without a byte leaves it running.
        QVERIFY(sendTo(PlayerDaemon::presenceSocketPath(), QByteArray()));
        QVERIFY(sendTo(PlayerDaemon::presenceSocketPath(), QByteArray()));
        QTest::qWait(1000);
        QVERIFY(recorder.running());
        QVERIFY(logTexts().count(QStringLiteral("externCall new connection 3")) >= 3);

        // One byte ends it, with its end line.
        QVERIFY(sendTo(PlayerDaemon::presenceSocketPath(), "t"));
        QVERIFY(recorder.waitForExit(10000));
        QCOMPARE(recorder.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(recorder.process().exitCode(), 0);
        QCOMPARE(logTexts().constLast(), QStringLiteral("kalvoro.exe as daemon terminated - ") + pid);
        QVERIFY(!RecorderLauncher::recorderAnswers(300));
    }

    // A socket file left behind by a recorder that died does not stop the next one.
    void staleSocketFile()
    {
        QFile stale(PlayerDaemon::presenceSocketPath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        QVERIFY(!RecorderLauncher::recorderAnswers(300));
        Program recorder({QStringLiteral("daemon")});
        QVERIFY(waitForListening(10000));
        // The line follows the listen call: a loaded machine may answer before it is written.
        QVERIFY(
            waitFor([] { return logHas(QStringLiteral("start listening to kalvoro-Zurovo4DaemonHalvana")); }, 5000));
        quitRecorder(recorder);
    }

    // "daemon" anywhere makes a recorder, without trying the hand-off; "Daemon" is a window
    // start whose argument goes to the running window.
    void roles()
    {
        QLocalServer window;
        window.setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(Places::socketPath(Places::GuiSocketName));
        QVERIFY(window.listen(Places::socketPath(Places::GuiSocketName)));

        {
            Program recorder({QStringLiteral("x"), QStringLiteral("daemon")});
            QVERIFY(recorder.process().waitForStarted(5000));
            const QString pid = QString::number(recorder.pid());
            QVERIFY(waitForListening(10000));
            QVERIFY(logHas(QStringLiteral("kalvoro.exe as daemon started - ") + pid));
            QVERIFY(!window.hasPendingConnections());
            QVERIFY(!window.waitForNewConnection(300));
            quitRecorder(recorder);
        }

        Program second({QStringLiteral("Daemon")});
        QVERIFY(window.waitForNewConnection(10000));
        QLocalSocket* peer = window.nextPendingConnection();
        QVERIFY(second.waitForExit(10000));
        QCOMPARE(second.process().exitCode(), 0);
        peer->waitForReadyRead(1000);
        QCOMPARE(peer->readAll(), QByteArray("Daemon"));
        QVERIFY(!logHas(QStringLiteral("kalvoro.exe as daemon started - ") + QString::number(second.pid())));
    }

    // A second start of the window gives exactly the bytes of its first argument to the
    // running window and ends with 0.
    void handOff_data()
    {
        QTest::addColumn<QString>("first");
        QTest::newRow("link") << QStringLiteral("dazivid:\\channelid\\4701");
        QTest::newRow("umlauts and blanks") << QStringLiteral("dazivid:\\timer\\Nachrichten für Köln\\4701");
    }
    void handOff()
    {
        QFETCH(QString, first);
        QLocalServer window;
        QLocalServer::removeServer(Places::socketPath(Places::GuiSocketName));
        QVERIFY(window.listen(Places::socketPath(Places::GuiSocketName)));
        Program start({first, QStringLiteral("zweites Argument")});
        QVERIFY(window.waitForNewConnection(10000));
        QLocalSocket* peer = window.nextPendingConnection();
        QVERIFY(start.waitForExit(10000));
        QCOMPARE(start.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(start.process().exitCode(), 0);
        QByteArray got;
        waitFor(
            [&] {
                got += peer->readAll();
                return peer->state() != QLocalSocket::ConnectedState;
            },
            3000);
        got += peer->readAll();
        QCOMPARE(got, first.toLocal8Bit());
    }

    // The lock lives in the data folder: a runtime folder emptied while the recorder runs (by
    // logind or a tmp cleaner) lets no second recorder in.
    void secondRecorderAfterRuntimeFolderEmptied()
    {
        Program first({QStringLiteral("daemon")});
        QVERIFY(waitForListening(10000));
        const QString runtime = Places::runtimeFolder();
        QDir dir(runtime);
        for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            QVERIFY(dir.remove(name));
        QVERIFY(dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

        Program second({QStringLiteral("daemon")});
        QVERIFY(second.waitForExit(10000));
        QCOMPARE(second.process().exitCode(), 0);
        QVERIFY(logHas(
            QStringLiteral("another recorder is running (pid %1), exiting - %2").arg(first.pid()).arg(second.pid())));
        QVERIFY(first.running());
        ::kill(pid_t(first.pid()), SIGTERM);
        QVERIFY(first.waitForExit(15000));
    }

    // With no recorder answering, the window starts its own program with "daemon".
    void windowStartsRecorder()
    {
        QLocalServer::removeServer(Places::socketPath(Places::GuiSocketName));
        QVERIFY(!RecorderLauncher::recorderAnswers(300));
        Program window(QStringList{}, windowEnvironment());
        QVERIFY(waitForListening(15000));
        qint64 recorderPid = 0;
        for (const QString& text : logTexts()) {
            if (text.startsWith(QStringLiteral("kalvoro.exe as daemon started - ")))
                recorderPid = text.section(QLatin1Char(' '), -1).toLongLong();
        }
        QVERIFY(recorderPid > 0);
        QVERIFY(recorderPid != window.pid());
        QCOMPARE(procCmdline(recorderPid), QFile::encodeName(QFileInfo(TestEnv::programPath()).canonicalFilePath())
                                               + QByteArray("\0daemon\0", 8));
        QVERIFY(window.running());
        // A session of its own, with no terminal: closing the window's terminal does not reach it.
        QVERIFY(statField(recorderPid, 3) > 0);
        QVERIFY(statField(recorderPid, 3) != statField(window.pid(), 3));
        QVERIFY(statField(recorderPid, 3) != statField(QCoreApplication::applicationPid(), 3));
        QCOMPARE(statField(recorderPid, 4), 0);
        window.process().kill();
        QVERIFY(window.waitForExit(5000));
        // The recorder outlives the window.
        QVERIFY(RecorderLauncher::recorderAnswers(1000));
        QVERIFY(sendTo(PlayerDaemon::presenceSocketPath(), "x"));
        QVERIFY(waitFor([&] { return !alive(recorderPid); }, 15000));
    }

    // Rows whose end passed while no recorder ran (the computer was off) cost no pass: the first
    // pass ends all ten with -4, oldest first, each logged, and starts the recording due 8 s
    // later, whose file begins at its start and which is made whole.
    void missedRowsCostNoPass()
    {
        TestServer stream(QStringLiteral("stream_server.py"));
        QVERIFY2(stream.start(), qPrintable(stream.errorText()));
        const QString channel = addStreamStation(stream);
        QVERIFY(!channel.isEmpty());
        settingsBase::setRecordingFileFormat(QStringLiteral("MP3"));
        const QDateTime now = QDateTime::currentDateTime();
        // Inserted newest first: the order is the start's, not the row's.
        QStringList missed;
        for (int hours = 1; hours <= 10; ++hours)
            missed.prepend(addRecording(channel, now.addSecs(-3600 * hours - 600), now.addSecs(-3600 * hours),
                                        QStringLiteral("Verpasst %1").arg(hours)));
        QVERIFY(!missed.contains(QString()));
        const QDateTime start = now.addSecs(8);
        const QDateTime end = start.addSecs(20);
        const QString due = addRecording(channel, start, end, QStringLiteral("Gleich"));
        Program recorder({QStringLiteral("daemon")});

        // A pass is 5 s: the file is there before a second pass could have taken the row.
        QVERIFY2(waitFor([&] { return !recordedFiles().isEmpty(); }, 30000), qPrintable(logTexts().join('\n')));
        const QDateTime seen = QDateTime::currentDateTime();
        QVERIFY2(seen < start.addSecs(5), qPrintable(seen.toString(Qt::ISODateWithMs)));
        QVERIFY(waitFor([&] { return column(missed.constLast(), "status").toInt() == -4; }, 10000));
        for (const QString& id : qAsConst(missed)) {
            QCOMPARE(column(id, "status").toInt(), -4);
            QVERIFY(fileRows(id).isEmpty());
            QCOMPARE(logTexts().filter(QStringLiteral("aufnahme %1 beendet mit -4 ").arg(id)).size(), 1);
        }
        // All in one pass (the stamps have whole seconds; passes are 5 s apart), oldest first.
        QList<QDateTime> times;
        QStringList order;
        for (const QString& line : logEntries()) {
            const QString text = line.section(QLatin1Char(' '), 1);
            if (text.startsWith(QStringLiteral("aufnahme starten..."))) {
                order << text.mid(19);
                times << QDateTime::fromString(line.section(QLatin1Char(' '), 0, 0), Qt::ISODate);
            }
        }
        QCOMPARE(order, missed + QStringList{due});
        QVERIFY2(times.constFirst().secsTo(times.constLast()) <= 2, qPrintable(logTexts().join('\n')));

        QVERIFY2(waitFor([&] { return column(due, "status").toInt() == 2; }, 40000), qPrintable(logTexts().join('\n')));
        const QStringList files = fileRows(due);
        QCOMPARE(files.size(), 1);
        const double seconds = QFileInfo(files.at(0)).size() / 16000.0;
        QVERIFY2(seconds > 18.5 && seconds < 22.5, qPrintable(QString::number(seconds)));
        quitRecorder(recorder);
    }

    // A recorder without the lock (here one in this process) looks for another before it takes a
    // row: one that answers in its place (the program, which found no socket file and took the
    // lock) by the time the row comes due ends it with the row still planned, and the other records
    // it. Here the row comes due 40 s earlier than for the other: this process's clock runs ahead.
    void withoutTheLockStepsAsideBeforeTheTake()
    {
        TestServer stream(QStringLiteral("stream_server.py"));
        QVERIFY2(stream.start(), qPrintable(stream.errorText()));
        const QString channel = addStreamStation(stream);
        QVERIFY(!channel.isEmpty());
        settingsBase::setRecordingFileFormat(QStringLiteral("MP3"));
        const QDateTime start = QDateTime::currentDateTime().addSecs(80);
        const QString id = addRecording(channel, start, start.addSecs(5), QStringLiteral("Ausweichen"));
        QPointer<PlayerDaemon> withoutLock = new PlayerDaemon(nullptr);
        const auto cleanUp = qScopeGuard([&] {
            Clock::setNow(QDateTime());
            delete withoutLock.data();
            RecordingJournal::setEnabled(false);
            // Its quit ended the application's event loop, which no loop of this process could run
            // after it: one run of it lets later waits here run theirs.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            QCoreApplication::exec();
        });
        withoutLock->podcasts->lastPodcastUpdate = Clock::now();
        withoutLock->setTakesOverRunningRows(false);
        // Its first pass: nothing due yet.
        withoutLock->checkNextRecording();
        QCOMPARE(column(id, "status").toInt(), 0);

        // The other finds no socket file, takes the lock and listens.
        QVERIFY(QFile::remove(PlayerDaemon::presenceSocketPath()));
        Program other({QStringLiteral("daemon")});
        QVERIFY2(waitForListening(15000), qPrintable(logTexts().join('\n')));
        QVERIFY2(QDateTime::currentDateTime() < start.addSecs(-62), "the other started too slowly to tell");

        Clock::setNow(QDateTime::currentDateTime().addSecs(40));
        withoutLock->checkNextRecording();
        QVERIFY(logHas(QStringLiteral("another recorder answers on its socket, exiting - %1")
                           .arg(QCoreApplication::applicationPid())));
        QCOMPARE(withoutLock->runningRecordings(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(withoutLock.isNull(), 10000);
        QCOMPARE(StoreWriteQueue::instance()->pending(), 0);
        QCOMPARE(column(id, "status").toInt(), 0);
        QVERIFY(!logHas(QStringLiteral("aufnahme starten...") + id));
        // Its socket went with it, the other's stays.
        QVERIFY(RecorderLauncher::recorderAnswers(1000));

        // The other takes it when it comes due for it, and makes it.
        QVERIFY2(waitFor([&] { return column(id, "status").toInt() == 2; }, 120000), qPrintable(logTexts().join('\n')));
        QCOMPARE(fileRows(id).size(), 1);
        QCOMPARE(logTexts().count(QStringLiteral("aufnahme starten...") + id), 1);
        QVERIFY(other.running());
        quitRecorder(other);
    }

    // End to end: a recording of a stream 20 s ahead, carried out by a recorder with no
    // display from its start to its end into the recording folder; a second recorder started
    // meanwhile ends at once.
    void plannedRecordingEndToEnd()
    {
        TestServer stream(QStringLiteral("stream_server.py"));
        QVERIFY2(stream.start(), qPrintable(stream.errorText()));
        const QString channel = addStreamStation(stream);
        QVERIFY(!channel.isEmpty());
        settingsBase::setRecordingFileFormat(QStringLiteral("MP3"));

        const QDateTime start = QDateTime::currentDateTime().addSecs(20);
        const QDateTime end = start.addSecs(5);
        const QString id = addRecording(channel, start, end, QStringLiteral("Ende zu Ende"));
        Program recorder({QStringLiteral("daemon")});
        QVERIFY(waitFor([&] { return column(id, "status").toInt() == 1; }, 10000));

        Program second({QStringLiteral("daemon")});
        QVERIFY(second.waitForExit(10000));
        QCOMPARE(second.process().exitCode(), 0);
        QVERIFY(logHas(QStringLiteral("another recorder is running (pid %1), exiting - %2")
                           .arg(recorder.pid())
                           .arg(second.pid())));
        QVERIFY(recorder.running());

        QVERIFY(waitFor([&] { return column(id, "status").toInt() == 2; }, 45000));
        const QStringList files = fileRows(id);
        QCOMPARE(files.size(), 1);
        QCOMPARE(QFileInfo(files.at(0)).absolutePath(), QFileInfo(m_recordings).absoluteFilePath());
        QCOMPARE(QFileInfo(files.at(0)).fileName(),
                 start.toString("yyyy-MM-dd") + QStringLiteral(" - Ende zu Ende.mp3"));
        // The stream's 128 kbit/s as whole frames: about the five seconds from start to end
        // (the recording is checked once a second at either end).
        const double seconds = QFileInfo(files.at(0)).size() / 16000.0;
        QVERIFY2(seconds > 3.5 && seconds < 7.5, qPrintable(QString::number(seconds)));
        QVERIFY(logHas(QStringLiteral("aufnahme starten...") + id));
        quitRecorder(recorder);
    }

    // A podcast answer of 50,000 episodes (6 MB, within the answer bound) is stored while a
    // planned recording runs, whose end is set while the episodes are being stored (no automatic
    // download) or as the automatic download begins: the recording ends within a second of its
    // end, the recorder answers its socket while the answer is being parsed and while the list
    // is being stored, the episodes are stored as sent, the download takes the newest episodes
    // in order, and the log holds one line for the whole list and no control byte (the names
    // carry NUL, CR and LF).
    void largePodcastRefreshDuringRecording_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("downloads"); // the first episodes the download asks for
        // Newest first: 2026-12-28 is the date of every 84th episode from the 83rd on.
        const QString url = QStringLiteral("http://127.0.0.1:9/folge/%1.mp3");
        QTest::newRow("no download") << 0 << QStringList{};
        QTest::newRow("the newest") << 1 << QStringList{url.arg(83)};
        QTest::newRow("every new one") << 2 << QStringList{url.arg(83), url.arg(167)};
    }

    void largePodcastRefreshDuringRecording()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, downloads);
        const RestorePortal restorePortal;
        TestServer portal(QStringLiteral("portal_sim.py"));
        QVERIFY2(TestPortal::start(portal), qPrintable(portal.errorText()));
        TestServer stream(QStringLiteral("stream_server.py"));
        QVERIFY2(stream.start(), qPrintable(stream.errorText()));
        const QString channel = addStreamStation(stream);
        QVERIFY(!channel.isEmpty());
        settingsBase::setRecordingFileFormat(QStringLiteral("MP3"));
        settingsBase::setAutodownloadPodcast(mode);

        const int episodes = 50000;
        const QString name = QStringLiteral("Viel\r\nzu viel");
        TestPortal::setReply(
            portal, "getFavoritePodcasts",
            {{"status", 0},
             {"total", 1},
             {"podcastList", QJsonObject{{"podcast", QJsonArray{QJsonObject{{"id", 4711}, {"name", name}}}}}}});
        const QJsonObject details = bigPodcast(4711, name, episodes);
        QVERIFY(QJsonDocument(details).toJson(QJsonDocument::Compact).size() < 8 * 1024 * 1024);
        TestPortal::setReply(portal, "getPodcastDetails", details);
        TestPortal::fault(portal, "getPodcastDetails", "hold");

        // Running long before the refresh; its end is set once the episodes are coming in, or
        // once the download walk has begun (its first step comes a second later).
        const QDateTime now = QDateTime::currentDateTime();
        const QString id = addRecording(channel, now.addSecs(-1), now.addSecs(600), QStringLiteral("Während"));
        Program recorder({QStringLiteral("daemon")});
        QVERIFY2(waitFor([&] { return column(id, "status").toInt() == 1 && !fileRows(id).isEmpty(); }, 60000),
                 qPrintable(logTexts().join('\n')));
        QVERIFY(waitFor([&] { return TestPortal::held(portal) == 1; }, 30000));

        auto stored = [] {
            QSqlQuery q(QStringLiteral("select count(*) from podcasts_folgen where podcast_id = 4711"));
            const int n = q.next() ? q.value(0).toInt() : -1;
            q.finish();
            return n;
        };
        auto walkBegun = [] {
            return logTexts().contains(QStringLiteral("podcasts aktualisiert...nun folgen prüfen"));
        };
        auto asked = [] {
            QStringList urls;
            for (const QString& line : logTexts().filter(QStringLiteral("Podcastdownload from ")))
                urls << line.section(QLatin1Char(' '), 2, 2);
            return urls;
        };
        auto answers = [] {
            return logTexts().filter(QRegularExpression(QStringLiteral("^externCall new connection \\d+$"))).size();
        };
        // The answer is parsed apart from the loop: while it is, the loop takes the connections
        // that keep coming (a parse on the loop would let none in until it is done).
        const int answersBefore = answers();
        SocketCalls calls(PlayerDaemon::presenceSocketPath());
        auto parsed = [] {
            return !logTexts().filter(QRegularExpression(QStringLiteral("^answer of \\d+ bytes: parsed$"))).isEmpty();
        };
        // From the answer on until the recording has ended, the list's line is in and the
        // downloads are asked for, the recorder is sent to again as soon as it has answered.
        // The recording's end is the next whole second but one.
        portal.post(QStringLiteral("/_sim/release"), "{}");
        QDateTime end;
        QDateTime ended;
        int storedWhenSet = 0;
        qint64 endWriteMs = -1; // this test's write of the end, which waits for the recorder's slices
        bool callsStopped = false;
        auto watch = [&] {
            if (!callsStopped && parsed()) {
                calls.stop();
                callsStopped = true;
            }
            if (!end.isValid() && (mode == 0 ? (storedWhenSet = stored()) > 0 : walkBegun())) {
                end = QDateTime::currentDateTime().addSecs(2);
                end.setTime(QTime(end.time().hour(), end.time().minute(), end.time().second()));
                QSqlQuery setEnd;
                setEnd.prepare(QStringLiteral("update localRecordings set endTime = ? where id = ?"));
                setEnd.addBindValue(end.toString(kFormat));
                setEnd.addBindValue(id);
                QElapsedTimer write;
                write.start();
                setEnd.exec();
                endWriteMs = write.elapsed();
            }
            if (end.isValid() && !ended.isValid() && column(id, "status").toInt() == 2)
                ended = QDateTime::currentDateTime();
        };
        auto refreshLine = [] { return logTexts().filter(QStringLiteral("gefunden (")).size() == 1; };
        qint64 slowestAnswer = 0;
        int answersDuringStore = 0; // answers that came while part of the list was stored
        QElapsedTimer overall;
        overall.start();
        while ((!ended.isValid() || !refreshLine() || asked().size() < downloads.size())
               && overall.elapsed() < 120000) {
            // Only the recorder's answer to this call counts, not those to the thread's calls.
            QElapsedTimer answer;
            answer.start();
            const int ours = calls.call();
            QVERIFY(ours > 0);
            bool answered = false;
            while (!(answered = answers() - answersBefore >= ours) && answer.elapsed() < 30000) {
                watch();
                QThread::msleep(20);
            }
            slowestAnswer = qMax(slowestAnswer, answer.elapsed());
            if (answered) {
                const int n = stored();
                if (n > 0 && n < episodes)
                    ++answersDuringStore;
            }
            for (int i = 0; i < 3; ++i) {
                watch();
                QThread::msleep(20);
            }
        }
        calls.stop();
        const QStringList logged = logTexts();
        const int parseBegins = logged.indexOf(QRegularExpression(QStringLiteral("^answer of \\d+ bytes: parsing$")));
        const int parseEnds = logged.indexOf(QRegularExpression(QStringLiteral("^answer of \\d+ bytes: parsed$")));
        QVERIFY2(parseBegins >= 0 && parseEnds > parseBegins, qPrintable(logged.join('\n')));
        const int answersDuringParse =
            logged.mid(parseBegins, parseEnds - parseBegins)
                .filter(QRegularExpression(QStringLiteral("^externCall new connection \\d+$")))
                .size();
        if (mode == 0)
            QVERIFY2(storedWhenSet > 0 && storedWhenSet < episodes, qPrintable(QString::number(storedWhenSet)));
        QVERIFY2(ended.isValid(), "the recording did not end");
        // The recorder looks at the end itself; what is left is the status write and this test's
        // own polling of the store. A sanitizer build under CI's load took 1092 ms once. The end's
        // own write gets in between two of the refresh's slices: slices back to back kept it out
        // until the whole list was stored, 1.5 s and more.
#if defined(__SANITIZE_ADDRESS__) || defined(HALVANA_TEST_UNDER_SANITIZERS)
        const qint64 endBound = 1500;
#else
        const qint64 endBound = 1000;
#endif
        const QString timings =
            QStringLiteral("ended %1 ms after its end, set by a write that waited %2 ms for the store; "
                           "the slowest answer took %3 ms, %4 answers came while the list was being stored, "
                           "%5 while it was being parsed")
                .arg(end.msecsTo(ended))
                .arg(endWriteMs)
                .arg(slowestAnswer)
                .arg(answersDuringStore)
                .arg(answersDuringParse);
        qInfo("%s", qPrintable(timings));
        QVERIFY2(end.msecsTo(ended) < endBound, qPrintable(timings));
        // The socket is served between the store's slices. A store in one go, or slices run back
        // to back without a turn of the loop, would let no answer in until the whole list is
        // stored. How long an answer takes is this machine's load, so it is printed, not bounded:
        // a sanitizer build in CI's side-by-side pass took 3.2 s once.
        QVERIFY2(answersDuringStore >= 2, qPrintable(timings));
        // Nor is the answer parsed on the loop: the connections made meanwhile are taken before
        // the parse is done. Whatever the load, a thread of the pool parses while the loop waits.
        QVERIFY2(answersDuringParse >= 1, qPrintable(timings));
        if (downloads.isEmpty())
            QVERIFY(asked().isEmpty());
        else
            QCOMPARE(asked().mid(0, downloads.size()), downloads);

        const QStringList texts = logTexts();
        QVERIFY(texts.contains(QStringLiteral("hole infos für Podcast: 4711 Viel\\x0d\\x0azu viel")));
        QCOMPARE(texts.filter(QStringLiteral("gefunden (")),
                 QStringList{"gefunden (Viel\\x0d\\x0azu viel) 50000 folgen, davon 50000 neu, 0 alte gelöscht"});

        // No control byte but the line ends (LF CR).
        QFile raw(PlayerDaemonBase::logFilePath());
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QByteArray bytes = raw.readAll();
        QVERIFY(texts.size() - answers() < 100);
        bytes.replace("\n\r", "");
        for (const char c : qAsConst(bytes))
            QVERIFY2(uchar(c) >= 0x20 && uchar(c) != 0x7f, qPrintable(QStringLiteral("control byte %1").arg(int(c))));

        // Stored as sent, the odd title too.
        QCOMPARE(column(id, "status").toInt(), 2);
        QCOMPARE(stored(), episodes);
        QSqlQuery title;
        title.prepare(QStringLiteral("select titel, datum from podcasts_folgen where enclosure_url = ?"));
        title.addBindValue(QStringLiteral("http://127.0.0.1:9/folge/3.mp3"));
        QVERIFY(title.exec() && title.next());
        QCOMPARE(title.value(0).toString(), badEpisodeTitle());
        QCOMPARE(title.value(1).toString(), QStringLiteral("2026-04-04"));
        title.finish();
        quitRecorder(recorder);
    }

    // A byte on the socket, SIGTERM or SIGHUP while a WAV recording runs: the file is finished (its
    // sizes patched) and playable, the row gets -3 (it did not run to its end) and keeps its
    // planned end. With the store locked by another process at the quit, the recorder waits for
    // it and writes the row once the lock is gone.
    void quitDuringWavRecording_data()
    {
        QTest::addColumn<int>("signalNumber"); // 0: a byte on the socket
        QTest::addColumn<bool>("storeLocked");
        QTest::newRow("byte on the socket") << 0 << false;
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        // The terminal it was started from closed: the same clean end.
        QTest::newRow("SIGHUP") << int(SIGHUP) << false;
        QTest::newRow("byte on the socket, store locked") << 0 << true;
    }
    void quitDuringWavRecording()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, storeLocked);
        TestServer stream(QStringLiteral("stream_server.py"));
        QVERIFY2(stream.start(), qPrintable(stream.errorText()));
        const QString channel = addStreamStation(stream);
        QVERIFY(!channel.isEmpty());
        settingsBase::setRecordingFileFormat(QStringLiteral("WAV"));

        const QDateTime plannedEnd = QDateTime::currentDateTime().addSecs(120);
        const QString id =
            addRecording(channel, QDateTime::currentDateTime().addSecs(-2), plannedEnd, QStringLiteral("Abgebrochen"));
        Program recorder({QStringLiteral("daemon")});
        QString file;
        QVERIFY(waitFor(
            [&] {
                file = fileRows(id).value(0);
                return !file.isEmpty() && QFileInfo(file).size() > 2 * 352800;
            },
            30000));

        StoreLock other;
        if (storeLocked)
            QVERIFY(other.lock());
        if (signalNumber)
            ::kill(pid_t(recorder.pid()), signalNumber);
        else
            QVERIFY(sendTo(PlayerDaemon::presenceSocketPath(), "q"));
        if (storeLocked) {
            // The file is finished at once; the row waits for the store, and so does the recorder.
            QVERIFY(waitFor([&] { return checkWav(file).ok; }, 10000));
            QVERIFY(!recorder.waitForExit(3000));
            QCOMPARE(column(id, "status").toInt(), 1);
            QVERIFY(other.release());
        }
        QVERIFY(recorder.waitForExit(15000));
        QCOMPARE(recorder.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(recorder.process().exitCode(), 0);

        QCOMPARE(column(id, "status").toInt(), -3);
        QCOMPARE(column(id, "endTime").toString(), plannedEnd.toString(kFormat));
        const WavCheck wav = checkWav(file);
        QVERIFY2(wav.ok, qPrintable(wav.why));
        QVERIFY(wav.dataBytes >= 2 * 352800);
        const QMap<QString, QString> probe = AudioTools::probe(file);
        QCOMPARE(probe.value(QStringLiteral("codec_name")), QStringLiteral("pcm_f32le"));
        QVERIFY2(probe.value(QStringLiteral("duration")).toDouble() >= 2.0,
                 qPrintable(probe.value(QStringLiteral("duration"))));
        QVERIFY(logHas(QStringLiteral("aufnahme beendet...") + id));
    }

    // Another process holds the store locked longer than its busy timeout (5 s) from before a
    // planned recording is due until after two passes of the due loop: the row still says
    // "planned", yet the recorder starts it once, into one file, and once the lock is gone the
    // row gets that file and, at the end, "finished".
    void storeLockedAcrossStart()
    {
        TestServer stream(QStringLiteral("stream_server.py"));
        QVERIFY2(stream.start(), qPrintable(stream.errorText()));
        const QString channel = addStreamStation(stream);
        QVERIFY(!channel.isEmpty());
        settingsBase::setRecordingFileFormat(QStringLiteral("MP3"));
        Program recorder({QStringLiteral("daemon")});
        QVERIFY(waitFor([] { return logHas(QStringLiteral("daemon found")); }, 15000));

        const QDateTime start = QDateTime::currentDateTime().addSecs(2);
        const QDateTime end = start.addSecs(20);
        StoreLock other;
        const QString id = addRecording(channel, start, end, QStringLiteral("Gesperrt"));
        QVERIFY(other.lock());
        // Eleven seconds of audio: the loop has passed at least twice since it took the row up.
        QString file;
        QVERIFY(waitFor(
            [&] {
                const QStringList files = QDir(m_recordings).entryList(QDir::Files);
                file = files.size() == 1 ? m_recordings + QLatin1Char('/') + files.at(0) : QString();
                return !file.isEmpty() && QFileInfo(file).size() >= 11 * 16000;
            },
            30000));
        QCOMPARE(column(id, "status").toInt(), 0);
        QVERIFY(fileRows(id).isEmpty());
        QCOMPARE(logTexts().count(QStringLiteral("aufnahme starten...") + id), 1);
        QVERIFY(other.release());

        QVERIFY(waitFor([&] { return column(id, "status").toInt() == 2; }, 20000));
        QCOMPARE(fileRows(id), QStringList{file});
        QCOMPARE(QDir(m_recordings).entryList(QDir::Files).size(), 1);
        QCOMPARE(logTexts().count(QStringLiteral("aufnahme starten...") + id), 1);
        QCOMPARE(column(id, "endTime").toString(), end.toString(kFormat));
        quitRecorder(recorder);
    }

    // A recorder started while another process holds the store locked (for 30 s) goes on without
    // waiting for it: a recording that falls due after its start begins at its start time, one that
    // a dead recorder left running at the recorder's start (its first log line), each sooner than
    // one busy wait of the store would let it, while the row still waits for the store; once the
    // lock is gone the row gets its file and its status. Begun is when its file is made; a recorder
    // that a loaded machine started after the start time is held to its own start.
    void startUnderALockedStore_data()
    {
        QTest::addColumn<bool>("left"); // left running by a recorder that is gone, else planned
        QTest::newRow("due 12 s after the start") << false;
        QTest::newRow("left running") << true;
    }
    void startUnderALockedStore()
    {
        QFETCH(bool, left);
        TestServer stream(QStringLiteral("stream_server.py"));
        QVERIFY2(stream.start(), qPrintable(stream.errorText()));
        const QString channel = addStreamStation(stream);
        QVERIFY(!channel.isEmpty());
        settingsBase::setRecordingFileFormat(QStringLiteral("MP3"));
        QDateTime now = QDateTime::currentDateTime();
        // Stored times have whole seconds.
        now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
        // Due while the lock still holds, far enough ahead that the recorder runs by then.
        const QDateTime start = left ? now.addSecs(-20) : now.addSecs(12);
        const QDateTime end = left ? now.addSecs(10) : start.addSecs(8);
        const QString id = addRecording(channel, start, end, QStringLiteral("Gesperrt beim Start"));
        if (left)
            QVERIFY(QSqlQuery().exec(
                QStringLiteral("update localRecordings set status = 1 where id = %1").arg(id.toLongLong())));
        // The recorder's first line makes the log file: its birth is the recorder's start.
        QVERIFY(!QFile::exists(PlayerDaemonBase::logFilePath()));

        StoreLock other;
        QVERIFY(other.lock());
        QElapsedTimer locked;
        locked.start();
        Program recorder({QStringLiteral("daemon")});
        QString file;
        QVERIFY2(waitFor(
                     [&] {
                         const QStringList files = QDir(m_recordings).entryList(QDir::Files);
                         file = files.size() == 1 ? m_recordings + QLatin1Char('/') + files.at(0) : QString();
                         return !file.isEmpty() && QFileInfo(file).size() > 0;
                     },
                     30000),
                 qPrintable(logTexts().join('\n')));
        const QDateTime made = QFileInfo(file).birthTime();
        const QDateTime recorderStart = QFileInfo(PlayerDaemonBase::logFilePath()).birthTime();
        if (!made.isValid() || !recorderStart.isValid())
            QSKIP("the file system keeps no birth time");
        const QDateTime from = left ? recorderStart : qMax(start, recorderStart);
        qInfo("begun %lld ms after %s", from.msecsTo(made), from == start ? "its start time" : "the recorder's start");
        // Before its file the recorder meets the lock twice, briefly: the store's setup (20 ms, finished
        // at a later pass) and the first try of the row's write (100 ms, then journalled). The rest is
        // the start of the process's loop and of the stream: about 0.4 s, 0.65 s on two cores beside six
        // busy loops. A recorder that waited one busy wait of the store (5 s) for either would miss this.
        QVERIFY2(from.msecsTo(made) <= 2000,
                 qPrintable(QStringLiteral("begun %1 ms late\n").arg(from.msecsTo(made)) + logTexts().join('\n')));
        QVERIFY(locked.elapsed() < 30000);
        QCOMPARE(column(id, "status").toInt(), left ? 1 : 0);
        QVERIFY(fileRows(id).isEmpty());

        // The lock is held for its 30 s; the recording ends meanwhile.
        QVERIFY(waitFor([&] { return locked.elapsed() >= 30000; }, 35000));
        QVERIFY(other.release());
        const int finalStatus = left ? -3 : 2;
        QVERIFY2(waitFor([&] { return column(id, "status").toInt() == finalStatus; }, 20000),
                 qPrintable(logTexts().join('\n')));
        QCOMPARE(fileRows(id), QStringList{file});
        // A planned one: about the eight seconds from start to end.
        if (!left) {
            const double seconds = QFileInfo(file).size() / 16000.0;
            QVERIFY2(seconds > 6.0 && seconds < 10.5, qPrintable(QString::number(seconds)));
        }
        quitRecorder(recorder);
    }

    // The stream-test marker beside the program is the window's switch only: a recorder that
    // plays a station for a planned recording sends no stream-test report.
    void recorderIgnoresStreamTestMarker()
    {
        const RestorePortal restorePortal;
        TestServer portal(QStringLiteral("portal_sim.py"));
        QVERIFY2(TestPortal::start(portal), qPrintable(portal.errorText()));
        TestServer stream(QStringLiteral("stream_server.py"));
        QVERIFY2(stream.start(), qPrintable(stream.errorText()));
        const QString channel = addStreamStation(stream);
        QVERIFY(!channel.isEmpty());
        settingsBase::setRecordingFileFormat(QStringLiteral("MP3"));

        // A copy of the program in a folder of its own, with the marker beside it.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString program = folder.filePath(QStringLiteral("halvanaRecorder"));
        QVERIFY(QFile::copy(TestEnv::programPath(), program));
        QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner));
        QFile marker(folder.filePath(QStringLiteral("streamchecker.txt")));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();

        // Due already and long enough to outlast the start of a fresh recorder on a loaded machine
        // (a window that had passed before its first look was never recorded).
        const QDateTime now = QDateTime::currentDateTime();
        const QString id = addRecording(channel, now.addSecs(-1), now.addSecs(15), QStringLiteral("Markiert"));
        Program running(program, {QStringLiteral("daemon")}, recorderEnvironment());
        QProcess& recorder = running.process();
        QVERIFY(recorder.state() != QProcess::NotRunning);

        QVERIFY(waitFor([&] { return column(id, "status").toInt() == 2; }, 60000));
        QCOMPARE(fileRows(id).size(), 1);
        QVERIFY(sendTo(PlayerDaemon::presenceSocketPath(), "x"));
        QVERIFY(recorder.waitForFinished(15000));
        const QJsonArray reports =
            QJsonDocument::fromJson(portal.get(QStringLiteral("/_sim/requests?path=/interfaces/scanner_interface")))
                .array();
        QCOMPARE(reports.size(), 0);
    }

    // Another user's recorder: root passes the folder's permissions and reaches the socket,
    // but its byte must not stop the recorder; only the peer check can tell.
    void otherUsersDataIgnored()
    {
        OtherUser other(QStringLiteral("hvpeer"));
        if (!other.isValid())
            QSKIP(qPrintable(other.error()));
        // The user's own home and runtime folder, and a copy of the program it may run.
        const QString home = other.home();
        const QString runtime = other.runtime();
        const QString program = other.copyProgram(TestEnv::programPath());
        QVERIFY(!program.isEmpty());
        const QString uid = other.uid();

        const std::unique_ptr<Program> running(recorderAs(other, program));
        QProcess& recorder = running->process();
        QVERIFY(recorder.state() != QProcess::NotRunning);

        const QString socket = runtime + QStringLiteral("/kalvoro-Zurovo4DaemonHalvana");
        const QString log = home + QStringLiteral("/.local/share/kalvoro-Player/interfaceOut/daemon.log");
        auto logOf = [&] {
            QFile f(log);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        QVERIFY2(waitFor([&] { return logOf().contains(QStringLiteral("daemon found")); }, 15000), qPrintable(logOf()));
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(socket).constData(), &st), 0);
        QCOMPARE(qint64(st.st_uid), uid.toLongLong());

        // Root reaches the socket and writes; the recorder refuses the peer and goes on.
        QVERIFY(sendTo(socket, "terminate"));
        QVERIFY(waitFor([&] { return logOf().contains(QStringLiteral("externCall refused, peer of user 0")); }, 5000));
        QTest::qWait(1500);
        QCOMPARE(recorder.state(), QProcess::Running);
        QVERIFY(!logOf().contains(QStringLiteral("daemon terminated")));

        // Its own user still ends it: SIGTERM from the owner's side.
        ::kill(pid_t(recorder.processId()), SIGTERM);
        QVERIFY(recorder.waitForFinished(15000));
        QVERIFY(waitFor([&] { return logOf().contains(QStringLiteral("daemon terminated")); }, 5000));
    }

    // A recorder killed on a disk that then filled up leaves a lock file nobody can replace: the
    // next recorder says so, runs, keeps a second one out, judges the rows a dead recorder left
    // running and makes a planned recording; once the folder has room it takes the lock.
    void deadHoldersLockInFolderThatCannotBeWritten()
    {
        const qint64 dead = deadPid();
        QVERIFY(dead > 0 && !alive(dead));
        UnwritableDataFolder folder(TestEnv::home() + QStringLiteral("/fulldata"));
        if (!folder.make(dead))
            QSKIP(qPrintable(folder.why()));
        QProcessEnvironment env = recorderEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder.base());

        TestServer stream(QStringLiteral("stream_server.py"));
        QVERIFY2(stream.start(), qPrintable(stream.errorText()));
        const QString channel = addStreamStation(stream);
        QVERIFY(!channel.isEmpty());
        settingsBase::setRecordingFileFormat(QStringLiteral("MP3"));
        const QDateTime now = QDateTime::currentDateTime();
        // Left running by a dead recorder, its end passed: judged only by the lock's holder.
        const QString left = addRecording(channel, now.addSecs(-600), now.addSecs(-300), QStringLiteral("Liegen"));
        QSqlQuery running;
        QVERIFY(
            running.exec(QStringLiteral("update localRecordings set status = 1 where id = %1").arg(left.toLongLong())));

        Program recorder({QStringLiteral("daemon")}, env);
        const QString pid = QString::number(recorder.pid());
        QVERIFY2(waitFor(
                     [&] {
                         return logHas(QStringLiteral("the recorder lock of pid %1, which is gone, cannot be "
                                                      "replaced (its folder is full or not writable), running "
                                                      "without it - %2")
                                           .arg(dead)
                                           .arg(pid));
                     },
                     10000),
                 qPrintable(logTexts().join('\n')));
        QVERIFY(waitForListening(10000));

        // A second recorder meets a live one keeping the file, and ends.
        Program second({QStringLiteral("daemon")}, env);
        QVERIFY(second.waitForExit(10000));
        QCOMPARE(second.process().exitCode(), 0);
        QVERIFY2(logHas(QStringLiteral("another recorder keeps the lock of pid %1, which is gone, exiting - %2")
                            .arg(dead)
                            .arg(second.pid())),
                 qPrintable(logTexts().join('\n')));
        QVERIFY(recorder.running());

        // Planned once the recorder runs (a loaded machine may take seconds to start it): its next
        // pass, within 5 s, takes it up ahead of its start.
        const QDateTime planned = QDateTime::currentDateTime();
        const QString id =
            addRecording(channel, planned.addSecs(8), planned.addSecs(14), QStringLiteral("Volle Platte"));
        QVERIFY2(waitFor([&] { return column(id, "status").toInt() == 2; }, 45000), qPrintable(logTexts().join('\n')));
        const QStringList files = fileRows(id);
        QCOMPARE(files.size(), 1);
        const double seconds = QFileInfo(files.at(0)).size() / 16000.0;
        // About the six seconds from start to end.
        QVERIFY2(seconds > 3.5 && seconds < 8.5, qPrintable(QString::number(seconds)));
        // It keeps the dead holder's file, which keeps every other recorder out: the left row is
        // its own to judge, before it has the lock.
        QCOMPARE(column(left, "status").toInt(), -50);
        QVERIFY(logHas(QStringLiteral("aufnahme uebernommen, beendet mit -50...") + left));
        QVERIFY(!logHas(QStringLiteral("recorder lock taken - ") + pid));

        folder.makeRoom();
        QVERIFY2(waitFor([&] { return logHas(QStringLiteral("recorder lock taken - ") + pid); }, 15000),
                 qPrintable(logTexts().join('\n')));
        qint64 holder = 0;
        QString host;
        QString app;
        QVERIFY(QLockFile(folder.lockPath()).getLockInfo(&holder, &host, &app));
        QCOMPARE(holder, recorder.pid());
        quitRecorder(recorder);
        QVERIFY(!QFile::exists(folder.lockPath()));
    }

    // As a user (whose data folder can be made read-only): a recorder that runs without the lock
    // takes the lock again once the folder takes files, and takes over the rows a dead recorder
    // left running; at once when it keeps that recorder's lock file (its flock keeps every other
    // recorder out), only once it holds the lock when no lock file was left (another recorder
    // might live then).
    void lockFallbackAsAUser_data()
    {
        QTest::addColumn<bool>("killed"); // the last recorder was killed (its lock file stays), else it quit
        QTest::newRow("dead holder's lock file") << true;
        QTest::newRow("no lock file") << false;
    }
    void lockFallbackAsAUser()
    {
        QFETCH(bool, killed);
        RecorderAsUser bed(QStringLiteral("hvlock"));
        if (!bed.other.isValid())
            QSKIP(qPrintable(bed.other.error()));
        QVERIFY2(bed.setUp(), qPrintable(bed.why));
        UsersStore& store = bed.store;

        std::unique_ptr<Program> first(bed.run());
        QVERIFY2(waitFor([&] { return store.logHas(QStringLiteral("daemon found")); }, 15000),
                 qPrintable(store.logText()));
        // The store's -wal and -shm files outlive the recorder: its folder will not take them again.
        QVERIFY(store.open());
        if (killed)
            ::kill(pid_t(first->pid()), SIGKILL);
        else
            ::kill(pid_t(first->pid()), SIGTERM);
        QVERIFY(first->waitForExit(15000));
        QCOMPARE(QFile::exists(store.file(QStringLiteral("kalvoro-Zurovo4DaemonHalvana.lock"))), killed);
        QVERIFY(QFile::exists(store.file(QStringLiteral("halvana_db.db-wal"))));

        const QString channel = store.prepare(bed.stream);
        QVERIFY(!channel.isEmpty());
        const QDateTime now = QDateTime::currentDateTime();
        const QString left = store.addRecording(channel, now.addSecs(-20), now.addSecs(120), 1);
        // Taken up and failed by the first pass (its time has passed): the pass has run.
        const QString missed = store.addRecording(channel, now.addSecs(-600), now.addSecs(-300), 0);
        QVERIFY(!left.isEmpty() && !missed.isEmpty());
        QVERIFY(store.setWritable(false));

        std::unique_ptr<Program> recorder(bed.run());
        const QString pid = QString::number(recorder->pid());
        QVERIFY2(waitFor([&] { return store.status(missed) == -4; }, 20000), qPrintable(store.logText()));
        const QStringList texts = store.log();
        const QString without = texts.filter(QStringLiteral(", running without it - ") + pid).value(0);
        QVERIFY2(!without.isEmpty(), qPrintable(store.logText()));
        QCOMPARE(without.contains(QStringLiteral("which is gone")), killed);
        const QString takenOver = QStringLiteral("aufnahme uebernommen...") + left;
        if (killed) {
            // Recorded on while the folder stays read-only. The row ends two minutes on: the waits
            // for its file leave a loaded machine time to start the recorder and the stream.
            QVERIFY2(waitFor([&] { return !store.files(left).isEmpty(); }, 60000), qPrintable(store.logText()));
            QVERIFY(store.logHas(takenOver));
        } else {
            QCOMPARE(store.status(left), 1);
            QVERIFY(!store.logHas(takenOver));
            QVERIFY(store.setWritable(true));
            QVERIFY2(waitFor([&] { return store.logHas(QStringLiteral("recorder lock taken - ") + pid); }, 15000),
                     qPrintable(store.logText()));
            QVERIFY2(waitFor([&] { return !store.files(left).isEmpty(); }, 60000), qPrintable(store.logText()));
            const QStringList after = store.log();
            QVERIFY(after.indexOf(QStringLiteral("recorder lock taken - ") + pid) < after.indexOf(takenOver));
        }
        const QString file = store.files(left).value(0);
        QVERIFY2(waitFor([&] { return QFileInfo(file).size() >= 2 * 16000; }, 60000), qPrintable(file));
        QCOMPARE(store.logHas(QStringLiteral("recorder lock taken - ") + pid), !killed);

        ::kill(pid_t(recorder->pid()), SIGTERM);
        QVERIFY(recorder->waitForExit(15000));
        QCOMPARE(store.status(left), -3);
        QCOMPARE(store.files(left), QStringList{file});
    }

    // As a user: with the data folder read-only and no -wal or -shm file left, the store cannot
    // open. The recorder keeps the dead holder's lock file (a second one ends) and opens its
    // store again at every pass: once the folder takes files it has its store before it takes
    // the lock, and makes the planned recording.
    void storeOpensOnceTheFolderTakesFiles()
    {
        RecorderAsUser bed(QStringLiteral("hvstore"));
        if (!bed.other.isValid())
            QSKIP(qPrintable(bed.other.error()));
        QVERIFY2(bed.setUp(), qPrintable(bed.why));
        UsersStore& store = bed.store;

        std::unique_ptr<Program> first(bed.run());
        QVERIFY2(waitFor([&] { return store.logHas(QStringLiteral("daemon found")); }, 15000),
                 qPrintable(store.logText()));
        const qint64 dead = first->pid();
        ::kill(pid_t(dead), SIGKILL);
        QVERIFY(first->waitForExit(15000));

        QVERIFY(store.open());
        const QString channel = store.prepare(bed.stream);
        QVERIFY(!channel.isEmpty());
        const QDateTime start = QDateTime::currentDateTime().addSecs(20);
        const QString id = store.addRecording(channel, start, start.addSecs(6), 0);
        QVERIFY(!id.isEmpty());
        QVERIFY(store.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")).isValid());
        store.close();
        QVERIFY(!QFile::exists(store.file(QStringLiteral("halvana_db.db-wal"))));
        QVERIFY(!QFile::exists(store.file(QStringLiteral("halvana_db.db-shm"))));
        QVERIFY(store.setWritable(false));

        std::unique_ptr<Program> recorder(bed.run());
        const QString pid = QString::number(recorder->pid());
        QVERIFY2(waitFor(
                     [&] {
                         return store.logHas(QStringLiteral("the recorder lock of pid %1, which is gone, cannot be "
                                                            "replaced (its folder is full or not writable), running "
                                                            "without it - %2")
                                                 .arg(dead)
                                                 .arg(pid))
                                && !store.log().filter(QStringLiteral("DB: fehler ")).isEmpty();
                     },
                     15000),
                 qPrintable(store.logText()));
        QVERIFY2(store.log().filter(QStringLiteral("DB: fehler ")).size() == 1, qPrintable(store.logText()));
        std::unique_ptr<Program> second(bed.run());
        QVERIFY(second->waitForExit(15000));
        QVERIFY2(store.logHas(QStringLiteral("another recorder keeps the lock of pid %1, which is gone, exiting - %2")
                                  .arg(dead)
                                  .arg(second->pid())),
                 qPrintable(store.logText()));
        QVERIFY(recorder->running());

        QVERIFY(store.setWritable(true));
        const QString opened = QStringLiteral("DB: jetzt geoeffnet ") + store.file(QStringLiteral("halvana_db.db"));
        const QString taken = QStringLiteral("recorder lock taken - ") + pid;
        QVERIFY2(waitFor([&] { return store.logHas(opened) && store.logHas(taken); }, 15000),
                 qPrintable(store.logText()));
        QVERIFY(store.log().indexOf(opened) < store.log().indexOf(taken));
        // Told once: the retries said nothing more.
        QCOMPARE(store.log().filter(QStringLiteral("DB: fehler ")).size(), 1);

        QVERIFY(store.open());
        QVERIFY2(waitFor([&] { return store.status(id) == 2; }, 45000), qPrintable(store.logText()));
        const QStringList files = store.files(id);
        QCOMPARE(files.size(), 1);
        const double seconds = QFileInfo(files.at(0)).size() / 16000.0;
        QVERIFY2(seconds > 3.5 && seconds < 8.5, qPrintable(QString::number(seconds)));
        ::kill(pid_t(recorder->pid()), SIGTERM);
        QVERIFY(recorder->waitForExit(15000));
    }

    // As a user whose data folder takes no lock file: a recorder that runs without the lock and
    // records ends once another live process holds the lock (here this test, as root), its
    // recording finished as on SIGTERM: -3, its one file kept.
    void withoutTheLockEndsWhenAnotherHoldsIt()
    {
        RecorderAsUser bed(QStringLiteral("hvheld"));
        if (!bed.other.isValid())
            QSKIP(qPrintable(bed.other.error()));
        QVERIFY2(bed.setUp(), qPrintable(bed.why));
        UsersStore& store = bed.store;

        // The store's -wal and -shm files outlive the first recorder, whose quit took its lock
        // file away: the folder made read-only takes no lock file, while the store opens.
        std::unique_ptr<Program> first(bed.run());
        QVERIFY2(waitFor([&] { return store.logHas(QStringLiteral("daemon found")); }, 15000),
                 qPrintable(store.logText()));
        QVERIFY(store.open());
        ::kill(pid_t(first->pid()), SIGTERM);
        QVERIFY(first->waitForExit(15000));
        const QString lockFile = store.file(QStringLiteral("kalvoro-Zurovo4DaemonHalvana.lock"));
        QVERIFY(!QFile::exists(lockFile));
        const QString channel = store.prepare(bed.stream);
        QVERIFY(!channel.isEmpty());
        const QDateTime now = QDateTime::currentDateTime();
        const QString due = store.addRecording(channel, now.addSecs(-2), now.addSecs(120), 0);
        QVERIFY(!due.isEmpty());
        QVERIFY(store.setWritable(false));

        std::unique_ptr<Program> recorder(bed.run());
        const QString pid = QString::number(recorder->pid());
        QVERIFY2(waitFor([&] { return !store.files(due).isEmpty(); }, 30000), qPrintable(store.logText()));
        QVERIFY(store.logHas(QStringLiteral("no permission to create the recorder lock, running without it - ") + pid));

        QLockFile held(lockFile);
        QVERIFY(held.tryLock(0));
        QVERIFY2(recorder->waitForExit(30000), qPrintable(store.logText()));
        QVERIFY2(store.logHas(QStringLiteral("another recorder is running (pid %1), exiting - %2")
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(pid)),
                 qPrintable(store.logText()));
        QCOMPARE(store.status(due), -3);
        QCOMPARE(store.files(due).size(), 1);
        // None started meanwhile.
        QVERIFY2(store.log().filter(QRegularExpression(QStringLiteral("^aufnahme starten\\.\\.\\.")))
                     == QStringList{"aufnahme starten..." + due},
                 qPrintable(store.logText()));
    }

    // Four recorders started together, with no lock file, in a data folder where neither the lock
    // nor the store can be made: one runs on; 10 s after the folder takes files again it is still
    // the only one, holds the lock, and makes the recording due all along once (one file, one
    // file row), which a quit ends as cut short.
    void fourRecordersAtOnce_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("data folder unwritable") << false;
        QTest::newRow("data folder full") << true;
    }
    void fourRecordersAtOnce()
    {
        QFETCH(bool, full);
        TestServer stream(QStringLiteral("stream_server.py"));
        QVERIFY2(stream.start(), qPrintable(stream.errorText()));
        const QString channel = addStreamStation(stream);
        QVERIFY(!channel.isEmpty());
        settingsBase::setRecordingFileFormat(QStringLiteral("MP3"));
        const QDateTime now = QDateTime::currentDateTime();
        const QString id = addRecording(channel, now.addSecs(-5), now.addSecs(600), QStringLiteral("Vier auf einmal"));
        QVERIFY(!id.isEmpty());
        QVERIFY(QSqlQuery().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));

        FailingDataFolder folder(TestEnv::home() + QStringLiteral("/fourdata"), full);
        if (!folder.make(Places::databasePath()))
            QSKIP(qPrintable(folder.why()));
        QProcessEnvironment env = recorderEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder.base());
        // Started at once: each waits at a gate (a line from a pipe) and then becomes the program.
        const QString gate = folder.base() + QStringLiteral("/gate");
        QCOMPARE(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
        const int gateFd = ::open(QFile::encodeName(gate).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(gateFd >= 0);
        const auto closeGate = qScopeGuard([gateFd] { ::close(gateFd); });
        std::vector<std::unique_ptr<QProcess>> recorders;
        for (int i = 0; i < 4; ++i) {
            recorders.push_back(std::make_unique<QProcess>());
            recorders.back()->setProcessEnvironment(env);
            recorders.back()->setProcessChannelMode(QProcess::ForwardedChannels);
            recorders.back()->start(QStringLiteral("/bin/sh"),
                                    {QStringLiteral("-c"), QStringLiteral("read gate < \"$0\"; exec \"$1\" daemon"),
                                     gate, TestEnv::programPath()});
        }
        const auto killLeft = qScopeGuard([&] {
            for (const auto& r : recorders) {
                r->kill();
                r->waitForFinished(5000);
            }
        });
        QList<qint64> pids;
        for (const auto& r : recorders) {
            QVERIFY(r->waitForStarted(5000));
            pids << r->processId();
        }
        // All on one core, as on a busy machine: each one's start is cut into slices, between which
        // the others run theirs.
        cpu_set_t own;
        CPU_ZERO(&own);
        QCOMPARE(::sched_getaffinity(0, sizeof(own), &own), 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &own)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        for (const qint64 pid : qAsConst(pids))
            QCOMPARE(::sched_setaffinity(pid_t(pid), sizeof(one), &one), 0);
        // Each reads the pipe: the lines let them all go together.
        QVERIFY(waitFor(
            [&] {
                for (const qint64 pid : qAsConst(pids))
                    if (QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/0").arg(pid)) != gate)
                        return false;
                return true;
            },
            10000));
        QCOMPARE(::write(gateFd, "\n\n\n\n", 4), ssize_t(4));
        auto running = [&] {
            QList<qint64> left;
            for (const auto& r : recorders)
                if (r->state() == QProcess::Running)
                    left << r->processId();
            return left;
        };
        // Each has met the folder and has either ended (on a full disk also at another's lock file,
        // there for a moment before its write failed) or runs without the lock and listens.
        QVERIFY2(waitFor(
                     [&] {
                         const QStringList texts = logTexts();
                         const QList<qint64> live = running();
                         for (const qint64 pid : qAsConst(pids))
                             if (live.contains(pid)
                                 && texts.filter(QStringLiteral(", running without it - %1").arg(pid)).isEmpty())
                                 return false;
                         return !texts.filter(QStringLiteral("DB: fehler ")).isEmpty()
                                && texts.count(QStringLiteral("start listening to kalvoro-Zurovo4DaemonHalvana")) + 4
                                           - running().size()
                                       >= 4;
                     },
                     30000),
                 qPrintable(logTexts().join('\n')));
        QVERIFY(waitForListening(10000));
        QVERIFY(!QFile::exists(folder.lockPath()));

        QVERIFY2(folder.recover(), qPrintable(folder.why()));
        QElapsedTimer since;
        since.start();
        QVERIFY2(
            waitFor([&] { return logTexts().filter(QStringLiteral("recorder lock taken - ")).size() >= 1; }, 20000),
            qPrintable(logTexts().join('\n')));
        QVERIFY2(waitFor([&] { return since.elapsed() >= 10000 && !recordedFiles().isEmpty(); }, 40000),
                 qPrintable(logTexts().join('\n')));
        const QList<qint64> left = running();
        QVERIFY2(left.size() == 1, qPrintable(logTexts().join('\n')));
        qint64 holder = 0;
        QString host;
        QString app;
        QVERIFY(QLockFile(folder.lockPath()).getLockInfo(&holder, &host, &app));
        QCOMPARE(holder, left.value(0));
        StoreFile store(folder.storePath());
        QVERIFY2(waitFor([&] { return !store.files(id).isEmpty(); }, 15000), qPrintable(logTexts().join('\n')));
        QCOMPARE(logTexts().count(QStringLiteral("aufnahme starten...") + id), 1);

        ::kill(pid_t(left.value(0)), SIGTERM);
        for (const auto& r : recorders)
            QVERIFY(r->state() == QProcess::NotRunning || r->waitForFinished(20000));
        QCOMPARE(store.status(id), -3);
        const QStringList files = store.files(id);
        QCOMPARE(files.size(), 1);
        QCOMPARE(recordedFiles(), QStringList{QFileInfo(files.value(0)).fileName()});
    }

    // The line about rows left to the next recorder is written after the exit's last try to
    // store them, and only for rows that try did not store.
    void rowsLeftAreLoggedAfterTheLastFlush_data()
    {
        QTest::addColumn<bool>("releasedInLastFlush");
        QTest::newRow("store locked to the end") << false;
        QTest::newRow("store free during the last flush") << true;
    }
    void rowsLeftAreLoggedAfterTheLastFlush()
    {
        QFETCH(bool, releasedInLastFlush);
        TestServer stream(QStringLiteral("stream_server.py"));
        QVERIFY2(stream.start(), qPrintable(stream.errorText()));
        const QString channel = addStreamStation(stream);
        QVERIFY(!channel.isEmpty());
        settingsBase::setRecordingFileFormat(QStringLiteral("MP3"));
        const QDateTime now = QDateTime::currentDateTime();
        const QString id = addRecording(channel, now.addSecs(-2), now.addSecs(120), QStringLiteral("Spaet"));
        Program recorder({QStringLiteral("daemon")});
        QVERIFY2(waitFor([&] { return !fileRows(id).isEmpty(); }, 30000), qPrintable(logTexts().join('\n')));

        StoreLock other;
        QVERIFY(other.lock());
        ::kill(pid_t(recorder.pid()), SIGTERM);
        const QString waiting = QStringLiteral("status wartet noch auf die Datenbank...") + id;
        const QString left = QStringLiteral("status noch nicht gespeichert, der naechste Recorder uebernimmt...") + id;
        if (releasedInLastFlush) {
            // The event loop has ended; the exit's last flush is waiting for the store.
            QVERIFY2(waitFor([&] { return logHas(waiting); }, 15000), qPrintable(logTexts().join('\n')));
            QVERIFY(other.release());
        }
        QVERIFY(recorder.waitForExit(20000));
        QVERIFY(other.release());
        const QStringList texts = logTexts();
        const int terminated =
            texts.indexOf(QStringLiteral("kalvoro.exe as daemon terminated - %1").arg(recorder.pid()));
        QVERIFY2(terminated > 0, qPrintable(texts.join('\n')));
        if (releasedInLastFlush) {
            QCOMPARE(column(id, "status").toInt(), -3);
            QVERIFY2(!texts.contains(left), qPrintable(texts.join('\n')));
        } else {
            QCOMPARE(column(id, "status").toInt(), 1);
            const int lost = texts.lastIndexOf(QRegularExpression(QStringLiteral("SQL verloren: .*")));
            QVERIFY2(lost > 0 && texts.indexOf(left) > lost && texts.indexOf(left) < terminated,
                     qPrintable(texts.join('\n')));
        }
    }
};

HALVANA_TEST_MAIN_CORE(tst_recorderprocess)
#include "tst_recorderprocess.moc"
