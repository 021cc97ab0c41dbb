/*
 * Fetches one HTTP reply through curl's multi interface without a thread of its own: bytes arrive
 * only while the caller is inside a method that runs drive(). There curl calls onWrite(), which
 * appends to m_buffer, and read() takes the bytes out from m_head on. Buffered bytes are handed
 * out before an end or a failure is reported, except after a cancel. cancel() may come from
 * another thread, so it touches only the atomic flag and, under m_wakeLock, the multi handle.
 */
#include "platform/HttpReadStream.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {
void globalInit()
{
    static std::once_flag once;
    // Threads that open their first streams together wait here until the one initialisation is
    // complete.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The URL as curl gets it (blanks and other raw characters percent-encoded); empty when it is
// not an http or https URL with a host.
QByteArray httpUrl(const QByteArray& url)
{
    const QUrl u(QString::fromUtf8(url).trimmed(), QUrl::TolerantMode);
    if (!u.isValid() || u.host().isEmpty())
        return QByteArray();
    const QString scheme = u.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QByteArray();
    return u.toEncoded();
}
}

const char* HttpReadStream::userAgent()
{
    return "halvanaRecorder/1.0 (Linux)";
}

HttpReadStream::HttpReadStream()
{
    m_errorBuffer[0] = 0;
}

HttpReadStream::~HttpReadStream()
{
    close();
}

bool HttpReadStream::open(const QByteArray& url, const QList<QByteArray>& extraHeaders)
{
    close();
    // Cleared for each request, so a cancelled object can be opened again.
    m_cancelled = false;
    m_error.clear();
    const QByteArray target = httpUrl(url);
    if (target.isEmpty()) {
        m_error = QStringLiteral("not an http or https URL");
        return false;
    }
    globalInit();
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (!easy || !multi) {
        // One of the two may have been made without the other.
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
        m_error = QStringLiteral("curl could not be set up");
        return false;
    }
    // curl does not copy this list, so it lives in m_headers until close() has freed the easy
    // handle.
    for (const QByteArray& h : extraHeaders)
        m_headers = curl_slist_append(m_headers, h.constData());

    bool ok = true;
    // One refused option is enough to give up the request, for instance one that the installed
    // libcurl does not know.
    auto set = [&](CURLcode rc) { ok = ok && rc == CURLE_OK; };
    set(curl_easy_setopt(easy, CURLOPT_URL, target.constData()));
    set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L));
    set(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L));
    set(curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1)));
    set(curl_easy_setopt(easy, CURLOPT_HTTP09_ALLOWED, 1L));
    set(curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent()));
    set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headers));
    // An error page is no stream and no playlist.
    set(curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L));
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
    set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 10L));
    set(curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L));
    set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpReadStream::onWrite));
    set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, this));
    set(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer));
    if (ok)
        ok = curl_multi_add_handle(multi, easy) == CURLM_OK;
    {
        // The handles are stored even when an option was refused, because close() below frees them
        // from the members. The lock is for cancel(), which reads m_multi from its own thread.
        QMutexLocker lock(&m_wakeLock);
        m_easy = easy;
        m_multi = multi;
    }
    if (!ok) {
        close();
        m_error = QStringLiteral("curl refused the request options");
        return false;
    }
    // Starts the connection; a failure from here on leaves open() true and shows in status().
    drive();
    return true;
}

void HttpReadStream::close()
{
    CURL* easy;
    CURLM* multi;
    {
        // Taken out of the members under the lock, so cancel() finds either null or a handle that
        // is not freed yet. The easy handle then leaves the multi handle before either is freed,
        // and the header list goes after the easy handle that points to it.
        QMutexLocker lock(&m_wakeLock);
        easy = m_easy;
        multi = m_multi;
        m_easy = nullptr;
        m_multi = nullptr;
    }
    if (multi && easy)
        curl_multi_remove_handle(multi, easy);
    if (easy)
        curl_easy_cleanup(easy);
    if (multi)
        curl_multi_cleanup(multi);
    if (m_headers)
        curl_slist_free_all(m_headers);
    m_headers = nullptr;
    m_buffer.clear();
    m_head = 0;
    m_paused = false;
    m_done = false;
    m_failed = false;
    m_totalReceived = 0;
}

