#pragma once
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslError>
#include <QString>

class QNetworkReply;
template <typename T>
class QFutureWatcher;

// The one client of the portal's JSON web interface. Made for one request: the caller
// creates it without parent, connects downloadReady(), calls doRequest() and, in its slot,
// reads `error` and `response` from the sender before scheduling it for deletion.
class DownloadManager : public QObject
{
    Q_OBJECT
public:
    DownloadManager();
    ~DownloadManager() override;

    // Adds the common envelope keys (they overwrite caller keys of the same name) and POSTs
    // the object as compact JSON. While the window waits for its client id (ClientIdGate) the
    // request is held and sent, with the id, once it has come; then no reply exists yet and
    // the result is null.
    QNetworkReply* doRequest(QJsonObject request);
    // Ends the requests at once as failed ones: each reports downloadReady() with `error` set;
    // a held request is dropped unsent.
    void abort();
    // POSTs the stream-test report (Latin-1 body, plain http, no envelope).
    QNetworkReply* doStreamScannerRequest(QString xml);

    // The status of the last reply, read by the one shared rule (InterfaceStatus).
    int interfaceStatus() const;

    // Transfer timeout of every request made afterwards; tests shorten it.
    static int transferTimeoutMs();
    static void setTransferTimeoutMs(int ms);

    // The largest answer read (8 MiB; docs/architecture.md says why): a larger one is aborted as
    // soon as its length or its bytes pass it and ends as a failed request. Tests lower it.
    static constexpr qint64 defaultMaxReplyBytes = 8 * 1024 * 1024;
    static qint64 maxReplyBytes();
    static void setMaxReplyBytes(qint64 bytes);

    // An answer from this size on is parsed on a worker thread, and downloadReady() comes once
    // it is done: a podcast's detail list of several MiB held the recorder's loop (its socket,
    // a recording's end) for half a second on an idle machine and seconds on a busy one.
    // Smaller answers are parsed at once, as they arrive.
    static constexpr qint64 parseApartBytes = 256 * 1024;

    QNetworkAccessManager manager;
    QList<QNetworkReply*> pendingReplies;
    QString lastRequest; // "SendRequest: " + JSON, with "pw" masked
    QJsonDocument response;
    bool error = false;
    QString requestTag;

signals:
    void downloadReady();

public slots:
    void downloadFinished(QNetworkReply* reply);
    void sslErrors(QList<QSslError> errors);

private:
    QNetworkReply* send(QJsonObject request);
    void sendHeld();
    void track(QNetworkReply* reply);
    void parseApart(const QByteArray& body);

    QList<QJsonObject> m_held;
    QList<QFutureWatcher<QJsonDocument>*> m_parsing; // answers being parsed on a worker thread
};
