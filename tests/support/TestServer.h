#pragma once
#include <QByteArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

// Starts one of the Python test servers of tools/ on a free port of 127.0.0.1 and stops it
// when destroyed. The server prints the chosen port alone on its first stdout line.
class TestServer
{
public:
    // script: a file name in tools/ (e.g. "portal_sim.py"); args: extra arguments.
    explicit TestServer(const QString& script, const QStringList& args = {});
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool start(int timeoutMs = 30000);
    void stop();
    bool isRunning() const { return m_port > 0; }
    int port() const { return m_port; }
    QUrl url(const QString& path = QString()) const; // http://127.0.0.1:<port><path>
    QString errorText() const { return m_error; }

    // Synchronous helpers for the servers' control endpoints (GET/POST on 127.0.0.1).
    QByteArray get(const QString& path, int* status = nullptr, int timeoutMs = 10000) const;
    QByteArray post(const QString& path, const QByteArray& body, const QByteArray& contentType = "application/json",
                    int* status = nullptr, int timeoutMs = 10000) const;

private:
    QString m_script;
    QStringList m_args;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};
