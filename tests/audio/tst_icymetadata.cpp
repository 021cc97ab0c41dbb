/*
 * Checks the two stages of reading an ICY radio stream: IcyHeaderScanner finds the end of the
 * reply header and the metadata interval, and IcyMetadataFilter takes the title blocks out of the
 * audio. Helpers build a body from known audio and known blocks, and the tests cut it into reads
 * of several sizes and compare what comes out. Scanner and filter carry their state from one read
 * to the next, so a test makes one object and feeds it the pieces in order.
 */
#include "support/TestMain.h"

#include "audio/IcyHeaderScanner.h"
#include "audio/IcyMetadataFilter.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {
// The length byte counts units of 16 bytes, so the content is rounded up and filled with zeros: 45
// bytes give n = 3, three zeros and, with the length byte, 49 bytes. Empty content gives the lone
// byte 0. Content may have at most 255 * 16 = 4080 bytes, or n no longer fits the byte.
QByteArray metaBlock(const QByteArray& content)
{
    QByteArray block = content;
    const int n = (block.size() + 15) / 16;
    block.append(QByteArray(n * 16 - block.size(), '\0'));
    return char(n) + block;
}

// An ICY body: audio with a block after every `interval` bytes; blocks[i] after the i-th interval
// (an empty block is the single zero length byte).
QByteArray icyBody(const QByteArray& audio, int interval, const QList<QByteArray>& blocks)
{
    QByteArray out;
    int b = 0;
    for (int pos = 0; pos < audio.size(); pos += interval) {
        out += audio.mid(pos, interval);
        // A block follows only a complete interval; a shorter rest at the end has none. Once the
        // list is used up, empty blocks are sent.
        if (pos + interval <= audio.size())
            out += metaBlock(b < blocks.size() ? blocks.at(b++) : QByteArray());
    }
    return out;
}

// The fixed seed gives the same bytes in each run. They range over 0 to 255, so audio cannot be
// told from metadata by its values, only by its position.
QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray a(n, '\0');
    for (char& c : a)
        c = char(gen.bounded(256));
    return a;
}
}

