/*
 * Runs HttpReadStream against a scripted test server and checks what a reader sees: body bytes,
 * reply headers, redirects, final status, the bound on unread data and cancelling. The helper
 * readUpTo collects a wanted number of bytes, and drain throws data away until the stream has
 * ended or failed. Each case opens its own stream, but the server is shared and has to be running
 * before the cases start. Reads tell the two kinds of ending apart: 0 after a complete reply, -1
 * after a failure or a cancel.
 */
#include "support/TestMain.h"
#include "support/TestServer.h"

#include "platform/HttpReadStream.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QtTest>

namespace {
// Reads until `want` bytes came, the end, a failure or the time is up.
QByteArray readUpTo(HttpReadStream& s, int want, int timeoutMs = 10000)
{
    QByteArray out;
    QElapsedTimer t;
    t.start();
    char buf[4096];
    while (out.size() < want && t.elapsed() < timeoutMs) {
        // No data within 100 ms is not yet the end: a slow server gets further turns until
        // timeoutMs is used up.
        if (!s.waitForData(100)) {
            if (s.status() == HttpReadStream::AtEnd)
                break;
            continue;
        }
        // Capped by what is still wanted, so the result never passes `want`: with want = 1000 the
        // first read asks for 1000 bytes, not 4096, and the rest stays in the stream.
        const qint64 n = s.read(buf, qMin<qint64>(sizeof buf, want - out.size()));
        if (n <= 0)
            break;
        out.append(buf, int(n));
    }
    return out;
}

// Waits until the stream has ended or failed; returns its final status.
HttpReadStream::Status drain(HttpReadStream& s, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    char buf[4096];
    while (t.elapsed() < timeoutMs) {
        const HttpReadStream::Status st = s.status();
        if (st == HttpReadStream::AtEnd || st == HttpReadStream::Error)
            return st;
        // Data must be taken out, not just waited for: a stream with a full buffer holds the
        // transfer back and would not reach its end.
        if (s.waitForData(100) && s.read(buf, sizeof buf) < 0)
            return HttpReadStream::Error;
    }
    // Time is up: the status is returned as it stands, so a stream still Open fails the caller's
    // comparison instead of hanging the test.
    return s.status();
}
}

class tst_httpreadstream : public QObject
{
    Q_OBJECT
    TestServer server{QStringLiteral("stream_server.py")};

    QByteArray url(const QString& path) const { return server.url(path).toEncoded(); }

private slots:
    // If the server does not start, this failure makes Qt Test skip the cases.
    void initTestCase() { QVERIFY2(server.start(), qPrintable(server.errorText())); }

    void refusesOtherSchemes_data()
    {
        QTest::addColumn<QByteArray>("url");
        QTest::newRow("file") << QByteArray("file:///etc/passwd");
        QTest::newRow("ftp") << QByteArray("ftp://127.0.0.1/x");
        QTest::newRow("no scheme") << QByteArray("127.0.0.1/x");
        QTest::newRow("empty") << QByteArray();
    }
    void refusesOtherSchemes()
    {
        // This local hides the method url(), so open() gets the row's bytes as they are, without
        // the server's address.
        QFETCH(QByteArray, url);
        HttpReadStream s;
        // A bad scheme is refused at once by open() itself, unlike the cases in failures(), where
        // open() succeeds and the error comes later.
        QVERIFY(!s.open(url));
        QCOMPARE(s.status(), HttpReadStream::NotOpen);
    }

    // The request asks for metadata and names the program; the reply's headers are readable.
    void httpReplyAndHeaders()
    {
        server.get(QStringLiteral("/control/reset"));
        HttpReadStream s;
        QVERIFY(s.open(url("/stream/stream_10s_128k.mp3?metaint=16&pace=burst"), {"Icy-MetaData: 1"}));
        const QByteArray body = readUpTo(s, 1000);
        QCOMPARE(body.size(), 1000);
        QVERIFY(!body.startsWith("HTTP"));
        QCOMPARE(s.responseHeader("icy-metaint"), QByteArray("16"));
        QCOMPARE(s.responseHeader("ICY-METAINT"), QByteArray("16"));
        // A missing header gives a null array, which differs from a header that is there with an
        // empty value.
        QVERIFY(s.responseHeader("x-not-there").isNull());
        QCOMPARE(s.responseCode(), 200L);

        const QJsonArray requests = QJsonDocument::fromJson(server.get(QStringLiteral("/control/requests"))).array();
        QVERIFY(!requests.isEmpty());
        QString agent, icy;
        // The last logged request is taken for the stream's own, so no other request may be made
        // between open() and this query.
        for (const QJsonValue& h : requests.last().toObject().value("headers").toArray()) {
            const QString name = h.toArray().at(0).toString().toLower();
            if (name == "user-agent")
                agent = h.toArray().at(1).toString();
            if (name == "icy-metadata")
                icy = h.toArray().at(1).toString();
        }
        QVERIFY2(agent.startsWith("halvanaRecorder"), qPrintable(agent));
        QCOMPARE(icy, QStringLiteral("1"));
    }

