#pragma once
#include <QByteArray>
#include <QObject>

class QNetworkReply;

// Reads one reply's body with a size bound. The network holds at most a small read buffer for
// the reply (it stops reading from the peer while that is full); what arrives is collected
// here, and an answer that announces or brings more than the bound is aborted at once, so no
// more than the bound is ever held.
class BoundedReply : public QObject
{
    Q_OBJECT
public:
    // Takes charge of reading `reply` (attach right after sending it); it lives as the reply's child.
    static BoundedReply* attach(QNetworkReply* reply, qint64 maxBytes);
    // The reader attached to `reply`, or null.
    static BoundedReply* of(const QNetworkReply* reply);

    // True when the answer was dropped for its size.
    bool tooLarge() const { return m_tooLarge; }
    // The answer named its length and fewer bytes came: the connection ended early. Qt 5 now and
    // then finishes such a reply without an error.
    bool cutShort();
    // Whether `bytes` are the whole body that the reply's headers announce: true when they name no
    // length, when the body comes in chunks (its length named beside them counts for nothing), or
    // the length of a compressed body (which counts other bytes than those read).
    static bool isWhole(const QNetworkReply* reply, qint64 bytes);
    qint64 maxBytes() const { return m_max; }
    // The body received (what the reply still holds included); empty when it was too large.
    QByteArray body();
    // Writes the line of a dropped answer to standard error, as every failed download does:
    // "Download of <what> failed: answer larger than <bound> bytes".
    void reportDropped(const QString& what) const;

    // What the network may hold unread for the reply.
    static constexpr qint64 readBufferBytes = 64 * 1024;

private:
    BoundedReply(QNetworkReply* reply, qint64 maxBytes);
    void onMetaData();
    void onReadyRead();
    // Reads what the reply holds; false (and the reply aborted) once the bound is passed.
    bool collect();
    void drop();

    QNetworkReply* m_reply;
    qint64 m_max;
    QByteArray m_body;
    bool m_tooLarge = false;
};
