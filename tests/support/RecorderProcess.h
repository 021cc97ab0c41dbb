#pragma once
// Header-only helpers of the tests that run the built program as the recorder: its process, its
// log, its socket, and the rows of planned recordings of a station of the stream server.
#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "service/RecorderLauncher.h"
#include "support/RecorderLog.h"
#include "support/TestEnv.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <functional>

#include <csignal>

namespace RecorderTest {
const QString kFormat = QStringLiteral("yyyyMMddhhmmss");

// No display and no platform plugin to fall back on: a recorder that made a GUI application
// object (or anything that needs one) fails to start here.
inline QProcessEnvironment recorderEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("HALVANA_AUDIO"), QStringLiteral("null"));
    return env;
}

using RecorderLog::logEntries;
using RecorderLog::logTexts;

inline bool logHas(const QString& text)
{
    return logTexts().contains(text);
}

inline bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return true;
}

using RecorderLog::alive;

// Writes bytes to a socket path and closes; false when nobody answers.
inline bool sendTo(const QString& path, const QByteArray& bytes)
{
    QLocalSocket s;
    s.connectToServer(path);
    if (!s.waitForConnected(2000))
        return false;
    if (!bytes.isEmpty()) {
        s.write(bytes);
        s.waitForBytesWritten(2000);
    }
    s.disconnectFromServer();
    return true;
}

// An own station playing the stream server's ten-second MP3; its channel id, "" when it failed.
inline QString addStreamStation(const TestServer& stream)
{
    Database::instance()->addUserStation(QStringLiteral("Teststation"), QString(),
                                         stream.url(QStringLiteral("/stream/stream_10s_128k.mp3")).toString(),
                                         QString(), 0);
    QSqlQuery max(QStringLiteral("select max(id) from rdb_user_stations"));
    if (!max.next())
        return QString();
    const QString channel = QString::number(-max.value(0).toLongLong());
    // An open statement would keep this connection on its old snapshot of the file.
    max.finish();
    return channel;
}

inline QString addRecording(const QString& channel, const QDateTime& start, const QDateTime& end, const QString& title)
{
    QSqlQuery q;
    q.prepare(
        QStringLiteral("insert into localRecordings (recording_id,status,channelId,channelName,startTime,endTime,"
                       "preTime,postTime,title,description,format) values ('',0,?,'Teststation',?,?,0,0,?,'','')"));
    q.addBindValue(channel);
    q.addBindValue(start.toString(kFormat));
    q.addBindValue(end.toString(kFormat));
    q.addBindValue(title);
    return q.exec() ? q.lastInsertId().toString() : QString();
}

inline QVariant column(const QString& id, const QString& name)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("select %1 from localRecordings where id = ?").arg(name));
    q.addBindValue(id);
    return q.exec() && q.next() ? q.value(0) : QVariant();
}

inline QStringList fileRows(const QString& id)
{
    QStringList files;
    QSqlQuery q;
    q.prepare(QStringLiteral("select filename from localRecording_files where localRecordingId = ? order by index_nr"));
    q.addBindValue(id.toLongLong());
    if (q.exec())
        while (q.next())
            files << q.value(0).toString();
    return files;
}

// The recorder or window process of one test, ended at the latest with the test.
class Program
{
public:
    explicit Program(const QStringList& args, const QProcessEnvironment& env = recorderEnvironment())
        : Program(TestEnv::programPath(), args, env)
    { }
    Program(const QString& program, const QStringList& args, const QProcessEnvironment& env)
    {
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(program, args);
        if (m_process.waitForStarted(5000))
            m_pid = m_process.processId();
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QProcess& process() { return m_process; }
    // Known after the process has ended too.
    qint64 pid() const { return m_pid; }
    bool running() const { return m_process.state() == QProcess::Running; }
    bool waitForExit(int ms) { return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms); }

private:
    QProcess m_process;
    qint64 m_pid = 0;
};

// A line logged after the store write that the test saw: the two are not one step.
inline bool logShows(const QString& text, int ms = 10000)
{
    return waitFor([&] { return logHas(text); }, ms);
}

inline bool waitForListening(int ms)
{
    return waitFor([] { return RecorderLauncher::recorderAnswers(200); }, ms);
}
}
