#pragma once
// Helpers the benchmarks share: a throw-away home, CPU and memory readings of this process and
// of a child run to its end.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

extern char** environ;

namespace bench {

inline double seconds(const timeval& tv)
{
    return tv.tv_sec + tv.tv_usec / 1e6;
}

inline double cpuSeconds(int who)
{
    rusage ru{};
    getrusage(who, &ru);
    return seconds(ru.ru_utime) + seconds(ru.ru_stime);
}

// A field of a /proc/<pid>/status file in KiB ("VmRSS", "VmHWM"); -1 when missing.
inline long procStatusKb(const QString& file, const char* field)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    return -1;
}

inline long statusKb(const char* field)
{
    return procStatusKb(QStringLiteral("/proc/self/status"), field);
}

inline long rssKb()
{
    return statusKb("VmRSS");
}

// Starts the peak (VmHWM) afresh from the current RSS; false where the kernel cannot.
inline bool resetPeakRss()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

inline double mib(long kb)
{
    return kb / 1024.0;
}

// Nothing of the user's: HOME, the XDG folders and the temporary folder lie in `home`. Call
// before the application object exists.
inline void useThrowAwayHome(const QTemporaryDir& home)
{
    const QString h = home.path();
    qputenv("HOME", h.toUtf8());
    qputenv("XDG_DATA_HOME", (h + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (h + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (h + "/cache").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (h + "/runtime").toUtf8());
    qputenv("TMPDIR", (h + "/tmp").toUtf8());
    qputenv("HALVANA_KEYRING", "memory");
    for (const char* sub : {"/data", "/config", "/cache", "/runtime", "/tmp"})
        QDir().mkpath(h + sub);
    QFile::setPermissions(h + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

struct ChildRun
{
    bool ok = false;
    double cpu = 0;     // user + system seconds
    long peakRssKb = 0; // the child's own peak (its VmHWM, read until it ends)
};

// Runs a program to its end (stdout and stderr to /dev/null) and reads its own resource use.
// The peak is the child's VmHWM, read every few ms while it runs: ru_maxrss would also count
// this process's memory, which a spawned child carries through its exec.
inline ChildRun runChild(const QString& program, const QStringList& args)
{
    ChildRun r;
    std::vector<QByteArray> store;
    store.push_back(program.toLocal8Bit());
    for (const QString& a : args)
        store.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : store)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return r;
    int status = 0;
    rusage ru{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &ru);
        if (done == pid)
            break;
        if (done < 0)
            return r;
        r.peakRssKb = std::max(r.peakRssKb, procStatusKb(QStringLiteral("/proc/%1/status").arg(pid), "VmHWM"));
        usleep(2000);
    }
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.cpu = seconds(ru.ru_utime) + seconds(ru.ru_stime);
    return r;
}

} // namespace bench
