/*
 * Feeds command texts to ExternCall::parse() together with a fixed time and checks what comes
 * back: a kind with its fields, or Kind::None with a refusal. A text is split at "|" or its
 * encoded form; part 0 must contain "dazivid", part 1 holds the word that picks the kind, and the
 * later parts are its arguments. Each test function takes its rows from the _data function of the
 * same name. They share nothing but the constant time, so they can run in any order.
 */
#include "service/ExternCall.h"
#include "support/TestMain.h"

// Commands from links and later starts, read and checked without any window.
class tst_externCall : public QObject
{
    Q_OBJECT

    using Kind = ExternCall::Kind;
    // Passed into each parse() call, so the timer rows do not depend on the day the test runs.
    const QDateTime m_now{QDate(2026, 3, 10), QTime(12, 0)};

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("value"); // station id, address or (CustomUrl) address + "#" + name

        // The kinds travel as int because the data column is declared as int; parse() casts the
        // result the same way before comparing.
        const int none = int(Kind::None);
        const int channel = int(Kind::Channel);
        const int podcast = int(Kind::Podcast);
        const int custom = int(Kind::CustomUrl);
        // Separators and the scheme part.
        QTest::newRow("bar") << "dazivid|channelid|42" << channel << "42";
        // Both spellings of the encoded bar must split, since hex digits in a percent code may be
        // upper or lower case.
        QTest::newRow("%7C") << "dazivid%7Cchannelid%7C42" << channel << "42";
        QTest::newRow("%7c") << "dazivid%7cchannelid%7c42" << channel << "42";
        QTest::newRow("link with slashes") << "dazivid://%7CChannelID%7C/42/" << channel << "42";
        // Part 0 only has to contain the word; characters before and after it do no harm.
        QTest::newRow("dazivid inside part 0") << "xdazivid:\\|channelid|42" << channel << "42";
        // Upper and lower case matter in part 0, though not for the word in part 1.
        QTest::newRow("DAZIVID in capitals") << "DAZIVID|channelid|42" << none << "";
        QTest::newRow("kvradio scheme") << "kvradio://|channelid|42" << none << "";
        QTest::newRow("one part") << "dazivid" << none << "";
        QTest::newRow("empty text") << "" << none << "";
        // Words: any case, anywhere in part 1, tried in a fixed order; their part counts.
        QTest::newRow("two parts") << "dazivid|channelid" << none << "";
        // Six parts would be enough for a timer, yet the word also contains "channelid", and that
        // wins.
        QTest::newRow("channelidtimer, six parts") << "dazivid|channelidtimer|42|a|b|c" << channel << "42";
        // The order of trying decides, not the position in the word: "timer" stands first and the
        // result is still a station.
        QTest::newRow("timerchannelid") << "dazivid|timerchannelid|42" << channel << "42";
        QTest::newRow("channelid first, too few") << "dazivid|channelidpodcast" << none << "";
        // "podcast" is tried before "customurl". Read as a custom address, this text would be
        // refused, as three parts are too few for one.
        QTest::newRow("podcastcustomurl")
            << "dazivid|podcastcustomurl|https://f.example/feed" << podcast << "https://f.example/feed";
        QTest::newRow("unknown word") << "dazivid|play|42" << none << "";
        // The empty part counts as part 1, so "channelid" in part 2 is not looked at.
        QTest::newRow("empty word part kept") << "dazivid||channelid|42" << none << "";
        // The id is the empty part 2; the 42 behind it does not move up.
        QTest::newRow("empty id part kept") << "dazivid|channelid||42" << none << "";
        // Station ids.
        QTest::newRow("own station") << "dazivid|channelid|-3" << channel << "-3";
        QTest::newRow("id with letters") << "dazivid|channelid|4a" << none << "";
        // 12345678901 is beyond 2147483647, the largest 32-bit integer, and is refused rather than
        // cut down.
        QTest::newRow("id of eleven digits") << "dazivid|channelid|12345678901" << none << "";
        // Ids are not trimmed, while feed addresses are.
        QTest::newRow("id with blank") << "dazivid|channelid| 42" << none << "";
        // Feeds and streams.
        QTest::newRow("feed trimmed") << "dazivid|podcast|  https://f.example/feed.xml \t" << podcast
                                      << "https://f.example/feed.xml";
        // Parts after the address do not matter for a feed, even an empty one.
        QTest::newRow("feed, trailing empty part")
            << "dazivid|podcast|http://f.example/f.xml|" << podcast << "http://f.example/f.xml";
        // A feed address needs http or https and a host; this row and the next two each break that
        // in one way.
        QTest::newRow("feed over ftp") << "dazivid|podcast|ftp://f.example/feed.xml" << none << "";
        QTest::newRow("feed a file") << "dazivid|podcast|file:///etc/passwd" << none << "";
        QTest::newRow("feed without host") << "dazivid|podcast|http://" << none << "";
        QTest::newRow("feed, 2048 characters")
            << "dazivid|podcast|http://f.example/" + QString(2048 - 17, QLatin1Char('a')) << podcast
            << "http://f.example/" + QString(2048 - 17, QLatin1Char('a'));
        QTest::newRow("feed, 2049 characters")
            << "dazivid|podcast|http://f.example/" + QString(2049 - 17, QLatin1Char('a')) << none << "";
        // The address is part 2 and the name part 4; part 3 is empty here. The name is
        // percent-decoded, so %20 becomes a blank.
        QTest::newRow("customurl") << "dazivid|CUSTOMURL|http://s.example/live.mp3||Mein%20Radio" << custom
                                   << "http://s.example/live.mp3#Mein Radio";
        // Part 3 is "x" and leaves no trace in the result, so only part 4 supplies the name.
        QTest::newRow("customurl, lower case word")
            << "dazivid|customurl|https://s.example/a|x|A" << custom << "https://s.example/a#A";
        // %C3%BC are the two UTF-8 bytes of one letter, so the name must be decoded as UTF-8 and
        // not byte by byte.
        QTest::newRow("customurl, name UTF-8 encoded")
            << "dazivid|CUSTOMURL|http://s.example/a||Wellenkamm%20M%C3%BCnchen" << custom
            << "http://s.example/a#Wellenkamm München";
        // A name that was never encoded has to survive the decoding unchanged.
        QTest::newRow("customurl, name with umlaut")
            << "dazivid|CUSTOMURL|http://s.example/a||Radio Müller" << custom << "http://s.example/a#Radio Müller";
        // The closing bar adds an empty part 3, but part 4 with the name is missing.
        QTest::newRow("customurl, four parts") << "dazivid|CUSTOMURL|http://s.example/a|" << none << "";
        // The bar inside the address splits it too, leaving "concat:/etc/a" as part 2, which is
        // neither http nor https.
        QTest::newRow("customurl, libav protocol") << "dazivid|CUSTOMURL|concat:/etc/a|/etc/b||x" << none << "";
        QTest::newRow("customurl, file") << "dazivid|CUSTOMURL|file:///tmp/a.mp3||x" << none << "";
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QString, value);
        const ExternCall call = ExternCall::parse(text, m_now);
        QCOMPARE(int(call.kind), kind);
        // Checks both directions: a refused text must give a reason, and an accepted one must
        // leave it empty.
        QCOMPARE(call.refusal.isEmpty(), kind != int(Kind::None));
        // The kind has been compared by now, so each branch reads only the fields that belong to
        // it. Rows with Kind::None have no value to check.
        if (call.kind == Kind::Channel)
            QCOMPARE(call.stationId, value);
        else if (call.kind == Kind::Podcast)
            QCOMPARE(call.address, value);
        else if (call.kind == Kind::CustomUrl)
            QCOMPARE(call.address + QLatin1Char('#') + call.name, value);
    }

    void timer_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("sentEnd"); // empty: refused

        const QString t = QStringLiteral("Nachtkonzert");
        // The clock stands at 10 March 2026, 12:00.
        QTest::newRow("same day") << t << "42"
                                  << "20260310130000"
                                  << "20260310140000"
                                  << "20260310140000";
        // An end of 01:00 on the start's own date lies before 23:00, so a day is added to it: 10
        // March becomes 11 March.
        QTest::newRow("end written before start: next day") << t << "42"
                                                            << "20260310230000"
                                                            << "20260310010000"
                                                            << "20260311010000";
        // This end is already after the start and must not be moved a second day on.
        QTest::newRow("end written on the next day") << t << "42"
                                                     << "20260310230000"
                                                     << "20260311010000"
                                                     << "20260311010000";
        // A start in the past is accepted as long as the end is still to come.
        QTest::newRow("running now") << t << "42"
                                     << "20260310110000"
                                     << "20260310130000"
                                     << "20260310130000";
        // Exactly 24 hours is the longest recording accepted; the next row is one second longer.
        QTest::newRow("exactly a day") << t << "42"
                                       << "20260310130000"
                                       << "20260311130000"
                                       << "20260311130000";
        QTest::newRow("a second over a day") << t << "42"
                                             << "20260310130000"
                                             << "20260311130001"
                                             << "";
        // Only an end before the start moves to the next day. An equal one is refused, not turned
        // into a 24-hour recording.
        QTest::newRow("end equals start") << t << "42"
                                          << "20260310130000"
                                          << "20260310130000"
                                          << "";
        // The end is after its start, so no day is added, and at 12:00 it has already passed.
        QTest::newRow("ended before now") << t << "42"
                                          << "20260310080000"
                                          << "20260310100000"
                                          << "";
        // The end must be later than now; being equal is not enough.
        QTest::newRow("ends now") << t << "42"
                                  << "20260310080000"
                                  << "20260310120000"
                                  << "";
        // Times need exactly 14 digits. This row drops one from the start, and the next adds one
        // to the end.
        QTest::newRow("13 digits") << t << "42"
                                   << "2026031013000"
                                   << "20260310140000"
                                   << "";
        QTest::newRow("15 digits") << t << "42"
                                   << "20260310130000"
                                   << "202603101400000"
                                   << "";
        // The length is right at 14 characters, so here the letter alone causes the refusal.
        QTest::newRow("letters") << t << "42"
                                 << "2026031013000a"
                                 << "20260310140000"
                                 << "";
        QTest::newRow("month 13") << t << "42"
                                  << "20261310130000"
                                  << "20261310140000"
                                  << "";
        // The year is 2027 so that the date would lie ahead of the clock; it is refused because
        // the day does not exist, not because it is over.
        QTest::newRow("30 February") << t << "42"
                                     << "20270230130000"
                                     << "20270230140000"
                                     << "";
        // Read as midnight of 11 March, this start would make the end move to 23:00 that day and
        // the command pass. The refusal shows that hour 24 is not rolled over.
        QTest::newRow("hour 24") << t << "42"
                                 << "20260310240000"
                                 << "20260310230000"
                                 << "";
        // 200 characters is the longest title accepted; the next row has 201.
        QTest::newRow("title of 200") << QString(200, QLatin1Char('x')) << "42"
                                      << "20260310130000"
                                      << "20260310140000"
                                      << "20260310140000";
        QTest::newRow("title of 201") << QString(201, QLatin1Char('x')) << "42"
                                      << "20260310130000"
                                      << "20260310140000"
                                      << "";
        // A title may be empty. Its part still counts, so the station stays in place behind it.
        QTest::newRow("empty title") << ""
                                     << "42"
                                     << "20260310130000"
                                     << "20260310140000"
                                     << "20260310140000";
        QTest::newRow("station no integer") << t << "4 2"
                                            << "20260310130000"
                                            << "20260310140000"
                                            << "";
        // Slashes are not stripped from a timer's station, unlike the id in the "link with
        // slashes" row.
        QTest::newRow("station with slash") << t << "/42/"
                                            << "20260310130000"
                                            << "20260310140000"
                                            << "";
    }

    void timer()
    {
        QFETCH(QString, title);
        QFETCH(QString, station);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, sentEnd);
        // Mixes encoded and plain bars on purpose, so that the command compared at the end shows
        // whether they were unified. "extra" is a seventh part, which must be tolerated and kept.
        const QString text = QStringLiteral("dazivid%7Ctimer%7C") + title + QLatin1Char('|') + station
                             + QLatin1Char('|') + start + QLatin1Char('|') + end + QStringLiteral("|extra");
        const ExternCall call = ExternCall::parse(text, m_now);
        // A refused command ends the test here, as there are no fields to compare.
        if (sentEnd.isEmpty()) {
            QCOMPARE(call.kind, Kind::None);
            QVERIFY(!call.refusal.isEmpty());
            return;
        }
        QCOMPARE(call.kind, Kind::Timer);
        QCOMPARE(call.title, title);
        QCOMPARE(call.stationId, station);
        QCOMPARE(call.start, start);
        // The corrected end appears in this field alone. For the row ending at 01:00 it is
        // 20260311010000, while the command below still says 20260310010000.
        QCOMPARE(call.end, sentEnd);
        // The whole command goes along with "|" separators and its end as written.
        QCOMPARE(call.command, QStringLiteral("dazivid|timer|") + title + QLatin1Char('|') + station + QLatin1Char('|')
                                   + start + QLatin1Char('|') + end + QStringLiteral("|extra"));
    }

    void timerPartCount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // The end time is missing; six parts are the minimum for a timer.
        QTest::newRow("five parts") << "dazivid|timer|T|42|20260310130000" << false;
        QTest::newRow("six parts") << "dazivid|timer|T|42|20260310130000|20260310140000" << true;
        // The closing bar creates an empty seventh part, which does no harm.
        QTest::newRow("seven parts") << "dazivid|timer|T|42|20260310130000|20260310140000|" << true;
    }

    void timerPartCount()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        // Station and times are valid at m_now in each row, so the number of parts alone decides.
        QCOMPARE(ExternCall::parse(text, m_now).kind == Kind::Timer, accepted);
    }
};

// The .moc include must follow the class, as the Q_OBJECT class is defined in this .cpp file.
HALVANA_TEST_MAIN_CORE(tst_externCall)
#include "tst_externCall.moc"