class tst_icymetadata : public QObject
{
    Q_OBJECT
private slots:
    // Audio around the blocks reaches the output without gaps and every title comes once, in
    // order, whatever the read sizes (blocks straddle reads).
    void filter_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("chunk");
        QTest::newRow("8192, reads of 4096") << 8192 << 4096;
        QTest::newRow("8192, reads of 1000") << 8192 << 1000;
        QTest::newRow("16, reads of 7") << 16 << 7;
        QTest::newRow("16, byte by byte") << 16 << 1;
        QTest::newRow("16, one read") << 16 << 0;
    }
    void filter()
    {
        QFETCH(int, interval);
        QFETCH(int, chunk);
        // Twelve and a half intervals: 12 blocks fall due but the list below holds 11, so the last
        // one is empty and audio still follows it.
        const QByteArray audio = randomBytes(interval * 12 + interval / 2, 7);
        QList<QByteArray> blocks;
        QStringList expected;
        for (int i = 0; i < 11; ++i) {
            // i = 1, 4, 7 and 10 send the empty block, which must not produce a title; seven
            // titles remain.
            if (i % 3 == 1) {
                blocks << QByteArray();
                continue;
            }
            const QString title = QStringLiteral("Artist %1 - Song %1").arg(i);
            blocks << "StreamTitle='" + title.toUtf8() + "';StreamUrl='';";
            expected << title;
        }
        const QByteArray body = icyBody(audio, interval, blocks);

        IcyMetadataFilter f;
        f.setInterval(interval);
        // Both go into each call and gather the whole stream, so filter() has to append to them
        // and not start afresh.
        QByteArray out;
        QStringList titles;
        const int step = chunk > 0 ? chunk : body.size();
        for (int pos = 0; pos < body.size(); pos += step)
            f.filter(body.constData() + pos, qMin(step, body.size() - pos), out, titles);
        QCOMPARE(out.size(), audio.size());
        QVERIFY(out == audio);
        QCOMPARE(titles, expected);
    }

    // A length byte of 255 is a block of 4080 bytes; one of 0 is followed directly by audio.
    void blockSizes()
    {
        IcyMetadataFilter f;
        f.setInterval(4);
        // The 15 are the 13 characters before the title and the 2 after it, so the content fills
        // 255 * 16 bytes with no zeros behind it.
        const QByteArray content = "StreamTitle='" + QByteArray(4080 - 15, 'b') + "';";
        QCOMPARE(content.size(), 4080);
        const QByteArray body = "abcd" + QByteArray(1, char(255)) + content + "efgh" + QByteArray(1, '\0') + "ijkl";
        QByteArray out;
        QStringList titles;
        f.filter(body.constData(), body.size(), out, titles);
        QCOMPARE(out, QByteArray("abcdefghijkl"));
        QCOMPARE(titles, QStringList{QString(4080 - 15, 'b')});
    }

    void noInterval()
    {
        IcyMetadataFilter f;
        QByteArray out;
        QStringList titles;
        // These bytes would make a whole block, a length byte of 1 and 16 bytes of content, yet
        // they pass as audio because setInterval() was not called.
        f.filter("\x01StreamTitle='x';", 17, out, titles);
        QCOMPARE(out.size(), 17);
        QVERIFY(titles.isEmpty());
    }

    void titles_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QStringList>("titles");
        // The explicit size keeps the zeros, at which the plain constructor would stop: 41
        // characters, 6 zeros and the literal's own terminator make 48.
        QTest::newRow("title and empty key, zero fill")
            << QByteArray("StreamTitle='Artist - Song';StreamUrl='';\0\0\0\0\0\0", 48) << QStringList{"Artist - Song"};
        QTest::newRow("title with semicolon arrives whole") << QByteArray("StreamTitle='a;b';") << QStringList{"a;b"};
        QTest::newRow("title with quote") << QByteArray("StreamTitle='Rock 'n' Roll';") << QStringList{"Rock 'n' Roll"};
        // An empty title is reported as one empty string, unlike a block with no title, which
        // gives an empty list.
        QTest::newRow("empty title") << QByteArray("StreamTitle='';") << QStringList{""};
        QTest::newRow("title without closing semicolon") << QByteArray("StreamTitle='End'") << QStringList{"End"};
        QTest::newRow("title after other key")
            << QByteArray("StreamUrl='http://x/;y';StreamTitle='T';") << QStringList{"T"};
        QTest::newRow("key is case-sensitive") << QByteArray("streamtitle='x';") << QStringList{};
        QTest::newRow("utf-8") << QByteArray("StreamTitle='Sch\xc3\xb6n';")
                               << QStringList{QString::fromUtf8("Sch\xc3\xb6n")};
        QTest::newRow("invalid utf-8 read as latin-1")
            << QByteArray("StreamTitle='Sch\xf6n \xe4\xdf';") << QStringList{QString::fromLatin1("Sch\xf6n \xe4\xdf")};
        QTest::newRow("no title") << QByteArray("\0\0\0\0", 4) << QStringList{};
    }
    void titles()
    {
        QFETCH(QByteArray, block);
        QFETCH(QStringList, titles);
        QCOMPARE(IcyMetadataFilter::streamTitles(block), titles);
    }

    void header_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<int>("metaint");
        const QByteArray reply = "ICY 200 OK\r\nicy-name:Test\r\nicy-metaint:8192\r\nicy-br:128\r\n\r\nAUDIO";
        QTest::newRow("one read") << reply << 4096 << 8192;
        QTest::newRow("lines span reads") << reply << 3 << 8192;
        QTest::newRow("byte by byte") << reply << 1 << 8192;
        QTest::newRow("metaint key is case-sensitive")
            << QByteArray("ICY 200 OK\r\nIcy-MetaInt:16\r\n\r\nAUDIO") << 5 << 0;
        QTest::newRow("bare LF lines") << QByteArray("ICY 200 OK\nicy-metaint:16\n\nAUDIO") << 4 << 16;
    }
    void header()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, chunk);
        QFETCH(int, metaint);
        QVERIFY(IcyHeaderScanner::isIcyReply(reply));
        IcyHeaderScanner s;
        QByteArray rest;
        for (int pos = 0; pos < reply.size(); pos += chunk) {
            const int n = qMin(chunk, reply.size() - pos);
            if (s.isComplete()) {
                rest += reply.mid(pos, n);
                continue;
            }
            // scan() returns a negative number while the header is open, then the place in this
            // read where the body begins. In reads of 3 the 59 header bytes end within the read at
            // 57, so at = 2 and 'A' is kept. When header and read end together, at equals n and
            // nothing is added.
            const int at = s.scan(reply.constData() + pos, n);
            if (at >= 0)
                rest += reply.mid(pos + at, n - at);
        }
        QVERIFY(s.isComplete());
        QCOMPARE(rest, QByteArray("AUDIO"));
        QCOMPARE(s.metaInterval(), metaint);
        QCOMPARE(s.lines().first(), QStringLiteral("ICY 200 OK"));
    }

    void icyPrefix()
    {
        // mayBecomeIcyReply() is for a beginning too short to decide, even an empty one. For a
        // whole status line it gives false, as isIcyReply() can then answer.
        QVERIFY(IcyHeaderScanner::mayBecomeIcyReply("ICY 2"));
        QVERIFY(IcyHeaderScanner::mayBecomeIcyReply(""));
        QVERIFY(!IcyHeaderScanner::mayBecomeIcyReply("HTTP/"));
        QVERIFY(!IcyHeaderScanner::mayBecomeIcyReply("ICY 200 OK\r\n"));
        QVERIFY(!IcyHeaderScanner::isIcyReply("ICY 404 Not Found\r\n"));
    }
};

HALVANA_TEST_MAIN_CORE(tst_icymetadata)
#include "tst_icymetadata.moc"
