// The web-interface client against the portal simulator: envelope, failures, status rule,
// destruction in flight, the stream-test report and TLS failures.
#include "base/PlayerMainBase.h"
#include "base/PortalUrl.h"
#include "data/ClientIdGate.h"
#include "data/DownloadManager.h"
#include "data/InterfaceStatus.h"
#include "data/WebActions.h"
#include "data/settingsBase.h"
#include "data/testMaster.h"
#include "support/PortalTestCase.h"
#include "support/StderrCapture.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QJsonArray>
#include <QNetworkReply>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>

#if defined(__SANITIZE_ADDRESS__) || defined(HALVANA_TEST_UNDER_SANITIZERS)
// The memory bound below is about what the reader holds. AddressSanitizer keeps freed memory in
// quarantine (256 MB by default), so every 64 KiB piece read and freed would count towards the
// process's peak: a small quarantine keeps the check about the reader, not the sanitizer.
// ASAN_OPTIONS from the environment still go over this.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=8";
}
#endif

namespace {
QJsonObject parse(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

const QString kSecret = QStringLiteral("geheim-Pa55");

// A line of /proc/self/status in bytes ("VmRSS", "VmHWM").
qint64 procStatusBytes(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Starts a new peak: the kernel sets VmHWM back to the current size.
bool resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// Keeps every thread of the global pool busy until released, so work queued there waits.
class PoolHeld
{
public:
    explicit PoolHeld(bool hold)
        : m_threads(hold ? QThreadPool::globalInstance()->maxThreadCount() : 0)
    {
        auto started = std::make_shared<QSemaphore>();
        for (int i = 0; i < m_threads; ++i)
            QThreadPool::globalInstance()->start([started, gate = m_gate] {
                started->release();
                gate->acquire();
            });
        started->acquire(m_threads);
    }
    ~PoolHeld() { release(); }
    void release()
    {
        m_gate->release(m_threads);
        m_threads = 0;
    }

private:
    int m_threads;
    // Shared with the held threads, which may still be leaving it when this is gone.
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
};
}

class TestDownloadManager : public PortalTestCase
{
    Q_OBJECT

    void control(const char* path, const QJsonObject& body = {})
    {
        int status = 0;
        portal().post(QLatin1String(path), QJsonDocument(body).toJson(), "application/json", &status);
        QCOMPARE(status, 200);
    }
    QJsonArray recorded(const QString& query = QString())
    {
        return QJsonDocument::fromJson(portal().get(QStringLiteral("/_sim/requests") + query)).array();
    }

    // Sends and waits for the one downloadReady; returns how many came.
    static int run(DownloadManager& dm, const QJsonObject& request, int waitMs = 5000)
    {
        QSignalSpy ready(&dm, &DownloadManager::downloadReady);
        dm.doRequest(request);
        if (!ready.wait(waitMs))
            return 0;
        QTest::qWait(100); // a second emission would show here
        return ready.count();
    }
    static void setCloud(bool on, const QString& user, const QString& pass)
    {
        settingsBase::setUseCloud(on);
        settingsBase::setCloudUser(user);
        settingsBase::setCloudPass(pass);
    }

private slots:
    void initTestCase()
    {
        TestDatabase::fresh();
        QVERIFY(startPortal());
    }
    void init()
    {
        control("/_sim/reset");
        setCloud(false, QString(), QString());
        settingsBase::setClientId(QString());
        DownloadManager::setTransferTimeoutMs(30000);
        DownloadManager::setMaxReplyBytes(DownloadManager::defaultMaxReplyBytes);
    }
    void cleanupTestCase() { control("/_sim/reset"); }

    void envelope_data()
    {
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray common = "\"client\":\"MacOSDesktop\",\"platform\":\"MacOSDesktop\",\"skin_id\":\"2019101\","
                                  "\"pixelRatio\":\"2\",\"anz_items\":\"25\"";
        QTest::newRow("cloud off: no user, no pw")
            << false << "anna" << kSecret << "" << QByteArray("{\"actionName\":\"getFavoriteIds\"}")
            << "{\"actionName\":\"getFavoriteIds\",\"client_id\":\"\"," + common + "}";
        QTest::newRow("cloud on: user and pw as text")
            << true << "anna" << kSecret << "987654" << QByteArray("{\"actionName\":\"getFavoriteIds\"}")
            << "{\"actionName\":\"getFavoriteIds\",\"client_id\":\"987654\",\"user\":\"anna\",\"pw\":\""
                   + kSecret.toUtf8() + "\"," + common + "}";
        QTest::newRow("cloud on, empty account: present and empty")
            << true << ""
            << ""
            << "" << QByteArray("{\"actionName\":\"syncToCloud\"}")
            << "{\"actionName\":\"syncToCloud\",\"client_id\":\"\",\"user\":\"\",\"pw\":\"\"," + common + "}";
        QTest::newRow("caller keys overwritten by the envelope")
            << false << ""
            << ""
            << "42"
            << QByteArray("{\"actionName\":\"getWishLists\",\"page\":1,\"client\":\"Linux\",\"anz_items\":99,"
                          "\"pixelRatio\":1}")
            << "{\"actionName\":\"getWishLists\",\"page\":1,\"client_id\":\"42\"," + common + "}";
    }
    void envelope()
    {
        QFETCH(bool, cloud);
        QFETCH(QString, user);
        QFETCH(QString, pass);
        QFETCH(QString, clientId);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, expected);
        setCloud(cloud, user, pass);
        settingsBase::setClientId(clientId);

        DownloadManager dm;
        QCOMPARE(run(dm, parse(request)), 1);
        QVERIFY(!dm.error);
        const QJsonArray records = recorded();
        QCOMPARE(records.size(), 1);
        const QJsonObject rec = records.at(0).toObject();
        // Parsed JSON compared whole: keys, values and types (QJsonValue compares types too).
        QCOMPARE(rec.value("json").toObject(), parse(expected));
        QCOMPARE(rec.value("headers").toObject().value("content-type").toString(),
                 QStringLiteral("application/json; charset=UTF-8"));
        QCOMPARE(rec.value("problems").toArray(), QJsonArray());
        // lastRequest never holds the password.
        QVERIFY(dm.lastRequest.startsWith(QLatin1String("SendRequest: {")));
        if (!pass.isEmpty())
            QVERIFY(!dm.lastRequest.contains(pass));
        QCOMPARE(dm.lastRequest.contains(QLatin1String("\"pw\":\"***\"")), cloud);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("error");
        QTest::newRow("HTTP 500") << "http500" << true;
        QTest::newRow("closed mid-reply") << "close" << true;
        QTest::newRow("held past the timeout") << "hold" << true;
        QTest::newRow("non-JSON body") << "nonjson" << false;
    }
    void failures()
    {
        QFETCH(QString, fault);
        QFETCH(bool, error);
        setCloud(true, QStringLiteral("anna"), kSecret);
        DownloadManager::setTransferTimeoutMs(700);
        this->fault(QStringLiteral("getCloudSpace"), fault);

        DownloadManager dm;
        QElapsedTimer t;
        t.start();
        int emissions = 0;
        QByteArray err;
        {
            StderrCapture capture;
            emissions = run(dm, WebActions::cloudSpace(), 10000);
            err = capture.text();
        }
        QCOMPARE(emissions, 1);
        QCOMPARE(dm.error, error);
        QCOMPARE(dm.interfaceStatus(), -1);
        QCOMPARE(InterfaceStatus::read(&dm), -1);
        QVERIFY(!dm.response.isObject());
        QVERIFY2(!err.contains(kSecret.toUtf8()), err.constData());
        if (error) {
            QVERIFY2(err.startsWith("Download of SendRequest: {"), err.constData());
            QVERIFY2(err.contains("\"pw\":\"***\""), err.constData());
        } else {
            QVERIFY2(err.isEmpty(), err.constData());
        }
        if (fault == QLatin1String("hold")) {
            QVERIFY(t.elapsed() >= 600);
            releaseHeld();
        }
    }

    // An answer up to the bound is read; one byte more fails the request, whether the length
    // is announced or only the bytes tell.
    void answerSizeBound_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("withLength");
        QTest::addColumn<bool>("error");
        QTest::newRow("at the bound") << 4000 << true << false;
        QTest::newRow("past the bound") << 4001 << true << true;
        QTest::newRow("at the bound, no length") << 4000 << false << false;
        QTest::newRow("past the bound, no length") << 4001 << false << true;
        QTest::newRow("far past the bound, no length") << 3000000 << false << true;
    }
    void answerSizeBound()
    {
        QFETCH(int, bytes);
        QFETCH(bool, withLength);
        QFETCH(bool, error);
        DownloadManager::setMaxReplyBytes(4000);
        control("/_sim/fault",
                {{"action", "getMobileId"}, {"fault", "oversize"}, {"bytes", bytes}, {"length", withLength}});
        DownloadManager dm;
        QByteArray err;
        {
            StderrCapture capture;
            QCOMPARE(run(dm, WebActions::mobileId()), 1);
            err = capture.text();
        }
        QCOMPARE(dm.error, error);
        QCOMPARE(dm.response.isObject(), !error);
        QCOMPARE(dm.interfaceStatus(), error ? -1 : 0);
        if (error)
            QVERIFY2(err.contains("failed: answer larger than 4000 bytes"), err.constData());
        else
            QCOMPARE(dm.response.object().value("pad").toString().size(), bytes - 21);
    }