size_t HttpReadStream::onWrite(char* data, size_t size, size_t count, void* self)
{
    auto* s = static_cast<HttpReadStream*>(self);
    const size_t n = size * count;
    if (s->m_cancelled)
        return 0; // ends the transfer with a write error
    // Tested before the append, so the buffer can pass the limit by one delivery. On a pause curl
    // keeps this data and delivers it again after the transfer resumes.
    if (s->buffered() >= kMaxBuffered) {
        s->m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // Read bytes are dropped only once they make up half of the array, so a removal never moves
    // more bytes than it frees.
    if (s->m_head > 0 && s->m_head >= s->m_buffer.size() / 2) {
        s->m_buffer.remove(0, s->m_head);
        s->m_head = 0;
    }
    s->m_buffer.append(data, int(n));
    s->m_totalReceived += qint64(n);
    return n;
}

void HttpReadStream::fail(const QString& text)
{
    // The first failure's text stays; m_done then keeps drive() away from curl.
    if (!m_failed && !m_done)
        m_error = text;
    m_failed = true;
    m_done = true;
}

void HttpReadStream::drive()
{
    if (!m_multi || m_done)
        return;
    if (m_cancelled) {
        fail(QStringLiteral("cancelled"));
        return;
    }
    // Resumes only below half the limit (128 KB), so that small reads do not pause and resume the
    // transfer in turn. m_paused is cleared first, since onWrite() may set it again inside the
    // call.
    if (m_paused && buffered() < kMaxBuffered / 2) {
        m_paused = false;
        curl_easy_pause(m_easy, CURLPAUSE_CONT); // may deliver held data right here
    }
    int running = 0;
    if (curl_multi_perform(m_multi, &running) != CURLM_OK) {
        fail(QStringLiteral("transfer failed"));
        return;
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        // An HTTP error status arrives here too, as a failed result (CURLOPT_FAILONERROR). A
        // cancel ends as a write error, so its text is put in place of curl's.
        const CURLcode rc = msg->data.result;
        m_done = true;
        if (rc != CURLE_OK) {
            m_failed = true;
            m_error = m_cancelled ? QStringLiteral("cancelled")
                                  : QString::fromUtf8(m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(rc));
        }
    }
}

HttpReadStream::Status HttpReadStream::status()
{
    if (!m_easy)
        return NotOpen;
    drive();
    // Unread bytes hide the end or the failure until read() has taken them.
    if (buffered() > 0)
        return Open;
    if (m_failed)
        return Error;
    return m_done ? AtEnd : Open;
}

bool HttpReadStream::hasBytesAvailable()
{
    if (!m_easy)
        return false;
    drive();
    // False at a clean end as well; status() tells that from a reply still on its way.
    return buffered() > 0 || m_failed;
}

bool HttpReadStream::waitForData(int ms)
{
    if (!m_easy)
        return false;
    QElapsedTimer clock;
    clock.start();
    // m_done ends the wait at a clean end, where hasBytesAvailable() stays false.
    while (!hasBytesAvailable() && !m_done) {
        const qint64 left = ms - clock.elapsed();
        if (left <= 0)
            break;
        int fds = 0;
        // A paused transfer has nothing to wait for on its socket; sleep the slice instead.
        curl_multi_poll(m_multi, nullptr, 0, int(std::min<qint64>(left, m_paused ? 10 : left)), &fds);
    }
    return hasBytesAvailable();
}

qint64 HttpReadStream::read(char* buffer, qint64 maxSize)
{
    if (!m_easy)
        return -1;
    drive();
    // A cancel comes before the buffered bytes: they are not handed out any more.
    if (m_cancelled)
        return -1;
    const qint64 n = std::min<qint64>(maxSize, buffered());
    if (n > 0) {
        std::memcpy(buffer, m_buffer.constData() + m_head, size_t(n));
        m_head += int(n);
        if (m_head == m_buffer.size()) {
            m_buffer.resize(0);
            m_head = 0;
        }
        return n;
    }
    if (m_failed)
        return -1;
    return 0; // at the end, or nothing yet (callers ask hasBytesAvailable() first)
}

void HttpReadStream::cancel()
{
    // Set before the wakeup, so the thread woken from its poll finds it in drive().
    m_cancelled = true;
    QMutexLocker lock(&m_wakeLock);
    if (m_multi)
        curl_multi_wakeup(m_multi);
}

QByteArray HttpReadStream::responseHeader(const char* name) const
{
    if (!m_easy)
        return QByteArray();
    struct curl_header* h = nullptr;
    // -1 asks for the last request of a redirect chain. The value belongs to curl, hence the copy.
    if (curl_easy_header(m_easy, name, 0, CURLH_HEADER, -1, &h) != CURLHE_OK || !h)
        return QByteArray();
    return QByteArray(h->value);
}

long HttpReadStream::responseCode() const
{
    // Stays 0 while no response has come.
    long code = 0;
    if (m_easy)
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

QByteArray HttpReadStream::effectiveUrl() const
{
    char* url = nullptr;
    if (m_easy && curl_easy_getinfo(m_easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
        return QByteArray(url);
    return QByteArray();
}
