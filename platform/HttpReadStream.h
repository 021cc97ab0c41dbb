#pragma once
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>

typedef void CURL;
typedef void CURLM;
struct curl_slist;

// One HTTP(S) GET over libcurl, read by pulling: the thread that calls hasBytesAvailable(),
// waitForData() and read() drives the transfer (one thread at a time; the opening thread hands
// it over to the player thread). Only http and https are spoken, redirects included, with TLS
// verification on. HTTP/0.9 replies are allowed so a raw "ICY 200 OK" reply reaches the caller
// unparsed, status line and header lines included. At most about 256 KB are held; beyond that
// the transfer pauses until the reader catches up.
class HttpReadStream
{
public:
    enum Status
    {
        NotOpen,
        Open,
        AtEnd,
        Error
    };

    static const int kMaxBuffered = 256 * 1024;
    static const char* userAgent();

    HttpReadStream();
    ~HttpReadStream();
    HttpReadStream(const HttpReadStream&) = delete;
    HttpReadStream& operator=(const HttpReadStream&) = delete;

    // Starts the request. False (and closed) for a URL that is not http or https or that curl
    // refuses; every other failure shows later as Error.
    bool open(const QByteArray& url, const QList<QByteArray>& extraHeaders = {});
    void close();
    bool isOpen() const { return m_easy != nullptr; }

    // Drives the transfer. AtEnd only once the reply is complete and every byte has been read.
    Status status();
    // Drives the transfer. True when a read would not block: data is buffered, or the transfer
    // has failed (the read then returns -1).
    bool hasBytesAvailable();
    // Waits up to ms for data, the end or a failure; returns hasBytesAvailable(). cancel() ends
    // the wait early.
    bool waitForData(int ms);
    // Bytes read (> 0), 0 at the end of the reply, -1 after a failure or cancel().
    qint64 read(char* buffer, qint64 maxSize);

    // Safe from any thread: the transfer fails at the driving thread's next call.
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }

    // A header of the last response (after redirects), case-insensitive; null when absent.
    QByteArray responseHeader(const char* name) const;
    long responseCode() const;
    QByteArray effectiveUrl() const;
    QString errorString() const { return m_error; }
    qint64 bytesReceived() const { return m_totalReceived; }

private:
    static size_t onWrite(char* data, size_t size, size_t count, void* self);
    void drive();
    void fail(const QString& text);
    qint64 buffered() const { return m_buffer.size() - m_head; }

    CURL* m_easy = nullptr;
    CURLM* m_multi = nullptr;
    curl_slist* m_headers = nullptr;
    mutable QMutex m_wakeLock; // cancel() may wake the multi handle while close() frees it
    QByteArray m_buffer;
    int m_head = 0;
    bool m_paused = false;
    bool m_done = false;
    bool m_failed = false;
    qint64 m_totalReceived = 0;
    QString m_error;
    char m_errorBuffer[256];
    std::atomic<bool> m_cancelled{false};
};