    // An answer in chunks ends with its last chunk: a Content-Length named beside the chunks
    // counts for nothing, be it longer or shorter than the body, or past the bound.
    void chunkedAnswerNamingALength_data()
    {
        QTest::addColumn<int>("named"); // -1: the body's length + 100
        QTest::newRow("longer than the body") << -1;
        QTest::newRow("shorter than the body") << 10;
        QTest::newRow("past the bound") << 1000000;
    }
    void chunkedAnswerNamingALength()
    {
        QFETCH(int, named);
        DownloadManager::setMaxReplyBytes(4000);
        QJsonObject fault{{"action", "getMobileId"}, {"fault", "chunked"}};
        if (named >= 0)
            fault.insert("named", named);
        control("/_sim/fault", fault);
        DownloadManager dm;
        QByteArray err;
        {
            StderrCapture capture;
            QCOMPARE(run(dm, WebActions::mobileId()), 1);
            err = capture.text();
        }
        QVERIFY2(err.isEmpty(), err.constData());
        QVERIFY(!dm.error);
        QCOMPARE(dm.response.object().value("mobileId").toInt(), 987654);
    }

    // A 256 MiB answer at the real bound: the request fails soon, the sender stops early, and
    // the process's memory never grows by more than a fraction of the answer.
    void oversizedAnswerKeepsMemoryBounded_data()
    {
        QTest::addColumn<bool>("withLength");
        QTest::newRow("length announced") << true;
        QTest::newRow("no length") << false;
    }
    void oversizedAnswerKeepsMemoryBounded()
    {
        QFETCH(bool, withLength);
        const qint64 size = 256LL * 1024 * 1024;
        control("/_sim/reset");
        control("/_sim/fault",
                {{"action", "getMobileId"}, {"fault", "oversize"}, {"bytes", size}, {"length", withLength}});
        const bool peakReset = resetPeakMemory();
        const qint64 before = procStatusBytes(peakReset ? "VmRSS" : "VmHWM");
        DownloadManager dm;
        {
            StderrCapture quiet;
            QCOMPARE(run(dm, WebActions::mobileId(), 60000), 1);
        }
        QVERIFY(dm.error);
        const qint64 growth = procStatusBytes("VmHWM") - before;
        QVERIFY2(growth < 96LL * 1024 * 1024, qPrintable(QString::number(growth)));

        // The next test starts once the sender has finished. How much it got to write is left
        // unchecked: that depends on when a loaded or instrumented machine tears the connection
        // down, not on what the reader keeps; the memory bound above is the reader's promise.
        auto state = [this] { return QJsonDocument::fromJson(portal().get(QStringLiteral("/_sim/state"))).object(); };
        QTRY_COMPARE_WITH_TIMEOUT(state().value("oversizeWriting").toInt(), 0, 60000);
    }

