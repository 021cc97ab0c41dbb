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
    FinishedReply(const QByteArray& body, qint64 length, const QByteArray& encoding)
        : m_body(body)
    {
        if (length >= 0)
            setHeader(QNetworkRequest::ContentLengthHeader, length);
        if (!encoding.isEmpty())
            setRawHeader("Content-Encoding", encoding);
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
    // connection, and a compressed one's length counts the bytes before decompression.
    void anAnswerCutShortIsKnown_data()
    {
        QTest::addColumn<int>("received");
        QTest::addColumn<qint64>("length"); // -1: none named
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<bool>("cutShort");
        QTest::newRow("whole") << 100 << qint64(100) << QByteArray() << false;
        QTest::newRow("half of it") << 50 << qint64(100) << QByteArray() << true;
        QTest::newRow("nothing of it") << 0 << qint64(100) << QByteArray() << true;
        QTest::newRow("no length named") << 50 << qint64(-1) << QByteArray() << false;
        QTest::newRow("compressed") << 300 << qint64(100) << QByteArray("gzip") << false;
        QTest::newRow("identity, half of it") << 50 << qint64(100) << QByteArray("identity") << true;
    }
    void anAnswerCutShortIsKnown()
    {
        QFETCH(int, received);
        QFETCH(qint64, length);
        QFETCH(QByteArray, encoding);
        QFETCH(bool, cutShort);
        const QByteArray body(received, 'x');
        FinishedReply reply(body, length, encoding);
        BoundedReply* bounded = BoundedReply::attach(&reply, 1 << 20);
        QCOMPARE(bounded->cutShort(), cutShort);
        QCOMPARE(bounded->body(), body);
        QCOMPARE(BoundedReply::isWhole(&reply, received), !cutShort);
    }
};

HALVANA_TEST_MAIN_CORE(tst_boundedreply)
#include "tst_boundedreply.moc"
