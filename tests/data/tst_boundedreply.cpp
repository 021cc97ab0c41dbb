#include "data/BoundedReply.h"
#include "support/TestMain.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <cstring>

namespace {
// A finished reply without an error, as Qt 5 now and then delivers one whose connection ended
// before the length its headers named.
class FinishedReply : public QNetworkReply
{
public:
    FinishedReply(const QByteArray& body, qint64 length, const QByteArray& encoding,
                  const QByteArray& transfer = QByteArray())
        : m_body(body)
    {
        if (length >= 0)
            setHeader(QNetworkRequest::ContentLengthHeader, length);
        if (!encoding.isEmpty())
            setRawHeader("Content-Encoding", encoding);
        if (!transfer.isEmpty())
            setRawHeader("Transfer-Encoding", transfer);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setFinished(true);
    }
    void abort() override { }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_body.size() - m_read + QNetworkReply::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, qint64(m_body.size()) - m_read);
        std::memcpy(data, m_body.constData() + m_read, size_t(std::max<qint64>(n, 0)));
        m_read += std::max<qint64>(n, 0);
        return n > 0 ? n : -1;
    }

private:
    QByteArray m_body;
    qint64 m_read = 0;
};
} // namespace

class tst_boundedreply : public QObject
{
    Q_OBJECT

private slots:
    // An answer is whole when it brought the length it named; one that names none ends with its
    // connection, one in chunks with its last chunk (a length named beside the chunks counts for
    // nothing), and a compressed one's length counts the bytes before decompression.
    void anAnswerCutShortIsKnown_data()
    {
        QTest::addColumn<int>("received");
        QTest::addColumn<qint64>("length"); // -1: none named
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("transfer"); // Transfer-Encoding
        QTest::addColumn<bool>("cutShort");
        QTest::newRow("whole") << 100 << qint64(100) << QByteArray() << QByteArray() << false;
        QTest::newRow("half of it") << 50 << qint64(100) << QByteArray() << QByteArray() << true;
        QTest::newRow("nothing of it") << 0 << qint64(100) << QByteArray() << QByteArray() << true;
        QTest::newRow("no length named") << 50 << qint64(-1) << QByteArray() << QByteArray() << false;
        QTest::newRow("compressed") << 300 << qint64(100) << QByteArray("gzip") << QByteArray() << false;
        QTest::newRow("identity, half of it") << 50 << qint64(100) << QByteArray("identity") << QByteArray() << true;
        QTest::newRow("chunked, a longer length beside")
            << 50 << qint64(100) << QByteArray() << QByteArray("chunked") << false;
        QTest::newRow("chunked, a shorter length beside")
            << 100 << qint64(50) << QByteArray() << QByteArray("Chunked") << false;
        QTest::newRow("chunked after another coding")
            << 50 << qint64(100) << QByteArray() << QByteArray("gzip, chunked") << false;
    }
    void anAnswerCutShortIsKnown()
    {
        QFETCH(int, received);
        QFETCH(qint64, length);
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, transfer);
        QFETCH(bool, cutShort);
        const QByteArray body(received, 'x');
        FinishedReply reply(body, length, encoding, transfer);
        BoundedReply* bounded = BoundedReply::attach(&reply, 1 << 20);
        QCOMPARE(bounded->cutShort(), cutShort);
        QCOMPARE(bounded->body(), body);
        QCOMPARE(BoundedReply::isWhole(&reply, received), !cutShort);
    }

    // A named length past the bound drops the answer as soon as the headers are in, unless the
    // answer comes in chunks: then only the bytes that come count.
    void aNamedLengthPastTheBound_data()
    {
        QTest::addColumn<QByteArray>("transfer");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("plain") << QByteArray() << true;
        QTest::newRow("chunked") << QByteArray("chunked") << false;
    }
    void aNamedLengthPastTheBound()
    {
        QFETCH(QByteArray, transfer);
        QFETCH(bool, dropped);
        const QByteArray body(100, 'x');
        FinishedReply reply(body, 1 << 20, QByteArray(), transfer);
        BoundedReply* bounded = BoundedReply::attach(&reply, 1000);
        emit reply.metaDataChanged();
        QCOMPARE(bounded->tooLarge(), dropped);
        QCOMPARE(bounded->body(), dropped ? QByteArray() : body);
    }
};

HALVANA_TEST_MAIN_CORE(tst_boundedreply)
#include "tst_boundedreply.moc"