    void statusReader_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("status 0") << QByteArray("{\"status\":0,\"result\":7}") << 0;
        QTest::newRow("status 2") << QByteArray("{\"status\":2}") << 2;
        QTest::newRow("status 3") << QByteArray("{\"status\":3}") << 3;
        QTest::newRow("result when status missing") << QByteArray("{\"result\":1}") << 1;
        QTest::newRow("result when status null") << QByteArray("{\"status\":null,\"result\":5}") << 5;
        QTest::newRow("status as text reads 0") << QByteArray("{\"status\":\"2\",\"result\":5}") << 0;
        QTest::newRow("neither key reads 0") << QByteArray("{\"total\":3}") << 0;
        QTest::newRow("array reads -1") << QByteArray("[{\"status\":0}]") << -1;
        QTest::newRow("plain text reads -1") << QByteArray("OK") << -1;
        QTest::newRow("transport failure reads -1") << QByteArray() << -1;
    }
    void statusReader()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        if (body.isEmpty())
            fault(QStringLiteral("syncToCloud"), QStringLiteral("http500"));
        else
            setRawReply("syncToCloud", QString::fromUtf8(body));
        DownloadManager dm;
        StderrCapture quiet;
        QCOMPARE(run(dm, WebActions::syncToCloud()), 1);
        QCOMPARE(dm.error, body.isEmpty());
        QCOMPARE(dm.interfaceStatus(), status);
        // The same rule on the parsed document alone.
        QCOMPARE(InterfaceStatus::read(QJsonDocument::fromJson(body), dm.error), status);
    }

    void destroyingInFlightAbortsAndEmitsNothing()
    {
        fault(QStringLiteral("getMobileId"), QStringLiteral("hold"));
        auto* dm = new DownloadManager;
        QSignalSpy ready(dm, &DownloadManager::downloadReady);
        QPointer<QNetworkReply> reply = dm->doRequest(WebActions::mobileId());
        QTRY_COMPARE(held(), 1);
        delete dm;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(reply.isNull());
        releaseHeld();
        QTest::qWait(300);
        QCOMPARE(ready.count(), 0);
    }

    // A large answer is parsed on a worker thread: the reply's end leaves the event loop free,
    // and downloadReady() comes once, later, with the parsed answer. Ended while it is parsed,
    // the request fails at once (abort) or reports nothing (destroyed), and the parse's result,
    // when it comes, is dropped.
    void largeAnswersAreParsedApart_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("meanwhile"); // done when the reply has finished
        QTest::addColumn<bool>("apart");
        const int large = int(DownloadManager::parseApartBytes);
        QTest::newRow("small: at once") << large - 1 << QString() << false;
        QTest::newRow("large: apart") << large << QString() << true;
        QTest::newRow("large: aborted while parsed") << 4 * large << QStringLiteral("abort") << true;
        QTest::newRow("large: destroyed while parsed") << 4 * large << QStringLiteral("delete") << true;
    }
    void largeAnswersAreParsedApart()
    {
        QFETCH(int, bytes);
        QFETCH(QString, meanwhile);
        QFETCH(bool, apart);
        control("/_sim/fault", {{"action", "getMobileId"}, {"fault", "oversize"}, {"bytes", bytes}});
        // Ended "while parsed" only if the parse cannot finish first: the pool's threads are held
        // until the abort or the deletion is done (a fast parse once reported to a manager that
        // was already on its way out).
        PoolHeld pool(!meanwhile.isEmpty());
        QPointer<DownloadManager> dm = new DownloadManager;
        QSignalSpy ready(dm.data(), &DownloadManager::downloadReady);
        // Connected after the manager's own slot, so it sees what that slot left.
        int readyAtTheEnd = -1;
        connect(&dm->manager, &QNetworkAccessManager::finished, this, [&] {
            readyAtTheEnd = ready.count();
            if (meanwhile == QLatin1String("abort"))
                dm->abort();
            else if (meanwhile == QLatin1String("delete"))
                dm->deleteLater();
        });
        dm->doRequest(WebActions::mobileId());
        QTRY_VERIFY_WITH_TIMEOUT(readyAtTheEnd >= 0, 30000);
        QCOMPARE(readyAtTheEnd, apart ? 0 : 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pool.release();
        if (meanwhile.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 30000);

        // Whatever is still being parsed is done; what it posts back is delivered.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (meanwhile == QLatin1String("delete")) {
            QVERIFY(dm.isNull());
            QCOMPARE(ready.count(), 0);
            return;
        }
        QCOMPARE(ready.count(), 1);
        if (meanwhile == QLatin1String("abort")) {
            QVERIFY(dm->error);
            QVERIFY(dm->response.isNull());
        } else {
            QVERIFY(!dm->error);
            QCOMPARE(dm->response.object().value("pad").toString().size(), bytes - 21);
        }
        delete dm;
    }

    // While the client id is asked for, every other request waits and then goes out with the id;
    // the client-id request itself is not held.
    void requestsWaitForTheClientId()
    {
        settingsBase::setClientId(QString());
        ClientIdGate* gate = ClientIdGate::instance();
        gate->hold();
        DownloadManager favourites;
        QSignalSpy favouritesReady(&favourites, &DownloadManager::downloadReady);
        QCOMPARE(favourites.doRequest(WebActions::favoriteIds()), nullptr);
        DownloadManager client;
        QCOMPARE(run(client, WebActions::mobileId()), 1);
        // The client-id request went out and came back; the other one is still in the window.
        QCOMPARE(recorded().size(), 1);
        QCOMPARE(recorded().at(0).toObject().value("json").toObject().value("actionName").toString(),
                 QStringLiteral("getMobileId"));
        QCOMPARE(favouritesReady.count(), 0);

        settingsBase::setClientId(QStringLiteral("987654"));
        gate->release();
        QVERIFY(favouritesReady.wait(5000));
        QVERIFY(!favourites.error);
        QCOMPARE(recorded().size(), 2);
        const QJsonObject sent = recorded().at(1).toObject().value("json").toObject();
        QCOMPARE(sent.value("actionName").toString(), QStringLiteral("getFavoriteIds"));
        QCOMPARE(sent.value("client_id").toString(), QStringLiteral("987654"));
        settingsBase::setClientId(QString());
    }

    // A held request that is aborted ends at once as a failed one and never goes out.
    void abortingAHeldRequest()
    {
        ClientIdGate* gate = ClientIdGate::instance();
        gate->hold();
        DownloadManager dm;
        QSignalSpy ready(&dm, &DownloadManager::downloadReady);
        dm.doRequest(WebActions::favoriteIds());
        dm.abort();
        QCOMPARE(ready.count(), 1);
        QVERIFY(dm.error);
        gate->release();
        // Nothing follows the release: a request sent now is the only one recorded.
        DownloadManager after;
        QCOMPARE(run(after, WebActions::mobileId()), 1);
        QCOMPARE(recorded().size(), 1);
        QCOMPARE(ready.count(), 1);
    }

    void postedActionIsSent()
    {
        PlayerMainBase::postData(WebActions::addToRecentSender(QStringLiteral("4711")));
        QTRY_COMPARE(recorded().size(), 1);
        const QJsonObject json = recorded().at(0).toObject().value("json").toObject();
        QCOMPARE(json.value("actionName").toString(), QStringLiteral("addToRecentSender"));
        QCOMPARE(json.value("id"), QJsonValue(QStringLiteral("4711")));
    }

    void streamTestReport_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QVariant>("streamId");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("plain")
            << "http://s.example.org/live.mp3" << QVariant(4711) << "mp3"
            << QByteArray("<?xml version = \"1.0\"?><Streamscanner><item><streamId>4711</streamId>"
                          "<url>http://s.example.org/live.mp3</url><format>mp3</format><bandbreite>128</bandbreite>"
                          "<nc>2</nc><abr>16000</abr><sr>44100</sr></item></Streamscanner>");
        QTest::newRow("url escaping, other fields escaped, Latin-1 body")
            << "http://s.example.org/a?x=1&y=<2>\"\\M\u00fcller\u20ac" << QVariant(QStringLiteral("12&3"))
            << "aac<\"he\">"
            << QByteArray("<?xml version = \"1.0\"?><Streamscanner><item><streamId>12&amp;3</streamId>"
                          "<url>http://s.example.org/a?x=1&amp;y=&lt;2>&quot;\\\\M\xfcller?</url>"
                          "<format>aac&lt;&quot;he&quot;></format><bandbreite>128</bandbreite>"
                          "<nc>2</nc><abr>16000</abr><sr>44100</sr></item></Streamscanner>");
    }
    void streamTestReport()
    {
        QFETCH(QString, url);
        QFETCH(QVariant, streamId);
        QFETCH(QString, codec);
        QFETCH(QByteArray, xml);
        const QString scanner = QStringLiteral("?path=/interfaces/scanner_interface");
        // Only the exact status "ok" sends a report.
        testMaster::SendManuellTestResult(QStringLiteral("OK"), url, streamId, codec, 128, 2, 44100, 16000);
        testMaster::SendManuellTestResult(QStringLiteral("ok"), url, streamId, codec, 128, 2, 44100, 16000);
        QTRY_COMPARE(recorded(scanner).size(), 1);
        QTest::qWait(200);
        const QJsonArray records = recorded();
        QCOMPARE(records.size(), 1);
        const QJsonObject rec = records.at(0).toObject();
        QCOMPARE(rec.value("contentType").toString(), QStringLiteral("application/xml; charset=UTF-8"));
        QCOMPARE(QByteArray::fromBase64(rec.value("bodyBase64").toString().toLatin1()), xml);
    }

    // With an https portal the web interface speaks TLS, while the stream-test report still goes
    // to the same host and port over plain http, as its peer expects. A plain-http simulator
    // behind an https address tells the two apart: the request fails, the report arrives.
    void streamTestReportStaysOnPlainHttp()
    {
        qputenv("HALVANA_PORTAL_URL", QStringLiteral("https://127.0.0.1:%1").arg(portal().port()).toUtf8());
        PortalUrl::reset();
        QCOMPARE(PortalUrl::webInterface().scheme(), QStringLiteral("https"));

        DownloadManager dm;
        int emissions = 0;
        {
            StderrCapture quiet;
            emissions = run(dm, WebActions::mobileId());
            testMaster::SendManuellTestResult(QStringLiteral("ok"), QStringLiteral("http://s.example.org/a.mp3"),
                                              QVariant(7), QStringLiteral("mp3"), 128, 2, 44100, 16000);
            QTRY_COMPARE(recorded(QStringLiteral("?path=/interfaces/scanner_interface")).size(), 1);
        }
        TestPortal::pointAt(portal());
        QCOMPARE(emissions, 1);
        QVERIFY(dm.error);
        const QJsonArray records = recorded();
        QCOMPARE(records.size(), 1);
        const QJsonObject rec = records.at(0).toObject();
        QCOMPARE(rec.value("method").toString(), QStringLiteral("POST"));
        QCOMPARE(rec.value("path").toString(), QStringLiteral("/interfaces/scanner_interface"));
        QCOMPARE(rec.value("contentType").toString(), QStringLiteral("application/xml; charset=UTF-8"));
        QVERIFY(QByteArray::fromBase64(rec.value("bodyBase64").toString().toLatin1())
                    .startsWith("<?xml version = \"1.0\"?><Streamscanner><item><streamId>7</streamId>"));
    }

    void tlsErrorsFailTheRequest()
    {
        QTemporaryDir dir;
        const QString cert = dir.filePath("cert.pem"), key = dir.filePath("key.pem");
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                                                  "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert});
        if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
            QSKIP("openssl cannot make a test certificate here");
        TestServer tls(QStringLiteral("portal_sim.py"), {"--tls-cert", cert, "--tls-key", key});
        QVERIFY2(tls.start(), qPrintable(tls.errorText()));
        qputenv("HALVANA_PORTAL_URL", QStringLiteral("https://127.0.0.1:%1").arg(tls.port()).toUtf8());
        PortalUrl::reset();

        DownloadManager dm;
        QByteArray err;
        int emissions = 0;
        {
            StderrCapture capture;
            emissions = run(dm, WebActions::mobileId());
            err = capture.text();
        }
        TestPortal::pointAt(portal());
        QCOMPARE(emissions, 1);
        QVERIFY(dm.error);
        QCOMPARE(dm.interfaceStatus(), -1);
        QVERIFY2(err.contains("SSL error: "), err.constData());
        QVERIFY2(err.contains("Download of SendRequest: "), err.constData());
    }
};

HALVANA_TEST_MAIN_CORE(TestDownloadManager)
#include "tst_downloadmanager.moc"
