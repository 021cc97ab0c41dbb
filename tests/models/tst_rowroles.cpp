/*
 * Checks what the row models for stations, extern URLs, broadcasts, recordings and podcasts answer
 * from data(), one role number at a time. A slot ending in _data fills the columns row, role and
 * expected; the slot of the same name then runs checkRole, which builds a fresh one-row model from
 * the JSON for each line. The remaining tests call setData, or write to SQL tables through exec
 * and insertId and read the same index again. These helpers use the default database connection,
 * so a row one test leaves in a table is there for the tests after it.
 */
#include "ModelTestUtil.h"
#include "RowFixtures.h"

#include "base/PortalUrl.h"
#include "data/broadcastsDataModel.h"
#include "data/cloudrecordingsDataModel.h"
#include "data/externUrlDataModel.h"
#include "data/localrecordingsDataModel.h"
#include "data/podcastDataModel.h"
#include "data/stationsDataModel.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSqlQuery>

using R = kalvoroDataModel;

namespace {
// Text that doesn't parse gives a null document and so an empty object. A broken fixture therefore
// shows up as failing role values, not as a parse error.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

// The result is in the local time zone, as no time spec is passed. With only a date it means
// midnight, which the episode rows rely on.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Runs one statement with named placeholders; the keys of binds include the colon, as in ":id".
// False means the SQL failed to prepare or to run. An update or delete that matches no row still
// returns true, so the caller has to read a role to see the effect.
bool exec(const QString& sql, const QVariantMap& binds = {})
{
    QSqlQuery q;
    if (!q.prepare(sql))
        return false;
    // Binding comes after prepare, because the placeholders belong to the prepared statement.
    for (auto it = binds.begin(); it != binds.end(); ++it)
        q.bindValue(it.key(), it.value());
    return q.exec();
}

// Like exec, but hands back the key of the new row, which tests need to tie a JSON row or a link
// row to it. A statement that doesn't prepare also fails in exec() and so ends as -1.
qint64 insertId(const QString& sql, const QVariantMap& binds = {})
{
    QSqlQuery q;
    q.prepare(sql);
    for (auto it = binds.begin(); it != binds.end(); ++it)
        q.bindValue(it.key(), it.value());
    if (!q.exec())
        return -1;
    // Read from the query that did the insert, before it goes out of scope.
    return q.lastInsertId().toLongLong();
}

}

// Qt Test runs the slots in the order they are declared, and the order matters here: the role
// tables that expect no database row for a recording, podcast or episode come before the tests
// that insert such rows.
class tst_rowroles : public QObject
{
    Q_OBJECT

    template <class Family>
    void checkRole()
    {
        // The types named here must be those declared in columns(), as QFETCH stops the test on a
        // mismatch.
        QFETCH(QJsonObject, row);
        QFETCH(int, role);
        // An expected QVariant() means that the model must give no value for this role, which
        // differs from an empty text, a 0 or a null date.
        QFETCH(QVariant, expected);
        // The model is built anew for each data row, so no case sees what another one did to it.
        Filled<Family> model({row});
        ModelTester tester(&model);
        COMPARE_VALUE(model.index(0, 0).data(role), expected);
        // Past the last row, and in another column, every role is invalid.
        QVERIFY(!model.data(model.index(1, 0), role).isValid());
    }

    // Shared by the _data slots that feed checkRole. It has to run before the first newRow(),
    // since Qt Test needs the columns to exist before it takes a row.
    static void columns()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");
    }

