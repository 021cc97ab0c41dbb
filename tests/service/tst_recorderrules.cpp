// Weekly and monthly rules as the recorder expands them: the next-date rule and the expansion
// to two future recordings, with the rule's columns, logo and link copied to each new row.
#include "base/Clock.h"
#include "base/PlayerMainBase.h"
#include "service/helper.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QSqlQuery>

#include <ctime>

namespace {
// Two-digit fields after a four-digit year make the text fixed in width, so sorting it as text
// also sorts it by time. Both linkedSpans and the sorted list in expansion depend on that.
const QString kFormat = QStringLiteral("yyyyMMddhhmmss");

// Parses the digits as local time, so the result depends on the zone set in initTestCase. An empty
// string gives an invalid QDateTime.
QDateTime at(const QString& digits)
{
    return digits.isEmpty() ? QDateTime() : QDateTime::fromString(digits, kFormat);
}

// An invalid date becomes the word "invalid", so a table row can expect "no date found" in the
// same string column as a real date.
QString text(const QDateTime& t)
{
    return t.isValid() ? t.toString(kFormat) : QStringLiteral("invalid");
}

// Binds the values by position to the question marks in the statement, on the default database
// connection. A statement that fails to prepare and one that fails to run both give false.
bool exec(const QString& sql, const QVariantList& values = {})
{
    QSqlQuery q;
    if (!q.prepare(sql))
        return false;
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec();
}

// Gives the first column of the first row. A failed query and an empty result look alike to the
// caller: both give an invalid QVariant, which toInt() turns into 0.
QVariant scalar(const QString& sql, const QVariantList& values = {})
{
    QSqlQuery q;
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec() && q.next() ? q.value(0) : QVariant();
}

// Stores a rule with fixed programme columns and returns its id, or 0 when the insert fails. The
// literals here (channel, title, preTime 2, postTime 3, picture, genre ids) are the values
// expansion later looks for in each new recording, so change both together.
qint64 addRule(const QString& start, const QString& end, int type, const QString& days, const QString& details,
               int active = 1)
{
    QSqlQuery q;
    q.prepare(QStringLiteral(
        "insert into regularLocalRecordings (recording_id,status,channelId,channelName,startTime,endTime,preTime,"
        "postTime,title,description,format,groupId,broadcast_id,bild,bild_quelle,bild_fotograf,genreText,genreIds,"
        "regular_days,regular_details,regular_type,active) values ('',0,'4701','Wellenkamm Hamburg',?,?,2,3,"
        "'Jazz im Glashaus','Mit Gaesten','MP3','',"
        "'',  'bild.png','Quelle','Fotograf','Jazz','[5]',?,?,?,?)"));
    // The order follows the placeholders, not the parameters: days and details are bound before
    // type.
    for (const QVariant& v : QVariantList{start, end, days, details, type, active})
        q.addBindValue(v);
    if (!q.exec())
        return 0;
    const qint64 id = q.lastInsertId().toLongLong();
    // The group is the negated rule id, so rule 7 gets "-7". It needs a second statement because
    // the id is not known until the row has been inserted.
    exec(QStringLiteral("update regularLocalRecordings set groupId = ? where id = ?"), {QString::number(-id), id});
    return id;
}

// A recording of the rule made earlier ("start-end").
void addLinked(qint64 rule, const QString& span)
{
    // The digits contain no dash, so a span splits into exactly a start and an end.
    const QStringList parts = span.split(QLatin1Char('-'));
    QSqlQuery q;
    q.prepare(QStringLiteral("insert into localRecordings (recording_id,status,channelId,startTime,endTime,groupId) "
                             "values ('',0,'4701',?,?,?)"));
    q.addBindValue(parts.value(0));
    q.addBindValue(parts.value(1));
    // The same negated id that addRule writes into the rule's own groupId.
    q.addBindValue(QString::number(-rule));
    q.exec();
    // The link row ties the recording to its rule. Without it linkedSpans, which joins through
    // this table, would not list the recording.
    exec(QStringLiteral("insert into localRecording_regularLocalRecordings (localRecordingId,regularLocalRecordingId) "
                        "values (?,?)"),
         {q.lastInsertId(), rule});
}

// The rule's linked recordings as "start-end", oldest first.
QStringList linkedSpans(qint64 rule)
{
    QStringList list;
    QSqlQuery q;
    q.prepare(QStringLiteral("select startTime,endTime from localRecordings join localRecording_regularLocalRecordings "
                             "on localRecordingId = id where regularLocalRecordingId = ? order by startTime"));
    q.addBindValue(rule);
    q.exec();
    while (q.next())
        list << q.value(0).toString() + QLatin1Char('-') + q.value(1).toString();
    return list;
}
}