    // A raw ICY reply reaches the reader whole, status line and header lines included.
    void rawIcyReply()
    {
        HttpReadStream s;
        QVERIFY(s.open(url("/stream/stream_10s_128k.mp3?icy=1&metaint=8192&pace=burst"), {"Icy-MetaData: 1"}));
        const QByteArray body = readUpTo(s, 2000);
        QVERIFY2(body.startsWith("ICY 200 OK\r\n"), body.left(40).constData());
        QVERIFY(body.contains("icy-metaint:8192\r\n"));
    }

    void redirects()
    {
        HttpReadStream s;
        QVERIFY(s.open(url("/redirect?to=/playlist/m3u&hops=3")));
        const QByteArray body = readUpTo(s, 100000);
        QCOMPARE(drain(s), HttpReadStream::AtEnd);
        QVERIFY(body.contains("/stream/"));
        QVERIFY(s.effectiveUrl().contains("/playlist/m3u"));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("path");
        // The first address is plain HTTP and passes open(), so the scheme has to be refused again
        // when the redirect is followed.
        QTest::newRow("redirect to file") << "/redirect?to=file:///etc/passwd";
        QTest::newRow("closed port") << "/redirect?to=closed";
        QTest::newRow("http error") << "/status/404";
        QTest::newRow("early close with reset") << "/stream/stream_10s_128k.mp3?pace=burst&cut=5000&reset=1";
    }
    void failures()
    {
        QFETCH(QString, path);
        HttpReadStream s;
        QVERIFY(s.open(url(path)));
        QElapsedTimer t;
        t.start();
        QCOMPARE(drain(s), HttpReadStream::Error);
        QVERIFY(t.elapsed() < 5000);
        char c;
        // -1 keeps a broken transfer apart from a complete one, where endOfReply() gets 0.
        QCOMPARE(s.read(&c, 1), qint64(-1));
        QVERIFY(!s.errorString().isEmpty());
    }

    void endOfReply()
    {
        HttpReadStream s;
        // One pass of the file and no metadata between the audio bytes, so the body can be
        // compared with the fixture byte for byte.
        QVERIFY(s.open(url("/stream/stream_10s_128k.mp3?pace=burst&loop=0&metaint=0")));
        const QByteArray body = readUpTo(s, 1 << 20);
        QCOMPARE(drain(s), HttpReadStream::AtEnd);
        QFile f(TestEnv::fixture("stream_10s_128k.mp3"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(body == f.readAll());
        char c;
        QCOMPARE(s.read(&c, 1), qint64(0));
    }

    // A fast server is held back once about 256 KB wait unread.
    void boundedBuffer()
    {
        HttpReadStream s;
        QVERIFY(s.open(url("/stream/stream_10s_128k.mp3?pace=burst&metaint=0")));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 1500)
            s.waitForData(50);
        QVERIFY(s.bytesReceived() >= HttpReadStream::kMaxBuffered);
        // The cap decides when to hold the server back and is not an exact size, so up to 64 KB
        // beyond it is accepted.
        QVERIFY2(s.bytesReceived() < HttpReadStream::kMaxBuffered + 64 * 1024,
                 qPrintable(QString::number(s.bytesReceived())));
        // Reading resumes the transfer.
        QCOMPARE(readUpTo(s, 600 * 1024).size(), 600 * 1024);
    }

    // A silent server: waits are bounded, and cancel() from another thread ends a wait at once.
    void silenceAndCancel()
    {
        HttpReadStream s;
        QVERIFY(s.open(url("/silence?hold=30")));
        QElapsedTimer t;
        t.start();
        QVERIFY(!s.waitForData(300));
        QVERIFY(t.elapsed() >= 250 && t.elapsed() < 2000);
        // A wait that runs out is no failure: the stream stays usable.
        QCOMPARE(s.status(), HttpReadStream::Open);

        QThread* canceller = QThread::create([&s] {
            QThread::msleep(200);
            s.cancel();
        });
        canceller->start();
        t.restart();
        s.waitForData(10000);
        // Taken before joining the thread, so the join does not count. The wait should last about
        // the canceller's 200 ms, far below the 10 s asked for.
        const qint64 waited = t.elapsed();
        // The thread holds a reference to `s`, so it must have finished before the stream goes out
        // of scope.
        canceller->wait();
        delete canceller;
        QVERIFY2(waited < 1500, qPrintable(QString::number(waited)));
        char c;
        QCOMPARE(s.read(&c, 1), qint64(-1));
        QCOMPARE(s.status(), HttpReadStream::Error);
    }
};

HALVANA_TEST_MAIN_CORE(tst_httpreadstream)
#include "tst_httpreadstream.moc"