private slots:
    // The address is put into the environment before the reset, so that nothing kept from earlier
    // stands in its way. The cloud recording rows for role 262 expect exactly this address in
    // front of the image path.
    void initTestCase()
    {
        TestDatabase::fresh();
        qputenv("HALVANA_PORTAL_URL", "http://127.0.0.1:5555");
        PortalUrl::reset();
    }

    // Three kinds of row are used: a full one, one with only id and name to show the defaults, and
    // one with a negative id and a url of its own. The label of each case starts with the role
    // number.
    void station_data()
    {
        columns();
        const QJsonObject s = json(kStation);
        const QJsonObject small{{"id", 1234}, {"name", "Radio B"}};
        const QJsonObject own{{"id", -3}, {"name", "Mine"}, {"url", "http://own/s.mp3"}};
        QTest::newRow("0 name") << s << 0 << QVariant("Radio A");
        // JSON numbers are doubles, and the default number formatting of QString would turn
        // 1234567 into 1.23457e+06. The id must come out with its digits in full.
        QTest::newRow("256 seven digits") << s << 256 << QVariant("1234567");
        QTest::newRow("256 small") << small << 256 << QVariant("1234");
        QTest::newRow("256 own") << own << 256 << QVariant("-3");
        QTest::newRow("258") << s << 258 << QVariant("Radio A");
        QTest::newRow("259") << s << 259 << QVariant("https://a.example/");
        QTest::newRow("260") << s << 260 << QVariant("Pop");
        QTest::newRow("262") << s << 262 << QVariant("/images/a.png");
        QTest::newRow("265") << s << 265 << QVariant("Deutsch");
        QTest::newRow("266") << s << 266 << QVariant("Deutschland");
        QTest::newRow("267") << s << 267 << QVariant(7);
        // An absent number reads as 0 and not as an invalid value; 269 does the same with 0.0.
        QTest::newRow("267 missing") << small << 267 << QVariant(0);
        QTest::newRow("268") << s << 268 << QVariant(30);
        QTest::newRow("269") << s << 269 << QVariant(1.0);
        QTest::newRow("269 missing") << small << 269 << QVariant(0.0);
        QTest::newRow("270") << s << 270 << QVariant("Desc");
        QTest::newRow("271") << s << 271 << QVariant("Privat");
        // Role 272 has three outcomes: the orig_streams object, an empty object if the row has
        // none, and plain text for the own station. Callers must be ready for both an object and a
        // string.
        QTest::newRow("272 streams") << s << 272 << QVariant(s.value("orig_streams").toObject());
        QTest::newRow("272 missing") << small << 272 << QVariant(QJsonObject());
        QTest::newRow("272 own url") << own << 272 << QVariant("http://own/s.mp3");
        // An empty row is enough, because 290 depends on the model class and not on the data:
        // station 0, local recording 1, cloud recording 2, broadcast 3, podcast 4, extern URL 7.
        QTest::newRow("290") << QJsonObject() << 290 << QVariant(0);
        // These roles carry a value in other families, so here they must stay invalid and not fall
        // through to some default.
        QTest::newRow("257 invalid") << s << 257 << QVariant();
        QTest::newRow("261 invalid") << s << 261 << QVariant();
        QTest::newRow("tooltip invalid") << s << 3 << QVariant();
        QTest::newRow("273 invalid") << s << 273 << QVariant();
    }
    void station() { checkRole<stationsDataModel>(); }

    // Only 269 is writable among the roles tried here. The write goes into the row's JSON under
    // "favorite", and reading it back gives the double 1.0.
    void stationSetData()
    {
        Filled<stationsDataModel> model({QJsonObject{{"id", 1}, {"name", "A"}}});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(model.setData(model.index(0, 0), 1, 269));
        COMPARE_VALUE(model.index(0, 0).data(269), QVariant(1.0));
        QVERIFY(!model.setData(model.index(0, 0), "x", 270));
        // Comparing the whole object also proves that the refused write to 270 left no trace.
        QCOMPARE(*model.rows.at(0), (QJsonObject{{"id", 1}, {"name", "A"}, {"favorite", 1}}));
        // Row 5 doesn't exist, so the index is invalid and the write must be refused.
        QVERIFY(!model.setData(model.index(5, 0), 1, 269));
        // Unlike the broadcasts model, this one changes the row without emitting dataChanged. Code
        // that sets the favourite can't count on a view repainting by that signal.
        QCOMPARE(changed.count(), 0);
    }

    // The url of the row comes out under 259. Role 272, which gives the url of an own station, is
    // invalid here, as is the id role 256.
    void externUrl_data()
    {
        columns();
        const QJsonObject e{{"name", "My stream"}, {"url", "https://x/live.mp3"}};
        QTest::newRow("0") << e << 0 << QVariant("My stream");
        QTest::newRow("258") << e << 258 << QVariant("My stream");
        QTest::newRow("259") << e << 259 << QVariant("https://x/live.mp3");
        QTest::newRow("256 invalid") << e << 256 << QVariant();
        QTest::newRow("272 invalid") << e << 272 << QVariant();
        QTest::newRow("290") << e << 290 << QVariant(7);
    }
    void externUrl() { checkRole<externUrlDataModel>(); }

    // The special rows cover the forms a genre can take, the two sources of the start time, and
    // the id.
    void broadcast_data()
    {
        columns();
        const QJsonObject b = json(kBroadcast);
        QJsonObject keyed = b;
        // This id already has the three hashes, so it must come back unchanged; widening the
        // separator a second time would break the key.
        keyed["id"] = "77###20240102083000";
        // A list with one genre holds an object where a longer list holds an array. The genre text
        // is empty here, so the name has to come from the list.
        QJsonObject oneGenre{{"genre", ""},
                             {"genreList", QJsonObject{{"genre", QJsonObject{{"id", 4}, {"name", "Jazz"}}}}}};
        QJsonObject twoGenres{
            {"genreList", QJsonObject{{"genre", QJsonArray{QJsonObject{{"id", 4}, {"name", "Jazz"}},
                                                           QJsonObject{{"id", 9}, {"name", "Pop"}}}}}}};
        // The time is a number here, with the digits of yyyyMMddHHmmss: 20240102083000 is 2
        // January 2024, 08:30:00. Fourteen digits fit a double exactly, but must not pass through
        // a shortened number format.
        QJsonObject byDatetime{{"datetime", 20240102083000.0}};
        QJsonObject textGenre{{"genre", "Rock"}, {"genreList", twoGenres.value("genreList")}};
        QTest::newRow("0") << b << 0 << QVariant("Jazz Night");
        QTest::newRow("256 single hash widened") << b << 256 << QVariant("77###20240102083000");
        QTest::newRow("256 key kept") << keyed << 256 << QVariant("77###20240102083000");
        QTest::newRow("258") << b << 258 << QVariant("Jazz Night");
        QTest::newRow("260 one genre object") << oneGenre << 260 << QVariant("Jazz");
        QTest::newRow("261 one genre object") << oneGenre << 261 << QVariant("[4]");
        // Names are joined with " | ", while the ids are each put in brackets and joined with a
        // comma: 4 and 9 become "[4],[9]".
        QTest::newRow("260 two genres") << twoGenres << 260 << QVariant("Jazz | Pop");
        QTest::newRow("261 two genres") << twoGenres << 261 << QVariant("[4],[9]");
        // A genre text that isn't empty goes before the names in the list.
        QTest::newRow("260 genre text wins") << textGenre << 260 << QVariant("Rock");
        // The two genre roles have different defaults: without a list the text is empty, but the
        // id role still gives one entry, "[0]".
        QTest::newRow("260 no list") << b << 260 << QVariant("");
        QTest::newRow("261 no list") << b << 261 << QVariant("[0]");
        QTest::newRow("262") << b << 262 << QVariant("/l.png");
        QTest::newRow("267") << b << 267 << QVariant(3);
        QTest::newRow("268") << b << 268 << QVariant(12);
        QTest::newRow("270") << b << 270 << QVariant("D");
        QTest::newRow("273 startTime") << b << 273 << QVariant(local(2024, 1, 2, 8, 30));
        QTest::newRow("273 datetime") << byDatetime << 273 << QVariant(local(2024, 1, 2, 8, 30));
        // The expected value is a variant that holds a null QDateTime, so the role is answered
        // even though the row has no time.
        QTest::newRow("273 neither") << QJsonObject{{"name", "x"}} << 273 << QVariant(QDateTime());
        QTest::newRow("274 invalid") << b << 274 << QVariant();
        QTest::newRow("275 status") << b << 275 << QVariant(2);
        // -99 stands for a broadcast without a recording. It can't be 0, since 0 is a status a
        // recording may have, as broadcastSetData shows.
        QTest::newRow("275 no recording") << twoGenres << 275 << QVariant(-99);
        QTest::newRow("277") << b << 277 << QVariant("Radio A");
        QTest::newRow("278") << b << 278 << QVariant(3600);
        QTest::newRow("279") << b << 279 << QVariant("1234567");
        QTest::newRow("288") << b << 288 << QVariant("1");
        QTest::newRow("289") << b << 289 << QVariant("3");
        QTest::newRow("296") << b << 296 << QVariant("17");
        QTest::newRow("297") << b << 297 << QVariant("1234567");
        QTest::newRow("297 none") << twoGenres << 297 << QVariant("");
        QTest::newRow("290") << QJsonObject() << 290 << QVariant(3);
        QTest::newRow("259 invalid") << b << 259 << QVariant();
    }
    void broadcast() { checkRole<broadcastsDataModel>(); }

    // Follows a broadcast from no recording to one and back, by way of setData alone. The
    // recording's parts are set one role at a time: 297 first, then the status 275.
    void broadcastSetData()
    {
        Filled<broadcastsDataModel> model({QJsonObject{{"id", "1#2"}, {"name", "B"}}});
        // Stays attached during the writes, so that a signal which breaks the model contract fails
        // the test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        const QModelIndex i = model.index(0, 0);
        QCOMPARE(i.data(275).toInt(), -99);
        QVERIFY(model.setData(i, 812, 297));
        QVERIFY(model.setData(i, 0, 275));
        // The number 812 went in and text comes out, as it does for a row read from JSON.
        COMPARE_VALUE(i.data(297), QVariant("812"));
        COMPARE_VALUE(i.data(275), QVariant(0));
        // Seven digits again, to show that writing doesn't bring in the exponent form either.
        QVERIFY(model.setData(i, 1234567, 297));
        COMPARE_VALUE(i.data(297), QVariant("1234567"));
        QVERIFY(model.setData(i, "42", 296));
        COMPARE_VALUE(i.data(296), QVariant("42"));
        QVERIFY(model.setData(i, 5, 298)); // a valid value leaves the recording
        QCOMPARE(i.data(275).toInt(), 0);
        QVERIFY(model.setData(i, QVariant(), 298)); // an invalid one removes it
        QCOMPARE(i.data(275).toInt(), -99);
        COMPARE_VALUE(i.data(297), QVariant(""));
        QVERIFY(model.setData(i, "ignored", 270)); // told to the views although nothing changed
        // Seven writes returned true up to here: 297, 275, 297, 296, 298, 298 and 270. Each gives
        // one signal, even those that leave the row as it was. The refused write comes after this
        // count.
        QCOMPARE(changed.count(), 7);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), i);
        QVERIFY(!model.setData(model.index(3, 0), 1, 275));
    }

    // The two changed copies show what happens to the picture address without a path and to the
    // length without an end time.
    void cloudRecording_data()
    {
        columns();
        const QJsonObject c = json(kCloud);
        QJsonObject noBild = c;
        noBild["bild"] = "";
        QJsonObject noEnd = c;
        noEnd.remove("endTime");
        QTest::newRow("0") << c << 0 << QVariant("Morning");
        QTest::newRow("256") << c << 256 << QVariant("1234567");
        QTest::newRow("258") << c << 258 << QVariant("Morning");
        QTest::newRow("259") << c << 259 << QVariant("https://f/1.mp3");
        QTest::newRow("260") << c << 260 << QVariant("Jazz | Pop");
        QTest::newRow("261") << c << 261 << QVariant("[4],[9]");
        // The path of the picture is appended to the portal address. An empty path leaves the
        // address alone, so the role isn't empty for a recording without a picture.
        QTest::newRow("262 portal address") << c << 262 << QVariant("http://127.0.0.1:5555/img/m.jpg");
        QTest::newRow("262 empty bild") << noBild << 262 << QVariant("http://127.0.0.1:5555");
        QTest::newRow("270") << c << 270 << QVariant("D");
        QTest::newRow("273") << c << 273 << QVariant(local(2024, 1, 2, 8, 0));
        QTest::newRow("274") << c << 274 << QVariant(local(2024, 1, 2, 9, 30));
        QTest::newRow("275") << c << 275 << QVariant(2);
        QTest::newRow("277") << c << 277 << QVariant("Radio A");
        // The length is in seconds and comes from the two times: 08:00 to 09:30 is 90 minutes, 90
        // * 60 = 5400. Without an end it is 0, not a negative span or an invalid value.
        QTest::newRow("278 08:00 to 09:30") << c << 278 << QVariant(qint64(5400));
        QTest::newRow("278 no end") << noEnd << 278 << QVariant(qint64(0));
        QTest::newRow("279") << c << 279 << QVariant("1234567");
        QTest::newRow("280") << c << 280 << QVariant("5");
        QTest::newRow("281") << c << 281 << QVariant("10");
        QTest::newRow("283") << c << 283 << QVariant(12);
        // The local recordings answer this role from a database table, so the same number has
        // another source there.
        QTest::newRow("284 always 1") << c << 284 << QVariant(1);
        QTest::newRow("285") << c << 285 << QVariant("1234567");
        QTest::newRow("286") << c << 286 << QVariant("Q");
        QTest::newRow("287") << c << 287 << QVariant("F");
        QTest::newRow("288") << c << 288 << QVariant("1");
        QTest::newRow("289") << c << 289 << QVariant("2");
        QTest::newRow("290") << c << 290 << QVariant(2);
        QTest::newRow("293 local only") << c << 293 << QVariant();
        QTest::newRow("294 local only") << c << 294 << QVariant();
    }
    void cloudRecording() { checkRole<cloudrecordingsDataModel>(); }

    // The roles read from the JSON; no table row exists for these ids.
    void localRecording_data()
    {
        // The file list varies like the genre list: one object, an array, or no list at all.
        columns();
        const QJsonObject l = json(kLocal);
        QJsonObject threeFiles = l;
        threeFiles["fileList"] = QJsonObject{
            {"file", QJsonArray{QJsonObject{{"url", "a"}}, QJsonObject{{"url", "b"}}, QJsonObject{{"url", "c"}}}}};
        QJsonObject noFiles = l;
        noFiles.remove("fileList");
        QTest::newRow("0") << l << 0 << QVariant("Evening");
        QTest::newRow("256 as stored") << l << 256 << QVariant("5");
        QTest::newRow("258") << l << 258 << QVariant("Evening");
        // The role gives a QStringList in each case, so a reader needn't tell one file from
        // several. No files means an empty list and not an invalid value.
        QTest::newRow("259 one file object") << l << 259 << QVariant(QStringList{"/rec/a.mp3"});
        QTest::newRow("259 three files") << threeFiles << 259 << QVariant(QStringList{"a", "b", "c"});
        QTest::newRow("259 no files") << noFiles << 259 << QVariant(QStringList());
        QTest::newRow("260") << l << 260 << QVariant("Jazz");
        QTest::newRow("261") << l << 261 << QVariant("[4],[9]");
        QTest::newRow("262") << l << 262 << QVariant("https://b/x.png");
        QTest::newRow("273") << l << 273 << QVariant(local(2024, 1, 2, 8, 0));
        // End time and status come from the table and are invalid without a row there. The length
        // below is still 5400, since it's worked out from the times in the JSON.
        QTest::newRow("274 no table row") << l << 274 << QVariant();
        QTest::newRow("275 no table row") << l << 275 << QVariant();
        QTest::newRow("277") << l << 277 << QVariant("Radio A");
        QTest::newRow("278 from the JSON") << l << 278 << QVariant(qint64(5400));
        QTest::newRow("279") << l << 279 << QVariant("1234567");
        QTest::newRow("280 stored as text") << l << 280 << QVariant("5");
        QTest::newRow("281 stored as text") << l << 281 << QVariant("10");
        QTest::newRow("283") << l << 283 << QVariant(-3);
        QTest::newRow("284 no rule") << l << 284 << QVariant();
        QTest::newRow("285") << l << 285 << QVariant("77");
        QTest::newRow("286") << l << 286 << QVariant("Q");
        QTest::newRow("287") << l << 287 << QVariant("F");
        QTest::newRow("288") << l << 288 << QVariant("1");
        QTest::newRow("289") << l << 289 << QVariant("2");
        QTest::newRow("290") << l << 290 << QVariant(1);
        QTest::newRow("293") << l << 293 << QVariant(2);
        QTest::newRow("294") << l << 294 << QVariant("5,6");
        QTest::newRow("295 invalid") << l << 295 << QVariant();
    }
    void localRecording() { checkRole<localrecordingsDataModel>(); }

    // End time, status and the rule's state follow the table without a reload.
    void localRecordingFollowsTable()
    {
        // The start and the first end time equal those in the JSON row; the status and the later
        // changes exist only in the table.
        const qint64 id = insertId("insert into localRecordings (status, startTime, endTime, title) "
                                   "values (0, '20240102080000', '20240102093000', 'Evening')");
        QVERIFY(id > 0);
        QJsonObject row = json(kLocal);
        // The key of the new table row goes into the JSON as text, and this is the one link
        // between the model's row and the table.
        row["id"] = QString::number(id);
        Filled<localrecordingsDataModel> model({row});
        const QModelIndex i = model.index(0, 0);

        // The same index is used to the end of the test. Each read has to show the table as it is
        // at that moment, with no reset and no dataChanged in between.
        COMPARE_VALUE(i.data(275), QVariant(0));
        COMPARE_VALUE(i.data(274), QVariant(local(2024, 1, 2, 9, 30)));
        QVERIFY(
            exec("update localRecordings set status = 1, endTime = '20240102100000' where id = :id", {{":id", id}}));
        COMPARE_VALUE(i.data(275), QVariant(1));
        COMPARE_VALUE(i.data(274), QVariant(local(2024, 1, 2, 10, 0)));
        COMPARE_VALUE(i.data(273), QVariant(local(2024, 1, 2, 8, 0))); // still the row's own start

        // Without a link to a rule the value is invalid, which tells "no rule" apart from the 0 of
        // a rule that is switched off.
        COMPARE_VALUE(i.data(284), QVariant());
        const qint64 rule = insertId("insert into regularLocalRecordings (active) values (1)");
        // The rule is reached through the link table, so the rule's own insert isn't enough to
        // change role 284.
        QVERIFY(exec("insert into localRecording_regularLocalRecordings (localRecordingId, regularLocalRecordingId) "
                     "values (:r, :g)",
                     {{":r", id}, {":g", rule}}));
        COMPARE_VALUE(i.data(284), QVariant(1));
        QVERIFY(exec("update regularLocalRecordings set active = 0 where id = :g", {{":g", rule}}));
        COMPARE_VALUE(i.data(284), QVariant(0));

        // A deleted recording keeps its JSON roles; the table roles turn invalid.
        QVERIFY(exec("delete from localRecordings where id = :id", {{":id", id}}));
        COMPARE_VALUE(i.data(275), QVariant());
        COMPARE_VALUE(i.data(274), QVariant());
        COMPARE_VALUE(i.data(284), QVariant());
        COMPARE_VALUE(i.data(258), QVariant("Evening"));
    }

    // The id is bound: text that would change the statement finds nothing.
    void localRecordingIdIsBound()
    {
        // The table needs a row for this test to mean something. Were the id pasted into the
        // statement, "id = 0 or 1=1" would match this row, and role 275 would give 2 where an
        // invalid value is expected.
        QVERIFY(insertId("insert into localRecordings (status, endTime) values (2, '20240101000000')") > 0);
        Filled<localrecordingsDataModel> model({QJsonObject{{"id", "0 or 1=1"}}});
        COMPARE_VALUE(model.index(0, 0).data(275), QVariant());
        COMPARE_VALUE(model.index(0, 0).data(274), QVariant());
    }

    // The rows are a full podcast, one whose episode list is an array of five, and a stub that has
    // nothing but an id.
    void podcast_data()
    {
        columns();
        const QJsonObject p = json(kPodcast);
        QJsonObject fiveEpisodes = p;
        QJsonArray five;
        for (int i = 0; i < 5; ++i)
            five.append(QJsonObject{{"title", QStringLiteral("E%1").arg(i)}});
        fiveEpisodes["episodeList"] = QJsonObject{{"episode", five}};
        const QJsonObject stub{{"id", 99}};
        QTest::newRow("0 name") << p << 0 << QVariant("Talk");
        // Tooltip and display role both give the name, unlike in the station model, where the
        // tooltip is invalid.
        QTest::newRow("3 tooltip name") << p << 3 << QVariant("Talk");
        QTest::newRow("306 name") << p << 306 << QVariant("Talk");
        // Views ask for the standard roles while painting. A value given here would be taken for
        // an icon, a font, a brush or a size, so these must stay invalid.
        QTest::newRow("1 decoration none") << p << int(Qt::DecorationRole) << QVariant();
        QTest::newRow("6 font none") << p << int(Qt::FontRole) << QVariant();
        QTest::newRow("7 alignment none") << p << int(Qt::TextAlignmentRole) << QVariant();
        QTest::newRow("8 background none") << p << int(Qt::BackgroundRole) << QVariant();
        QTest::newRow("9 foreground none") << p << int(Qt::ForegroundRole) << QVariant();
        QTest::newRow("10 check state none") << p << int(Qt::CheckStateRole) << QVariant();
        QTest::newRow("13 size hint none") << p << int(Qt::SizeHintRole) << QVariant();
        QTest::newRow("14 sort order none") << p << int(Qt::InitialSortOrderRole) << QVariant();
        QTest::newRow("256") << p << 256 << QVariant("1234567");
        // True marks a row like the stub, which has only its id; a full row gives false.
        QTest::newRow("257 full row") << p << 257 << QVariant(false);
        QTest::newRow("257 stub") << stub << 257 << QVariant(true);
        QTest::newRow("258") << p << 258 << QVariant("Talk");
        QTest::newRow("259") << p << 259 << QVariant("https://feed/x.xml");
        QTest::newRow("260") << p << 260 << QVariant("News");
        QTest::newRow("262") << p << 262 << QVariant("https://img/p.png");
        QTest::newRow("265") << p << 265 << QVariant("Deutsch");
        QTest::newRow("266") << p << 266 << QVariant("Deutschland");
        QTest::newRow("267") << p << 267 << QVariant(4);
        QTest::newRow("268") << p << 268 << QVariant(16);
        // This doesn't come from the JSON: the value turns to 1 once the podcasts table has a row
        // with this id, as podcastFollowsTables shows.
        QTest::newRow("269 not subscribed") << p << 269 << QVariant(0);
        QTest::newRow("270") << p << 270 << QVariant("D");
        QTest::newRow("291") << p << 291 << QVariant("Anna");
        QTest::newRow("299") << p << 299 << QVariant(2);
        // A single episode arrives as an object and is wrapped, so the role gives an array of one.
        // Without a list it is an empty array.
        QTest::newRow("300 one object") << p << 300
                                        << QVariant(QJsonArray{p.value("episodeList").toObject().value("episode")});
        QTest::newRow("300 five") << fiveEpisodes << 300 << QVariant(five);
        QTest::newRow("300 none") << stub << 300 << QVariant(QJsonArray());
        QTest::newRow("290") << p << 290 << QVariant(4);
        QTest::newRow("261 invalid") << p << 261 << QVariant();
        QTest::newRow("274 invalid") << p << 274 << QVariant();
        QTest::newRow("298 invalid") << p << 298 << QVariant();
    }
    void podcast() { checkRole<podcastDataModel>(); }

    // Episodes are rows of the same model class as podcasts, and differ only in their JSON and in
    // the roles that make sense for them.
    void episode_data()
    {
        columns();
        const QJsonObject e = json(kEpisode);
        QJsonObject badDate = e;
        // A date in another format than the expected one must give a null QDateTime, not a wrong
        // day.
        badDate["date"] = "05.01.2024";
        QTest::newRow("301") << e << 301 << QVariant("E1");
        QTest::newRow("302 midnight") << e << 302 << QVariant(local(2024, 1, 5));
        QTest::newRow("302 bad date") << badDate << 302 << QVariant(QDateTime());
        QTest::newRow("303") << e << 303 << QVariant("https://m/e1.mp3");
        QTest::newRow("270") << e << 270 << QVariant("About");
        // With no stored row for the episode the file is an empty text and the listen count 0;
        // neither is invalid.
        QTest::newRow("304 not stored") << e << 304 << QVariant("");
        QTest::newRow("305 not stored") << e << 305 << QVariant(0);
        QTest::newRow("290") << e << 290 << QVariant(4);
    }
    void episode() { checkRole<podcastDataModel>(); }

    // Subscribed, the file and the listen count follow the tables without a reload.
    void podcastFollowsTables()
    {
        // Podcast and episode sit in one model, in rows 0 and 1, so the test also shows that each
        // row looks up its own data.
        Filled<podcastDataModel> model({json(kPodcast), json(kEpisode)});
        const QModelIndex podcast = model.index(0, 0);
        const QModelIndex episode = model.index(1, 0);
        COMPARE_VALUE(podcast.data(269), QVariant(0));
        QVERIFY(exec("insert into podcasts (id, title) values (1234567, 'Talk')"));
        COMPARE_VALUE(podcast.data(269), QVariant(1));

        // The stored row repeats the podcast id, title and media address of the JSON episode; the
        // address is what role 303 gives for it.
        QVERIFY(exec("insert into podcasts_folgen (podcast_id, titel, enclosure_url, datei_pfad, listen_count) "
                     "values (1234567, 'E1', :url, '/pod/e1.mp3', 2)",
                     {{":url", "https://m/e1.mp3"}}));
        COMPARE_VALUE(episode.data(304), QVariant("/pod/e1.mp3"));
        COMPARE_VALUE(episode.data(305), QVariant(2));
        QVERIFY(exec("update podcasts_folgen set listen_count = 3 where enclosure_url = :url",
                     {{":url", "https://m/e1.mp3"}}));
        COMPARE_VALUE(episode.data(305), QVariant(3));

        // Removing the podcast from the table is all it takes to end the subscription; the model's
        // row stays.
        QVERIFY(exec("delete from podcasts where id = 1234567"));
        COMPARE_VALUE(podcast.data(269), QVariant(0));
    }

    // Qt Test calls this after the last test, also when some have failed, so the database is given
    // up in either case.
    void cleanupTestCase() { Database::destroyInstance(); }
};

// The class with Q_OBJECT is defined in a .cpp, so the moc output has to be included after it in
// the same file.
HALVANA_TEST_MAIN_CORE(tst_rowroles)
#include "tst_rowroles.moc"
