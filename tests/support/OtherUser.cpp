/*
 * Makes a temporary system user with the system's account tools and prepares what a process needs
 * to run as it. The constructor stops at the first failed step and leaves the reason in m_error,
 * so callers must look at isValid() before using the ids or folders. A test then combines
 * copyProgram(), environment() and launcherArguments() to start a peer.
 */
#include "support/OtherUser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Exit code of a finished program with its output kept out of the test's; -1 when it failed.
int quietly(const QString& program, const QStringList& args, QString* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    // A program that cannot be started also ends here, as waitForFinished() returns false for it.
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    if (out)
        *out = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    return p.exitCode();
}
}

OtherUser::OtherUser(const QString& prefix)
    : m_name(prefix + QString::number(QCoreApplication::applicationPid() % 100000))
    , m_base(QStringLiteral("/tmp/halvana-peer-XXXXXX"))
{
    if (::geteuid() != 0) {
        m_error = QStringLiteral("needs root: the test creates a second user");
        return;
    }
    // Clears a user of the same name left by an earlier run; failure is normal and ignored.
    quietly(QStringLiteral("userdel"), {m_name});
    if (quietly(QStringLiteral("useradd"), {"--system", "--no-create-home", "--shell", "/usr/sbin/nologin", m_name})
        != 0) {
        m_error = QStringLiteral("useradd %1 failed").arg(m_name);
        return;
    }
    // Set before the remaining steps, so the destructor removes the user even if one of them
    // fails.
    m_created = true;
    quietly(QStringLiteral("id"), {QStringLiteral("-u"), m_name}, &m_uid);
    quietly(QStringLiteral("id"), {QStringLiteral("-g"), m_name}, &m_gid);
    // toInt() gives 0 for unreadable output, so this refuses both a failed lookup and root's id.
    if (m_uid.toInt() <= 0 || m_gid.isEmpty() || !m_base.isValid() || !QDir().mkpath(home())
        || !QDir().mkpath(runtime())) {
        m_error = QStringLiteral("no ids or folders for %1").arg(m_name);
        return;
    }
    ::chmod(QFile::encodeName(m_base.path()).constData(), 0755);
    ::chmod(QFile::encodeName(runtime()).constData(), 0700);
    if (quietly(QStringLiteral("chown"), {"-R", m_uid + ":" + m_gid, home(), runtime()}) != 0)
        m_error = QStringLiteral("chown for %1 failed").arg(m_name);
}

OtherUser::~OtherUser()
{
    if (m_created)
        quietly(QStringLiteral("userdel"), {m_name});
}

QString OtherUser::copyProgram(const QString& program, const QString& fileName) const
{
    const QString copy =
        m_base.path() + QLatin1Char('/') + (fileName.isEmpty() ? QFileInfo(program).fileName() : fileName);
    // QFile::copy() does not overwrite an existing file.
    QFile::remove(copy);
    if (!QFile::copy(program, copy))
        return QString();
    ::chmod(QFile::encodeName(copy).constData(), 0755);
    return copy;
}

QProcessEnvironment OtherUser::environment(QProcessEnvironment env) const
{
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
    return env;
}

QStringList OtherUser::launcherArguments(const QString& program, const QStringList& args) const
{
    // With ids 998 and 997 this gives --reuid=998 --regid=997 --clear-groups -- program, then
    // args. The "--" keeps setpriv from reading the program's options as its own.
    return QStringList{"--reuid=" + m_uid, "--regid=" + m_gid, "--clear-groups", "--", program} + args;
}
