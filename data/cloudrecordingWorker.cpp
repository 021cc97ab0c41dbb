#include "data/cloudrecordingWorker.h"

#include "base/PlayerDaemonBase.h"
#include "data/BoundedReply.h"
#include "data/DownloadThreads.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <atomic>

namespace {
std::atomic<int> g_stallTimeoutMs{60000};
// Report progress only when this much more arrived.
constexpr qint64 progressStepBytes = 20000;
// Bytes moved from the reply to the file per read.
constexpr int readChunkBytes = 64 * 1024;
// Give up looking for a free name after this many taken ones.
constexpr int maxNameTries = 10000;
}

cloudrecordingWorker::cloudrecordingWorker()
    : QObject(nullptr)
{
    // Moves to the download thread together with the worker.
    file.setParent(this);
}

cloudrecordingWorker::~cloudrecordingWorker() = default;

QString cloudrecordingWorker::nameSuffix(int n)
{
    if (n <= 0)
        return QString();
    if (n < 10)
        return QStringLiteral("_0") + QString::number(n);
    return QStringLiteral("_") + QString::number(n);
}

int cloudrecordingWorker::stallTimeoutMs()
{
    return g_stallTimeoutMs.load();
}

void cloudrecordingWorker::setStallTimeoutMs(int ms)
{
    g_stallTimeoutMs.store(ms);
}

bool cloudrecordingWorker::openFreeFile()
{
    const int placeholder = fileName.lastIndexOf(QLatin1String("%1"));
    const QString pattern = fileName;
    for (int n = 0; n < maxNameTries; ++n) {
        QString name = pattern;
        if (placeholder >= 0)
            name.replace(placeholder, 2, nameSuffix(n));
        else if (n > 0)
            break;
        file.setFileName(name);
        fileName = name;
        // NewOnly: a name taken meanwhile (the other process, a symlink) is never replaced.
        // Unbuffered: the reads are already large, a second copy would only cost.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            m_opened = true;
            return true;
        }
        const QFileInfo info(name);
        if (!info.exists() && !info.isSymLink())
            return false; // not taken, just not writable
    }
    return false;
}

void cloudrecordingWorker::startDownload()
{
    lastPercent = -1;
    lastWritten = 0;
    m_bytesWritten = 0;
    const QUrl source(url, QUrl::TolerantMode);
    const QString scheme = source.scheme().toLower();
    if (!source.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        PlayerDaemonBase::AddToLog(QStringLiteral("download refused, not an http(s) address: ") + url);
        fail(nullptr);
        return;
    }

    if (!openFreeFile()) {
        PlayerDaemonBase::AddToLog(QStringLiteral("unable to open ") + fileName + QStringLiteral(" (")
                                   + QString::number(int(file.error())) + QStringLiteral(")"));
        fail(nullptr);
        return;
    }
    onFileOpened();
    m_redirects = 0;
    request(source);
}

void cloudrecordingWorker::request(const QUrl& url)
{
    QNetworkRequest request(url);
    // Redirects are followed here, not by Qt: Qt 5 asks a finished hop again now and then and can
    // put that answer's headers on the reply after the redirect cleared them, where its
    // Content-Length then stays (a whole file judged short).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt's transfer timeout restarts with every byte: it fires only when the data stalls.
    request.setTransferTimeout(stallTimeoutMs());
    // The thread's one manager: other downloads share it, so the reply's own finished is used.
    QNetworkReply* reply = DownloadThreads::networkManager()->get(request);
    reply->setReadBufferSize(readBufferBytes);
    m_reply = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, &cloudrecordingWorker::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &cloudrecordingWorker::onReadyRead);
    connect(reply, &QNetworkReply::downloadProgress, this, &cloudrecordingWorker::onDownloadProgress);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { downloadFinished(reply); });
}

void cloudrecordingWorker::onMetaData()
{
    QNetworkReply* reply = m_reply;
    if (!reply || m_reported)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    const QByteArray location = reply->rawHeader("Location");
    // A redirect without a place to go ends as what it is: a failed answer.
    if (redirect && !location.isEmpty())
        followRedirect(reply, reply->url().resolved(QUrl(QString::fromUtf8(location), QUrl::TolerantMode)));
}

void cloudrecordingWorker::followRedirect(QNetworkReply* reply, const QUrl& target)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString scheme = target.scheme().toLower();
    QString refused;
    if (++m_redirects > maxRedirects)
        refused = QStringLiteral("too many redirects");
    else if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        refused = QStringLiteral("redirect to a place that is not http(s): ") + target.toString();
    else if (scheme == QLatin1String("http") && reply->url().scheme().toLower() == QLatin1String("https"))
        refused = QStringLiteral("insecure redirect from https to http");
    if (!refused.isEmpty()) {
        PlayerDaemonBase::AddToLog(QStringLiteral("download failed, ") + refused + QStringLiteral(" (HTTP ")
                                   + QString::number(status) + QStringLiteral("): ") + url);
        fail(reply);
        return;
    }
    // The hop's body is nobody's: the hop goes, unread.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    m_reply = nullptr;
    onRedirected(target);
    request(target);
}

