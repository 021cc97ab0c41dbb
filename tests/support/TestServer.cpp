/*
 * Runs a Python server script as a child process and talks to it over HTTP on loopback. start()
 * waits for the port the script prints and keeps it in m_port; url(), get() and post() build on
 * that number, so they need a successful start() first. stop(), which the destructor also calls,
 * ends the process and sets the port back to 0.
 */
#include "support/TestServer.h"

#include "support/TestEnv.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>
#include <QTimer>

#include <signal.h>

TestServer::TestServer(const QString& script, const QStringList& args)
    : m_script(script)
    , m_args(args)
{ }

TestServer::~TestServer()
{
    stop();
}

bool TestServer::start(int timeoutMs)
{
    const QString path = TestEnv::sourceDir() + QStringLiteral("/tools/") + m_script;
    // Stdout is a pipe here, so without -u Python would hold the port line in its buffer while
    // start() waits. Port 0 lets the system pick a free one, so parallel tests do not collide.
    QStringList args{QStringLiteral("-u"), path, QStringLiteral("--port"), QStringLiteral("0")};
    args += m_args;
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setReadChannel(QProcess::StandardOutput);
    m_process.start(TestEnv::python(), args);
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("cannot start %1 %2").arg(TestEnv::python(), path);
        return false;
    }
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        // A complete line may already be buffered, so that is asked before waiting for more. The
        // 200 ms slices let the loop notice the timeout or an ended process.
        if (m_process.canReadLine() || m_process.waitForReadyRead(200)) {
            if (!m_process.canReadLine())
                continue;
            const QByteArray line = m_process.readLine().trimmed();
            bool ok = false;
            // "43127" is taken as the port; text or "0" is passed over and the next line read.
            const int port = line.toInt(&ok);
            if (ok && port > 0) {
                m_port = port;
                return true;
            }
        }
        if (m_process.state() == QProcess::NotRunning)
            break;
    }
    // Built before stop(), which may drain stderr itself.
    m_error = QStringLiteral("%1 did not report its port: %2")
                  .arg(m_script, QString::fromLocal8Bit(m_process.readAllStandardError()));
    stop();
    return false;
}

void TestServer::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            // The servers end at once at SIGTERM; one that did not says what it is doing: every thread's
            // stack on stderr at SIGUSR1 (tools/httpkit.py).
            m_process.readAllStandardError();
            // waitForReadyRead() watches the current read channel, which start() set to stdout.
            m_process.setReadChannel(QProcess::StandardError);
            ::kill(pid_t(m_process.processId()), SIGUSR1);
            QByteArray stacks;
            if (m_process.waitForReadyRead(2000)) {
                // The stacks come in pieces: read until 300 ms pass without more.
                do
                    stacks += m_process.readAllStandardError();
                while (m_process.waitForReadyRead(300));
            }
            m_process.kill();
            m_process.waitForFinished(3000);
            const QByteArray message =
                m_script.toLocal8Bit() + " had not ended within 3 s of SIGTERM; its threads then:\n" + stacks;
            qWarning("%s", message.constData());
            // An earlier failure stays the reported one, and outside a test function there is
            // nothing to fail.
            if (QTest::currentTestFunction() && !QTest::currentTestFailed())
                QTest::qFail(message.constData(), __FILE__, __LINE__);
        }
    }
    m_port = 0;
}

QUrl TestServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

namespace {
// A null body means GET, any other, even an empty one, POST. The local event loop keeps the
// caller's timers and slots running meanwhile.
QByteArray runRequest(const QUrl& url, const QByteArray* body, const QByteArray& contentType, int* status,
                      int timeoutMs)
{
    QNetworkAccessManager nam;
    QNetworkRequest req(url);
    QNetworkReply* reply = nullptr;
    if (body) {
        req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        reply = nam.post(req, *body);
    } else {
        reply = nam.get(req);
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    if (!reply->isFinished())
        reply->abort();
    // Without an HTTP response the attribute is invalid and the status becomes 0.
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray data = reply->readAll();
    delete reply;
    return data;
}
}

QByteArray TestServer::get(const QString& path, int* status, int timeoutMs) const
{
    return runRequest(url(path), nullptr, QByteArray(), status, timeoutMs);
}

QByteArray TestServer::post(const QString& path, const QByteArray& body, const QByteArray& contentType, int* status,
                            int timeoutMs) const
{
    return runRequest(url(path), &body, contentType, status, timeoutMs);
}