// The nextDate test checks the date rule by itself, with no rows stored. The two expansion tests
// store a rule, run PlayerMainBase::computeManuelPeriodicalRecordings and read back the
// recordings, links and logos. Each test sets the clock itself before calling the code it checks.
class tst_recorderrules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Local times are compared as text: one fixed zone, no DST day in the tables.
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library take up the new TZ value before any date is converted.
        tzset();
        TestDatabase::fresh();
    }
    // Qt Test calls this after each data row, not just after each test function, so a time frozen
    // for one row is not left standing for the next.
    void cleanup() { Clock::setNow(QDateTime()); }
    void cleanupTestCase() { Database::destroyInstance(); }

    // "now" is the frozen clock, "from" carries the time of day the result must have, and a valid
    // result lies later than "after". "weeks" is a bit mask for monthly rules: 1, 2, 4, 8 and 16
    // stand for the first to fifth such weekday of the month.
    void nextDate_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<int>>("days");
        QTest::addColumn<int>("weeks");
        QTest::addColumn<QString>("expected");

        // Weekdays count from Monday as 0, so 3 is Thursday and 5 is Saturday. QDate::dayOfWeek()
        // counts from 1 instead.
        const QList<int> monThu{0, 3};
        const QList<int> sat{5};
        // Weekly, Monday and Thursday at 20:00; 15 January 2024 is a Monday.
        QTest::newRow("weekly today, still ahead") << "20240115190000"
                                                   << "20240115200000"
                                                   << "20240115190000" << 0 << monThu << 0 << "20240115200000";
        // At 21:00 Monday's 20:00 is over, so the next of the two days is Thursday the 18th.
        QTest::newRow("weekly today, passed") << "20240115210000"
                                              << "20240116200000"
                                              << "20240115210000" << 0 << monThu << 0 << "20240118200000";
        // By the clock Monday 20:00 is still ahead, but "after" is that very time, so it must not
        // be returned a second time.
        QTest::newRow("weekly after today's date") << "20240115190000"
                                                   << "20240116200000"
                                                   << "20240115200000" << 0 << monThu << 0 << "20240118200000";
        QTest::newRow("weekly after Thursday") << "20240115190000"
                                               << "20240119200000"
                                               << "20240118200000" << 0 << monThu << 0 << "20240122200000";
        // With Monday as the sole day and today's time over, the search has to reach a full week
        // on: 15 + 7 = 22.
        QTest::newRow("weekly one day, a week on") << "20240115210000"
                                                   << "20240116200000"
                                                   << "20240115210000" << 0 << QList<int>{0} << 0 << "20240122200000";
        QTest::newRow("weekly no days") << "20240115190000"
                                        << "20240115200000"
                                        << "20240115190000" << 0 << QList<int>{} << 0 << "invalid";
        // Monthly, Saturdays at 10:00 from Friday 6 September 2024 (Saturdays 7, 14, 21, 28).
        QTest::newRow("monthly week 1") << "20240906120000"
                                        << "20240907100000"
                                        << "20240906120000" << 1 << sat << 1 << "20240907100000";
        QTest::newRow("monthly week 2") << "20240906120000"
                                        << "20240907100000"
                                        << "20240906120000" << 1 << sat << 2 << "20240914100000";
        QTest::newRow("monthly week 3") << "20240906120000"
                                        << "20240907100000"
                                        << "20240906120000" << 1 << sat << 4 << "20240921100000";
        QTest::newRow("monthly week 4") << "20240906120000"
                                        << "20240907100000"
                                        << "20240906120000" << 1 << sat << 8 << "20240928100000";
        // September and October 2024 have no fifth Saturday.
        QTest::newRow("monthly week 5, two months without") << "20240906120000"
                                                            << "20240907100000"
                                                            << "20240906120000" << 1 << sat << 16 << "20241130100000";
        // Mask 5 is 1 + 4, the first and third Saturday. The 7th is already used up as "after",
        // which leaves the 21st.
        QTest::newRow("monthly weeks 1 and 3 after the 7th") << "20240906120000"
                                                             << "20240908100000"
                                                             << "20240907100000" << 1 << sat << 5 << "20240921100000";
        // Differs from the weekly rule: 10:00 today is still two hours ahead and the 7th is a
        // first Saturday, yet a monthly rule does not return today. The next first Saturday is 5
        // October.
        QTest::newRow("monthly skips today") << "20240907080000"
                                             << "20240907100000"
                                             << "20240907080000" << 1 << sat << 1 << "20241005100000";
        // The next fifth Saturday after 18 December is 29 March: 101 days on.
        QTest::newRow("monthly week 5, beyond 100 days") << "20241218120000"
                                                         << "20241219100000"
                                                         << "20241218120000" << 1 << sat << 16 << "invalid";
        // One day later than the row above, the same 29 March is exactly 100 days on and is found,
        // so the limit includes day 100.
        QTest::newRow("monthly week 5, day 100") << "20241219120000"
                                                 << "20241220100000"
                                                 << "20241219120000" << 1 << sat << 16 << "20250329100000";
        QTest::newRow("monthly no week") << "20240906120000"
                                         << "20240907100000"
                                         << "20240906120000" << 1 << sat << 0 << "invalid";
        // The same dates, day and week as "monthly week 1"; the type alone makes the result
        // invalid.
        QTest::newRow("broadcast type") << "20240906120000"
                                        << "20240907100000"
                                        << "20240906120000" << 2 << sat << 1 << "invalid";
    }
    void nextDate()
    {
        QFETCH(QString, now);
        QFETCH(QString, from);
        QFETCH(QString, after);
        QFETCH(int, type);
        QFETCH(QList<int>, days);
        QFETCH(int, weeks);
        QFETCH(QString, expected);
        // Today is not an argument of GetNextDatumSendung, so the clock has to be frozen before
        // the call.
        Clock::freezeAt(at(now));
        QCOMPARE(text(helper::GetNextDatumSendung(at(from), at(after), regularType(type), days, weeks)), expected);
    }

    // "span" is the rule's own start and end, and "details" is the week mask as text. "existing"
    // holds recordings linked before the run, and "added" what the run must create to bring the
    // rule up to two that have not ended.
    void expansion_data()
    {
        QTest::addColumn<QString>("span");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("details");
        QTest::addColumn<int>("active");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("added");

        const QString weekly = QStringLiteral("20240101200000-20240101210000");
        const QString monthly = QStringLiteral("20240803100000-20240803110000");
        QTest::newRow("weekly, Monday before the start")
            << weekly << 0 << "0,3"
            << "0" << 1 << "20240115190000" << QStringList{}
            << QStringList{"20240115200000-20240115210000", "20240118200000-20240118210000"};
        QTest::newRow("weekly, Monday after the start")
            << weekly << 0 << "0,3"
            << "0" << 1 << "20240115210000" << QStringList{}
            << QStringList{"20240118200000-20240118210000", "20240122200000-20240122210000"};
        // The new recording is Monday the 22nd, although Monday the 15th at 20:00 is still free:
        // the search goes on from the recording already planned and does not fill the gap before
        // it.
        QTest::newRow("weekly, one planned")
            << weekly << 0 << "0,3"
            << "0" << 1 << "20240115190000" << QStringList{"20240118200000-20240118210000"}
            << QStringList{"20240122200000-20240122210000"};
        // At 20:30 the recording from 20:00 to 21:00 has not ended, so it counts as one of the two
        // and a single one is added.
        QTest::newRow("weekly, one running")
            << weekly << 0 << "0,3"
            << "0" << 1 << "20240115203000" << QStringList{"20240115200000-20240115210000"}
            << QStringList{"20240118200000-20240118210000"};
        QTest::newRow("weekly, two planned")
            << weekly << 0 << "0,3"
            << "0" << 1 << "20240115190000"
            << QStringList{"20240118200000-20240118210000", "20240122200000-20240122210000"} << QStringList{};
        QTest::newRow("weekly, past ones do not count")
            << weekly << 0 << "0,3"
            << "0" << 1 << "20240115190000" << QStringList{"20240111200000-20240111210000"}
            << QStringList{"20240115200000-20240115210000", "20240118200000-20240118210000"};
        // The end falls on the day after the start, and each new recording must keep that:
        // Saturday 23:30 to Sunday 01:30.
        QTest::newRow("weekly over midnight")
            << "20240106233000-20240107013000" << 0 << "5"
            << "0" << 1 << "20240115120000" << QStringList{}
            << QStringList{"20240120233000-20240121013000", "20240127233000-20240128013000"};
        // Empty parts must be dropped, not read as numbers. An empty string converts to 0, which
        // would be Monday, and the 15th would then turn up in the result.
        QTest::newRow("weekly, empty parts in the days")
            << weekly << 0 << ",3,,"
            << "0" << 1 << "20240115190000" << QStringList{}
            << QStringList{"20240118200000-20240118210000", "20240125200000-20240125210000"};
        QTest::newRow("monthly weeks 1 and 3")
            << monthly << 1 << "5"
            << "5" << 1 << "20240906120000" << QStringList{}
            << QStringList{"20240907100000-20240907110000", "20240921100000-20240921110000"};
        QTest::newRow("monthly, today skipped")
            << monthly << 1 << "5"
            << "5" << 1 << "20240907080000" << QStringList{}
            << QStringList{"20240921100000-20240921110000", "20241005100000-20241005110000"};
        QTest::newRow("monthly week 1") << monthly << 1 << "5"
                                        << "1" << 1 << "20240907080000" << QStringList{}
                                        << QStringList{"20241005100000-20241005110000",
                                                       "20241102100000-20241102110000"};
        // After 30 November the next fifth Saturday is 29 March, 119 days on, so the rule gets one
        // recording instead of two.
        QTest::newRow("monthly week 5, second beyond the window")
            << monthly << 1 << "5"
            << "16" << 1 << "20241101120000" << QStringList{} << QStringList{"20241130100000-20241130110000"};
        QTest::newRow("monthly week 5, none within the window")
            << monthly << 1 << "5"
            << "16" << 1 << "20241218120000" << QStringList{} << QStringList{};
        // The 100 days count anew from each date found. 31 May is 163 days after the clock's date
        // but 63 days after 29 March, so it is still reached.
        QTest::newRow("monthly week 5, into the spring")
            << monthly << 1 << "5"
            << "16" << 1 << "20241219120000" << QStringList{}
            << QStringList{"20250329100000-20250329110000", "20250531100000-20250531110000"};
        QTest::newRow("weekly without days") << weekly << 0 << ""
                                             << "0" << 1 << "20240115190000" << QStringList{} << QStringList{};
        QTest::newRow("monthly without weeks") << monthly << 1 << "5"
                                               << "0" << 1 << "20240906120000" << QStringList{} << QStringList{};
        QTest::newRow("inactive") << weekly << 0 << "0,3"
                                  << "0" << 0 << "20240115190000" << QStringList{} << QStringList{};
        QTest::newRow("broadcast rule left alone") << weekly << 2 << "0,3"
                                                   << "0" << 1 << "20240115190000" << QStringList{} << QStringList{};
    }
    void expansion()
    {
        QFETCH(QString, span);
        QFETCH(int, type);
        QFETCH(QString, days);
        QFETCH(QString, details);
        QFETCH(int, active);
        QFETCH(QString, now);
        QFETCH(QStringList, existing);
        QFETCH(QStringList, added);

        // Each data row needs an empty database, because the total count below covers the whole
        // table and cleanup() resets just the clock.
        TestDatabase::fresh();
        Clock::freezeAt(at(now));
        const QStringList times = span.split(QLatin1Char('-'));
        const qint64 rule = addRule(times.at(0), times.at(1), type, days, details, active);
        QVERIFY(rule > 0);
        const QByteArray logo = QByteArray::fromHex("89504e470d0a1a0a");
        // A rule's logo shares the table with the recordings' logos and is kept under the negated
        // rule id, so it cannot collide with a recording's positive id.
        QVERIFY(exec(QStringLiteral("insert into localRecordingLogos (localRecordingId,logo) values (?,?)"),
                     {-rule, logo}));
        for (const QString& e : existing)
            addLinked(rule, e);

        PlayerMainBase::computeManuelPeriodicalRecordings();
        // Sorting as text gives the order linkedSpans returns, since each span begins with its
        // fixed-width start.
        QStringList expected = existing + added;
        expected.sort();
        QCOMPARE(linkedSpans(rule), expected);
        // Counts the whole table, so a recording created without a link to the rule would be
        // noticed too.
        QCOMPARE(scalar(QStringLiteral("select count(*) from localRecordings")).toInt(), expected.size());

        // Every new row: planned, the rule's programme columns, its group, a copy of its logo.
        QSqlQuery q;
        // Prepared once and run for each added span: after exec() the next addBindValue starts
        // again at the first placeholder. The start time is enough to find the row, as no two
        // spans in a data row share one.
        q.prepare(QStringLiteral(
            "select id,status,channelId,channelName,title,description,format,groupId,preTime,postTime,bild,genreIds,"
            "recording_id,currentPart,numberOfParts from localRecordings where startTime = ?"));
        for (const QString& a : added) {
            q.addBindValue(a.section(QLatin1Char('-'), 0, 0));
            QVERIFY(q.exec() && q.next());
            const qint64 id = q.value(0).toLongLong();
            QCOMPARE(q.value(1).toInt(), 0);
            QCOMPARE(q.value(2).toString(), QStringLiteral("4701"));
            QCOMPARE(q.value(3).toString(), QStringLiteral("Wellenkamm Hamburg"));
            QCOMPARE(q.value(4).toString(), QStringLiteral("Jazz im Glashaus"));
            QCOMPARE(q.value(5).toString(), QStringLiteral("Mit Gaesten"));
            QCOMPARE(q.value(6).toString(), QStringLiteral("MP3"));
            QCOMPARE(q.value(7).toLongLong(), -rule);
            QCOMPARE(q.value(8).toInt(), 2);
            QCOMPARE(q.value(9).toInt(), 3);
            QCOMPARE(q.value(10).toString(), QStringLiteral("bild.png"));
            QCOMPARE(q.value(11).toString(), QStringLiteral("[5]"));
            // A null column and an empty one both pass these three checks, because QString treats
            // null and empty text as equal.
            QCOMPARE(q.value(12).toString(), QString());
            QCOMPARE(q.value(13).toString(), QString());
            QCOMPARE(q.value(14).toString(), QString());
            // The copy is looked up under the new recording's own id, and the bytes must match the
            // rule's logo exactly.
            QCOMPARE(scalar(QStringLiteral("select logo from localRecordingLogos where localRecordingId = ?"), {id})
                         .toByteArray(),
                     logo);
        }

        // A second run finds what the first one made and adds nothing.
        PlayerMainBase::computeManuelPeriodicalRecordings();
        // The clock has not moved since the first run, so the result must be the same, also in the
        // rows where fewer than two recordings could be made.
        QCOMPARE(linkedSpans(rule), expected);
    }

    // Without a rule logo the new recordings get no logo row.
    void expansionWithoutLogo()
    {
        TestDatabase::fresh();
        Clock::freezeAt(at("20240115190000"));
        const qint64 rule = addRule("20240101200000", "20240101210000", 0, "0,3", "0");
        PlayerMainBase::computeManuelPeriodicalRecordings();
        // Shows that the run did create recordings. Without this check, the missing logo rows
        // below would prove nothing.
        QCOMPARE(linkedSpans(rule).size(), 2);
        QCOMPARE(scalar(QStringLiteral("select count(*) from localRecordingLogos")).toInt(), 0);
    }
};

HALVANA_TEST_MAIN_CORE(tst_recorderrules)
#include "tst_recorderrules.moc"