bool cloudrecordingWorker::appendToFile(const char* data, qint64 size)
{
    if (m_writeFailed)
        return false;
    if (size > 0 && file.write(data, size) != size) {
        PlayerDaemonBase::AddToLog(QStringLiteral("unable to write ") + fileName + QStringLiteral(" (")
                                   + QString::number(int(file.error())) + QStringLiteral(")"));
        m_writeFailed = true;
        return false;
    }
    m_bytesWritten += size;
    return true;
}

// Qt finishes a reply without an error when the server closes the connection early at
// certain moments (seen under load), so a short body is caught against the announced length.
bool cloudrecordingWorker::bodyComplete(QNetworkReply* reply) const
{
    return BoundedReply::isWhole(reply, m_bytesWritten);
}

bool cloudrecordingWorker::drain(QNetworkReply* reply)
{
    if (!reply->isOpen())
        return true; // aborted (stalled); the result follows
    if (m_chunk.size() != readChunkBytes)
        m_chunk.resize(readChunkBytes);
    for (;;) {
        const qint64 n = reply->read(m_chunk.data(), m_chunk.size());
        if (n <= 0)
            return true;
        if (!appendToFile(m_chunk.constData(), n))
            return false;
    }
}

void cloudrecordingWorker::onReadyRead()
{
    if (m_reply && !m_reported && !drain(m_reply))
        m_reply->abort();
}

void cloudrecordingWorker::onDownloadProgress(qlonglong bytesReceived, qlonglong bytesTotal)
{
    if (bytesReceived <= lastWritten + progressStepBytes)
        return;
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (reply && !reply->isOpen())
        return; // aborted (stalled); the result follows
    lastWritten = bytesReceived;
    // Normally readyRead has written it all already.
    if (reply && !drain(reply)) {
        reply->abort();
        return;
    }
    // Without an announced length Qt reports the received count as the total at the end;
    // that is no percentage.
    const bool lengthKnown = !reply || reply->header(QNetworkRequest::ContentLengthHeader).isValid();
    int percent = lengthKnown && bytesTotal > 0 ? int(qMin<qint64>(bytesReceived * 100 / bytesTotal, 100)) : 0;
    if (percent > lastPercent) {
        lastPercent = percent;
        emit progress(id, percent);
    }
}

void cloudrecordingWorker::onRedirected(QUrl) { }

void cloudrecordingWorker::downloadFinished(QNetworkReply* reply)
{
    if (m_reported)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool httpOk = status == 0 || (status >= 200 && status < 300);
    if (reply->error() != QNetworkReply::NoError || !httpOk) {
        PlayerDaemonBase::AddToLog(QStringLiteral("download failed, ") + reply->errorString()
                                   + QStringLiteral(" (HTTP ") + QString::number(status) + QStringLiteral("): ") + url);
        fail(reply);
        return;
    }
    if (!drain(reply)) {
        fail(reply);
        return;
    }
    if (!bodyComplete(reply)) {
        PlayerDaemonBase::AddToLog(QStringLiteral("download incomplete, the connection ended after ")
                                   + QString::number(m_bytesWritten) + QStringLiteral(" bytes: ") + url);
        fail(reply);
        return;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        fail(reply);
        return;
    }
    // The store gets the file before the manager hears of the result.
    if (!onSuccess()) {
        m_reported = true;
        emit ready(id, QStringLiteral("failed"));
        finish(reply);
        return;
    }
    m_reported = true;
    emit ready(id, QStringLiteral("ok"));
    finish(reply);
}

bool cloudrecordingWorker::onSuccess()
{
    DownloadStore* target = store.data();
    const QString recordingId = id;
    const QString file = fileName;
    if (target
        && QMetaObject::invokeMethod(
            target, [target, recordingId, file] { target->saveRecordingAsLokal(recordingId, file); },
            Qt::QueuedConnection))
        return true;
    PlayerDaemonBase::AddToLog(QStringLiteral("downloaded recording not registered: ") + fileName);
    return false;
}

void cloudrecordingWorker::fail(QNetworkReply* reply)
{
    if (m_reported)
        return;
    m_reported = true;
    // Only a file this download created is removed; a name found taken is someone else's.
    if (m_opened) {
        file.close();
        file.remove();
    }
    emit ready(id, QStringLiteral("failed"));
    finish(reply);
}

void cloudrecordingWorker::finish(QNetworkReply* reply)
{
    if (reply) {
        reply->disconnect(this);
        reply->deleteLater();
    }
    m_reply = nullptr;
    m_chunk = QByteArray();
    // The thread stays for the next download.
    deleteLater();
}
