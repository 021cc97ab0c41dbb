/*
 * Checks which stream addresses PlaylistParser::parse takes from playlist text, and in what order.
 * Qt Test runs parse() once for each row that parse_data() adds; a row pairs an input text with
 * the exact list expected, so order, repeats and empty strings all count. The rows cover sectioned
 * key=value lists, tagged ASX text, plain lines, and HTML or blank input that must give nothing.
 * longPls() builds its own larger text instead of using the table.
 */
#include "support/TestMain.h"

#include "audio/PlaylistParser.h"

#include <QtTest>

class tst_playlistparser : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries");

        QTest::newRow("pls in order, titles skipped")
            << "[playlist]\nFile1=http://a/1\nTitle1=x\nFile2=http://b/2\nNumberOfEntries=2\nVersion=2\n"
            << QStringList{"http://a/1", "http://b/2"};
        QTest::newRow("pls section in other case, CRLF") << "[Playlist]\r\nfile1=http://a/1\r\nFILE2 = http://b/2 \r\n"
                                                         << QStringList{"http://a/1", "http://b/2"};
        QTest::newRow("pls value keeps further equals") << "[playlist]\nFile1=http://a/s?x=1&y=2\n"
                                                        << QStringList{"http://a/s?x=1&y=2"};
        // An unquoted semicolon ends the value, so the rest of such an address is lost.
        QTest::newRow("pls value cut at semicolon") << "[playlist]\nFile1=http://a/s;stream.nsv\n"
                                                    << QStringList{"http://a/s"};
        QTest::newRow("pls %20 and + become blanks") << "[playlist]\nFile1=http://a/my%20radio+live\n"
                                                     << QStringList{"http://a/my radio live"};
        // The section header alone settles the format: the bare http line, which a plain list
        // would yield, is not picked up.
        QTest::newRow("pls without entries is still pls") << "[playlist]\nNumberOfEntries=0\nhttp://not/taken\n"
                                                          << QStringList{};
        QTest::newRow("pls refused code gives empty entry") << "[playlist]\nFile1=http://a/%5Bx%5D\nFile2=http://b/\n"
                                                            << QStringList{"", "http://b/"};

        QTest::newRow("asx reference") << "[Reference]\nRef1=http://a/1\nRef2=http://b/2\n"
                                       << QStringList{"http://a/1", "http://b/2"};

        QTest::newRow("asx one line")
            << R"(<ASX version="3.0"><ENTRY><TITLE>x</TITLE><REF HREF="http://a/one" /></ENTRY></ASX>)"
            << QStringList{"http://a/one"};
        QTest::newRow("asx first ref of each entry")
            << "<asx version=\"3.0\">\n<entry>\n<ref href=\"http://a/1\"/>\n<ref href=\"http://a/2\"/>\n</entry>\n"
               "<Entry>\n<Ref href = \"http://b/1\" />\n</Entry>\n</asx>\n"
            << QStringList{"http://a/1", "http://b/1"};
        // No ENTRY encloses this tag, so it has to open the entry and supply the address by
        // itself.
        QTest::newRow("asx entryref counts as entry and ref") << "<ASX>\n<ENTRYREF HREF=\"http://a/ref\"/>\n</ASX>\n"
                                                              << QStringList{"http://a/ref"};
        QTest::newRow("asx value after first equals")
            << "<ASX>\n<ENTRY>\n<REF HREF=\"http://a/s?x=1\"/>\n</ENTRY>\n</ASX>\n"
            << QStringList{"http://a/s?x=1"};

        QTest::newRow("m3u comments and blank lines") << "#EXTM3U\n#EXTINF:-1,Radio\nhttp://a/stream\n\n   \n"
                                                      << QStringList{"http://a/stream"};
        QTest::newRow("m3u repeated line once") << "http://a/stream\nhttp://a/stream\nhttps://b/x\n"
                                                << QStringList{"http://a/stream", "https://b/x"};
        QTest::newRow("m3u trimmed line") << "  http://a/stream  \n" << QStringList{"http://a/stream"};

        QTest::newRow("html doctype any case") << "<!doctype HTML>\n<html>\n<a href=\"http://x/\">\n" << QStringList{};
        QTest::newRow("html tag first") << "<HTML><body>http://x/</body></HTML>" << QStringList{};
        // The doctype need not come first: found on the second line, it still keeps the http line
        // after it from being taken as an entry.
        QTest::newRow("html doctype in second of three lines") << "junk\n<!DOCTYPE html>\nhttp://x/\n" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("only blanks") << " \n\t\r\n  " << QStringList{};

        // Outside input may name any scheme: only http and https are kept.
        QTest::newRow("m3u other schemes dropped") << "file:///etc/passwd\nftp://a/x\nhttp://a/ok\nsmb://h/s\n"
                                                   << QStringList{"http://a/ok"};
        // The scheme is compared without regard to case, but the address keeps its own spelling.
        QTest::newRow("pls other schemes dropped") << "[playlist]\nFile1=file:///tmp/x.mp3\nFile2=HTTPS://a/ok\n"
                                                   << QStringList{"HTTPS://a/ok"};
        // The literal is split inside a tag; the blank ending its first half keeps REF and HREF
        // apart once the halves are joined.
        QTest::newRow("asx mms dropped") << "<ASX version=\"3\"><ENTRY><REF HREF=\"mms://a/x\"/></ENTRY><ENTRY><REF "
                                            "HREF=\"http://b/\"/></ENTRY></ASX>"
                                         << QStringList{"http://b/"};
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, entries);
        QCOMPARE(PlaylistParser::parse(text), entries);
    }

    // A playlist of more than one read's worth parses whole.
    void longPls()
    {
        QString text = QStringLiteral("[playlist]\n");
        QStringList expected;
        for (int i = 1; i <= 60; ++i) {
            // arg(i) fills every %1 at once, leaving %2 for the 60 filler characters.
            text += QStringLiteral("File%1=http://host.example/stream/%1\nTitle%1=%2\n").arg(i).arg(QString(60, 'x'));
            expected << QStringLiteral("http://host.example/stream/%1").arg(i);
        }
        // Guards the test's premise: each round adds at least 103 characters, so 60 rounds give
        // over 6180. Shortening the filler or the loop could otherwise leave the text within 4096
        // unnoticed.
        QVERIFY(text.size() > 4096);
        QCOMPARE(PlaylistParser::parse(text), expected);
    }
};

HALVANA_TEST_MAIN_CORE(tst_playlistparser)
#include "tst_playlistparser.moc"
