/*
 * Runs the programme, wish-list and cloud recording models against simulated portal replies and
 * checks both directions: the request built from panel selection and keyword, and the rows, roles
 * and counters built from the reply. A typical test prepares a reply or fault, fetches, waits with
 * settle() and then inspects the model. The installed panel, the portal's replies and the
 * localRecordings table are shared by the tests, so init() resets them before each one. The last
 * tests chain models, feeding a list into a filter tree and the entry chosen there into another
 * list's request.
 */
#include "ListModelTestCase.h"
#include "ModelTestUtil.h"

#include "data/Database.h"
#include "models/BroadcastMyFilterModel.h"
#include "models/BroadcastTippsFilterModel.h"
#include "models/broadcastsMyBroadcastsDataModel.h"
#include "models/broadcastsSearchDataModel.h"
#include "models/broadcastsSkinDefineDataModel.h"
#include "models/broadcastsTippsDataModel.h"
#include "models/broadcastsWishlistDataModel.h"
#include "models/cloudRecordingsMyDataModel.h"
#include "models/cloudRecordingsPlannedDataModel.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QSqlQuery>

#include <memory>

// The programme, wish-list and Funkwolke recording lists against the portal simulator.
class tst_broadcastListModels : public ListModelTestCase
{
    Q_OBJECT

    kalvoroDataModel* make(const QString& name) const override
    {
        // The caller owns the new model. A name that matches no branch gives the planned cloud
        // list, so a further model needs its own branch above that last return.
        if (name == "My")
            return new broadcastsMyBroadcastsDataModel;
        if (name == "Search")
            return new broadcastsSearchDataModel;
        if (name == "Tipps")
            return new broadcastsTippsDataModel;
        if (name == "SkinDefine")
            return new broadcastsSkinDefineDataModel;
        if (name == "Wishlist")
            return new broadcastsWishlistDataModel;
        if (name == "CloudMy")
            return new cloudRecordingsMyDataModel;
        return new cloudRecordingsPlannedDataModel;
    }

    // The action a model sends with nothing selected.
    QString action(const QString& name) const override
    {
        // Used to place replies and faults before a fetch. My, Search and SkinDefine share the
        // last action, and both cloud lists share getRecordingsList. A chosen station moves
        // SkinDefine to getProgrammSuche, which is not reflected here.
        if (name == "Tipps")
            return "getProgrammTippsMobile";
        if (name == "Wishlist")
            return "getWishLists";
        if (name.startsWith("Cloud"))
            return "getRecordingsList";
        return "getSkinDependentContent";
    }

    static QJsonObject broadcast(const QString& id)
    {
        // The start time is written as a double because 20240105120000 does not fit into 32 bits;
        // a double holds whole numbers exactly up to 2^53, far above it. It is the same whatever
        // time the id carries.
        return QJsonObject{{"id", id},
                           {"name", "Sendung " + id},
                           {"startTime", 20240105120000.0},
                           {"senderName", "Wellenkamm Berlin 0"},
                           {"duration", 3600}};
    }

    static void addLocalRecording(const QString& broadcastId, const QString& start)
    {
        // The start also serves as the end, since the lookup under test needs just the broadcast
        // id and the start. The row's own id is left to the database, so tests read it back.
        QSqlQuery q;
        q.prepare("insert into localRecordings (status, broadcast_id, startTime, endTime, title) "
                  "values (0, :b, :s, :s, 'lokal')");
        q.bindValue(":b", broadcastId);
        q.bindValue(":s", start);
        // On failure this leaves the helper, not the test that called it; the test is still
        // recorded as failed.
        QVERIFY(q.exec());
    }

private slots:
    // If this fails, QtTest runs none of the test functions, so the others can rely on the portal
    // and the panel being there.
    void initTestCase() { QVERIFY(startListTest()); }

    void init()
    {
        resetListTest();
        QSqlQuery q;
        // Local recordings left by one test would mark broadcasts in the next one.
        QVERIFY(q.exec("delete from localRecordings"));
    }

    // The panel is a member of this object, so it has to be uninstalled while the object still
    // exists.
    void cleanupTestCase() { endListTest(); }

    // Selection entries read type:id. In these rows type 0 is a genre, 4 a wish list and 7 a
    // station, and the id -1 stands for a tree's header entry. The request column is the body
    // without its envelope, and filtered is what the model must report for that selection and
    // keyword.
    void requests_data()
    {
        requestColumns();

        QTest::newRow("Mein Programm, nothing chosen")
            << "My"
            << ""
            << ""
            << QByteArray(
                   R"({"actionName":"getSkinDependentContent","content":"broadcasts","page":1,"wishlist_id":"MEINPROGRAMM","useSkin":"1"})")
            << false;
        // The header entry counts as no choice: same request as the row above, and not filtered.
        QTest::newRow("Mein Programm, Alle Wunschlisten")
            << "My"
            << "4:-1"
            << ""
            << QByteArray(
                   R"({"actionName":"getSkinDependentContent","content":"broadcasts","page":1,"wishlist_id":"MEINPROGRAMM","useSkin":"1"})")
            << false;
        // A chosen list replaces the text MEINPROGRAMM by the number 610. JSON comparison is
        // strict about types, so "610" would fail here.
        QTest::newRow("Mein Programm, a wish list and a genre")
            << "My"
            << "4:610 0:4"
            << ""
            << QByteArray(
                   R"({"actionName":"getSkinDependentContent","content":"broadcasts","page":1,"wishlist_id":610,"genre_id":4,"useSkin":"1"})")
            << true;
        QTest::newRow("Mein Programm, a station is ignored")
            << "My"
            << "7:4700"
            << ""
            << QByteArray(
                   R"({"actionName":"getSkinDependentContent","content":"broadcasts","page":1,"wishlist_id":"MEINPROGRAMM","useSkin":"1"})")
            << false;
        // The keyword goes out untrimmed, and two blanks are enough to count as a filter.
        QTest::newRow("Mein Programm, a keyword of blanks")
            << "My"
            << ""
            << "  "
            << QByteArray(
                   R"({"actionName":"getSkinDependentContent","content":"broadcasts","page":1,"wishlist_id":"MEINPROGRAMM","stichwort":"  ","useSkin":"1"})")
            << true;
        // Of three selected entries the genre alone is sent; this list has no use for wish lists
        // or stations.
        QTest::newRow("search, genre, wish list and station")
            << "Search"
            << "0:4 4:610 7:4700"
            << "Jazz"
            << QByteArray(
                   R"({"actionName":"getSkinDependentContent","content":"broadcasts","page":1,"genre_id":4,"stichwort":"Jazz","useSkin":"1"})")
            << true;
        // Entries are taken in selection order and the last genre wins: 4, then 12, sends 12.
        QTest::newRow("search, the later of two genres")
            << "Search"
            << "0:4 0:12"
            << ""
            << QByteArray(
                   R"({"actionName":"getSkinDependentContent","content":"broadcasts","page":1,"genre_id":12,"useSkin":"1"})")
            << true;
        // Id 0 acts as no genre, so the key is missing and the list does not count as filtered.
        QTest::newRow("search, genre 0 is not sent")
            << "Search"
            << "0:0"
            << ""
            << QByteArray(R"({"actionName":"getSkinDependentContent","content":"broadcasts","page":1,"useSkin":"1"})")
            << false;
        // The station is dropped, and the genre key is "genre" here, not "genre_id" as in the
        // search list.
        QTest::newRow("tips, station and genre")
            << "Tipps"
            << "7:4700 0:12"
            << "" << QByteArray(R"({"actionName":"getProgrammTippsMobile","page":1,"genre":12})") << true;
        QTest::newRow("tips, nothing") << "Tipps"
                                       << ""
                                       << "" << QByteArray(R"({"actionName":"getProgrammTippsMobile","page":1})")
                                       << false;
        // A station changes the action itself: the request goes to getProgrammSuche, with the
        // station id as text and the genre as a number.
        QTest::newRow("edition, station and genre")
            << "SkinDefine"
            << "7:4700 0:12"
            << "" << QByteArray(R"({"actionName":"getProgrammSuche","channel_ids":"4700","page":1,"genre":12})")
            << true;
        QTest::newRow("edition, a station alone")
            << "SkinDefine"
            << "7:4700"
            << "" << QByteArray(R"({"actionName":"getProgrammSuche","channel_ids":"4700","page":1})") << true;
        // With -1 the list stays with its unfiltered action. Unlike the My and Search requests,
        // this one carries no useSkin key.
        QTest::newRow("edition, the Sender header is no station")
            << "SkinDefine"
            << "7:-1"
            << "" << QByteArray(R"({"actionName":"getSkinDependentContent","content":"broadcasts","page":1})") << false;
        QTest::newRow("edition, a genre and a keyword")
            << "SkinDefine"
            << "0:21"
            << "Krimi"
            << QByteArray(R"({"actionName":"getSkinDependentContent","content":"broadcasts","page":1,"genre":21,)"
                          R"("stichwort":"Krimi"})")
            << true;
        QTest::newRow("wish lists read neither selection nor keyword")
            << "Wishlist"
            << "0:4 4:610"
            << "Jazz" << QByteArray(R"({"actionName":"getWishLists","page":1})") << false;
        QTest::newRow("finished cloud, nothing")
            << "CloudMy"
            << ""
            << "" << QByteArray(R"({"actionName":"getRecordingsList","filter":2,"page":1})") << false;
        // The finished list sends filter 2 and the genre as text under "genreId"; the planned list
        // further down sends filter 1 and a number under "genre_id". The two keys and types must
        // not be merged.
        QTest::newRow("finished cloud, genre 15 as text")
            << "CloudMy"
            << "0:15"
            << "" << QByteArray(R"({"actionName":"getRecordingsList","filter":2,"page":1,"genreId":"15"})") << true;
        // Guards the number-to-text step: a conversion through a double with default precision
        // would send "1.23457e+06".
        QTest::newRow("finished cloud, a seven-digit genre as text")
            << "CloudMy"
            << "0:1234567"
            << "" << QByteArray(R"({"actionName":"getRecordingsList","filter":2,"page":1,"genreId":"1234567"})")
            << true;
        QTest::newRow("finished cloud, a keyword")
            << "CloudMy"
            << ""
            << "Jazz" << QByteArray(R"({"actionName":"getRecordingsList","filter":2,"page":1,"stichwort":"Jazz"})")
            << true;
        QTest::newRow("planned cloud, nothing")
            << "CloudPlanned"
            << ""
            << "" << QByteArray(R"({"actionName":"getRecordingsList","filter":1,"page":1})") << false;
        QTest::newRow("planned cloud, genre 15 as a number and a keyword")
            << "CloudPlanned"
            << "0:15"
            << "Rock"
            << QByteArray(R"({"actionName":"getRecordingsList","filter":1,"page":1,"genre_id":15,)"
                          R"("stichwort":"Rock"})")
            << true;
    }

    void requests()
    {
        QFETCH(QByteArray, request);
        // With true, the model starts with filtered set to the opposite of the expected value. A
        // row expecting false begins at true and passes only if the fetch writes the flag. The
        // returned model can be dropped at once, as its request has already come back.
        fetchRequestRow(true);

        const QJsonObject expected = QJsonDocument::fromJson(request).object();
        // A typing error in a row's JSON parses to an empty object; this stops the test with a
        // clear cause.
        QVERIFY(!expected.isEmpty());
        // The class name is needed because this slot, also called requests, hides the inherited
        // function.
        const QJsonArray sent = PortalTestCase::requests(expected.value("actionName").toString());
        // One fetch has to send one request; a second one for the same action would show here.
        QCOMPARE(sent.size(), 1);
        const QJsonObject record = sent.first().toObject();
        QCOMPARE(TestPortal::withoutEnvelope(json(record)), expected);
        // Every key has the type the portal's catalogue gives it.
        QCOMPARE(record.value("problems").toArray(), QJsonArray());
    }

    void paging_data()
    {
        // The row counts are those of the simulator's own pages, since no reply is set. The item
        // types are 3 for broadcasts, 6 for wish lists and 2 for cloud recordings.
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("itemType");
        QTest::newRow("Mein Programm") << "My" << 4 << 3;
        QTest::newRow("search") << "Search" << 4 << 3;
        QTest::newRow("tips") << "Tipps" << 3 << 3;
        QTest::newRow("edition") << "SkinDefine" << 4 << 3;
        QTest::newRow("wish lists") << "Wishlist" << 3 << 6;
        QTest::newRow("finished cloud") << "CloudMy" << 3 << 2;
        QTest::newRow("planned cloud") << "CloudPlanned" << 2 << 2;
    }

    void paging()
    {
        QFETCH(QString, model);
        QFETCH(int, rows);
        QFETCH(int, itemType);
        std::unique_ptr<kalvoroDataModel> m(make(model));
        // Connected before the fetch, or the first insertion would be missed.
        QSignalSpy inserts(m.get(), &QAbstractItemModel::rowsInserted);
        m->fetchMore(QModelIndex());
        settle(m.get());
        QCOMPARE(m->rowCount(), rows);
        QCOMPARE(m->total, rows);
        // Holds the page to ask for next: the first request carries page 1, and its reply moves
        // this to 2.
        QCOMPARE(m->page, 2);
        // The row count has reached the total, so a view scrolling to the end triggers no further
        // request.
        QVERIFY(!m->canFetchMore(QModelIndex()));
        QCOMPARE(inserts.size(), 1);
        // Argument 2 of rowsInserted is the last new row, counted from 0: a page of 4 rows gives
        // 3. Together with the single signal this shows that the page arrives in one insertion,
        // not row by row.
        QCOMPARE(inserts.first().at(2).toInt(), rows - 1);
        // Attached to the filled model, it first checks the present rows and then follows the
        // reset and the second fetch below.
        ModelTester tester(m.get());
        for (int r = 0; r < rows; ++r)
            QCOMPARE(m->index(r, 0).data(kalvoroDataModel::ItemTypeRole).toInt(), itemType);
        QVERIFY(!m->index(0, 0).data().toString().isEmpty());
        // Row number `rows` is one past the end; asking for it must give an invalid value, not an
        // empty text or a crash.
        QVERIFY(!m->data(m->index(rows, 0), Qt::DisplayRole).isValid());
        QVERIFY(!m->data(QModelIndex(), kalvoroDataModel::ItemTypeRole).isValid());

        // A reset asks for page 1 again, under the model tester's eyes.
        m->resetContent();
        m->fetchMore(QModelIndex());
        settle(m.get());
        QCOMPARE(m->rowCount(), rows);
    }

    void oneObjectInsteadOfAnArray_data()
    {
        QTest::addColumn<QString>("model");
        QTest::newRow("Mein Programm") << "My";
        QTest::newRow("tips") << "Tipps";
        QTest::newRow("wish lists") << "Wishlist";
        QTest::newRow("finished cloud") << "CloudMy";
        QTest::newRow("planned cloud") << "CloudPlanned";
    }

    void oneObjectInsteadOfAnArray()
    {
        QFETCH(QString, model);
        // Makes the portal send a lone object where a list belongs, and it must be set before the
        // fetch. The model has to treat that object as a list of one, with its text readable.
        fault(action(model), "single");
        std::unique_ptr<kalvoroDataModel> m(make(model));
        m->fetchMore(QModelIndex());
        settle(m.get());
        QCOMPARE(m->rowCount(), 1);
        QVERIFY(!m->index(0, 0).data().toString().isEmpty());
    }

    // A page past the last comes with its total and an empty array: no row, certainly no blank one.
    void emptyArraysAddNothing_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("broadcasts, total 3")
            << "Tipps" << QByteArray(R"({"status":0,"total":3,"sendungList":{"sendung":[]}})");
        // The total promises three rows but the list is missing altogether; the model must follow
        // what is there, not the total.
        QTest::newRow("broadcasts, no list member") << "Tipps" << QByteArray(R"({"status":0,"total":3})");
        QTest::newRow("wish lists, total 2")
            << "Wishlist" << QByteArray(R"({"status":0,"total":2,"wishListList":{"wishList":[]}})");
        QTest::newRow("cloud, a list holding an empty array")
            << "CloudPlanned" << QByteArray(R"({"status":0,"total":1,"recordingList":{"recording":[]}})");
        // The reverse case: a row is present while the total says 0. Here the total decides and
        // the row is not added.
        QTest::newRow("broadcasts, one object but total 0")
            << "Tipps"
            << QByteArray("{\"status\":0,\"total\":0,\"sendungList\":{\"sendung\":{\"id\":\"1#20240101000000\"}}}");
    }

    void emptyArraysAddNothing()
    {
        QFETCH(QString, model);
        QFETCH(QByteArray, reply);
        setReply(action(model), QJsonDocument::fromJson(reply).object());
        std::unique_ptr<kalvoroDataModel> m(make(model));
        // Watches for the insertion signal too, since announcing an empty range would upset views
        // even with a row count of 0.
        QSignalSpy inserts(m.get(), &QAbstractItemModel::rowsInserted);
        m->fetchMore(QModelIndex());
        settle(m.get());
        QCOMPARE(m->rowCount(), 0);
        QCOMPARE(inserts.size(), 0);
        // An empty page still counts as delivered, so the next request would move on to page 2
        // instead of repeating page 1.
        QCOMPARE(m->page, 2);
    }

    void broadcastsMarkedWithTheirLocalRecording()
    {
        // The lookup joins broadcast id and start time: this row answers to
        // 880020###20240105120000. The third one exists although its broadcast is sent as plain
        // 880023, which shows that a matching id without a start time is not enough.
        addLocalRecording("880020", "20240105120000");
        addLocalRecording("880021", "20240105150000");
        addLocalRecording("880023", "20240105190000");
        QSqlQuery q;
        // The database assigns the ids, so they are read back to know which mark to expect.
        QVERIFY(q.exec("select id from localRecordings where broadcast_id='880020'") && q.next());
        const QString local20 = q.value(0).toString();
        QVERIFY(q.exec("select id from localRecordings where broadcast_id='880021'") && q.next());
        const QString local21 = q.value(0).toString();

        const QStringList ids{"880020#20240105120000",   // one "#": looked up with "###"
                              "880021###20240105150000", // already "###"
                              "880022#20240105180000",   // no local recording
                              "880023"};                 // no "#": no key, no lookup hit
        QJsonArray list;
        for (const QString& id : ids)
            list.append(broadcast(id));
        // The four broadcasts come in the order of `ids`, and the marks below are compared by that
        // same position.
        setReply("getProgrammTippsMobile",
                 QJsonObject{{"status", 0}, {"total", 4}, {"sendungList", QJsonObject{{"sendung", list}}}});
        broadcastsTippsDataModel m;
        m.fetchMore(QModelIndex());
        settle(&m);
        QCOMPARE(m.rowCount(), 4);
        const QStringList marks{local20, local21, QString(), QString()};
        for (int r = 0; r < 4; ++r) {
            // The id stays as sent; the mark is there only for a broadcast recorded locally.
            QCOMPARE(m.rows.at(r)->value("id").toString(), ids.at(r));
            // Tests for the key itself, because value().toString() is empty both for a missing key
            // and for an empty mark.
            QCOMPARE(m.rows.at(r)->contains("localRecordingId"), !marks.at(r).isEmpty());
            QCOMPARE(m.rows.at(r)->value("localRecordingId").toString(), marks.at(r));
            if (!marks.at(r).isEmpty())
                QCOMPARE(m.index(r, 0).data(kalvoroDataModel::LocalRecordingIdRole).toString(), marks.at(r));
        }
        // IdRole gives the "###" form although the stored row keeps its single "#". Code comparing
        // ids must know which of the two it holds.
        QCOMPARE(m.index(0, 0).data(kalvoroDataModel::IdRole).toString(), "880020###20240105120000");
    }

    void cloudStatusBeforeTheRows_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("status");
        QTest::addColumn<int>("rows");
        // An empty reply means none is set, so the simulator's own page and its figures apply.
        QTest::newRow("the catalogue's page") << QByteArray() << QStringList{"3600", "1200", "300"} << 3;
        QTest::newRow("100, 20 and 5 with one recording")
            << QByteArray(R"({"status":0,"total":1,"quota":100,"used":20,"planned":5,)"
                          R"("recordingList":{"recording":{"id":7,"title":"Eins"}}})")
            << QStringList{"100", "20", "5"} << 1;
        // Figures are read as JSON numbers: the quota "100" is text and becomes 0, used stays 20,
        // and the missing planned becomes 0. The status is updated even though the page brings no
        // row.
        QTest::newRow("missing and text figures count 0, also with no rows")
            << QByteArray(R"({"status":0,"total":0,"quota":"100","used":20})") << QStringList{"0", "20", "0"} << 0;
    }

    void cloudStatusBeforeTheRows()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, status);
        QFETCH(int, rows);
        if (!reply.isEmpty())
            setReply("getRecordingsList", QJsonDocument::fromJson(reply).object());
        Database* db = Database::instance();
        // Differs from the status expected in each data row, and is set before the connection
        // below so that this change is not counted.
        db->SetCloudStatus("-1", "-1", "-1");

        cloudRecordingsMyDataModel m;
        QList<int> rowsAtStatus;
        QStringList seen;
        // The model is the context object, so the connection ends with it and the lambda cannot
        // outlive the test's local variables for long. It records how many rows the model had at
        // the moment of the signal.
        connect(db, &Database::cloudStatusChanged, &m, [&] {
            rowsAtStatus << m.rowCount();
            QString quota, used, planned;
            db->GetCloudStatus(quota, used, planned);
            seen = QStringList{quota, used, planned};
        });
        m.fetchMore(QModelIndex());
        settle(&m);
        // One entry with the value 0 proves two things: the status was announced once, and before
        // the first row was inserted. With three recordings, a late announcement would record 3.
        QCOMPARE(rowsAtStatus, QList<int>{0});
        QCOMPARE(seen, status);
        QCOMPARE(m.rowCount(), rows);

        // A failed page leaves the status alone.
        m.resetContent();
        // The reset takes the model back to an empty list, so this fetch really goes out and meets
        // the error.
        fault("getRecordingsList", "http500");
        m.fetchMore(QModelIndex());
        settle(&m);
        // Still the single signal from the first page; the failed one added neither a signal nor a
        // row.
        QCOMPARE(rowsAtStatus.size(), 1);
        QCOMPARE(m.rowCount(), 0);
    }

    void plannedCloudListLeavesTheStatusAlone()
    {
        Database* db = Database::instance();
        // Set before the spy exists, so that the spy counts changes made by the fetch alone.
        db->SetCloudStatus("7", "6", "5");
        QSignalSpy changes(db, &Database::cloudStatusChanged);
        cloudRecordingsPlannedDataModel m;
        m.fetchMore(QModelIndex());
        settle(&m);
        QCOMPARE(m.rowCount(), 2);
        // Both cloud lists use the same action, but only the finished one may pass the figures on.
        QCOMPARE(changes.size(), 0);
    }

    void cloudRowRoles()
    {
        // Two genres, to show how their names are joined into one text.
        QJsonArray genres{QJsonObject{{"id", 21}, {"name", "Jazz"}}, QJsonObject{{"id", 30}, {"name", "Blues"}}};
        const QJsonObject rec{{"id", 1234567},
                              {"title", "Nachtkonzert"},
                              {"status", 2},
                              {"startTime", 20240102083000.0},
                              {"endTime", 20240102100000.0},
                              {"bild", "/images/r.jpg"},
                              {"genreList", QJsonObject{{"genre", genres}}}};
        setReply(
            "getRecordingsList",
            QJsonObject{{"status", 0}, {"total", 1}, {"recordingList", QJsonObject{{"recording", QJsonArray{rec}}}}});
        cloudRecordingsMyDataModel m;
        m.fetchMore(QModelIndex());
        settle(&m);
        QCOMPARE(m.rowCount(), 1);
        const QModelIndex i = m.index(0, 0);
        QCOMPARE(i.data().toString(), "Nachtkonzert");
        QCOMPARE(i.data(kalvoroDataModel::IdRole).toString(), "1234567");
        QCOMPARE(i.data(kalvoroDataModel::GenreRole).toString(), "Jazz | Blues");
        // Only the end is compared, which leaves open what is put in front of the relative path.
        QVERIFY(i.data(kalvoroDataModel::ImageRole).toString().endsWith("/images/r.jpg"));
        QCOMPARE(i.data(kalvoroDataModel::StartTimeRole).toDateTime(), QDateTime(QDate(2024, 1, 2), QTime(8, 30)));
        QCOMPARE(i.data(kalvoroDataModel::RecordingStatusRole).toInt(), 2);
        // Derived from the two times in seconds: 08:30 to 10:00 is 90 minutes, so 5400.
        QCOMPARE(i.data(kalvoroDataModel::DurationRole).toLongLong(), 5400);
    }

    void wishListTexts()
    {
        // Covers the ways a name is put together: keyword and genre, keyword with an empty genre,
        // genre with an empty keyword, and no genre key at all.
        const QJsonArray lists{
            QJsonObject{{"id", 610}, {"stichwort", "Jazz"}, {"genre", "Klassik"}, {"count", 12}},
            QJsonObject{{"id", 611}, {"stichwort", "Hörspiel"}, {"genre", ""}, {"count", 4}},
            QJsonObject{{"id", 612}, {"stichwort", ""}, {"genre", "Krimi"}, {"count", 0}},
            QJsonObject{{"id", 1234567}, {"stichwort", "Bach"}, {"count", 3}},
        };
        setReply("getWishLists",
                 QJsonObject{{"status", 0}, {"total", 4}, {"wishListList", QJsonObject{{"wishList", lists}}}});
        broadcastsWishlistDataModel m;
        m.fetchMore(QModelIndex());
        settle(&m);
        QCOMPARE(m.rowCount(), 4);
        // The " + " appears when both parts are there, as in Jazz and Klassik; otherwise the one
        // part stands alone. The count follows without a blank, and 0 is shown too.
        const QStringList texts{"Jazz + Klassik(12)", "Hörspiel(4)", "Krimi(0)", "Bach(3)"};
        const QStringList ids{"610", "611", "612", "1234567"};
        for (int r = 0; r < 4; ++r) {
            const QModelIndex i = m.index(r, 0);
            QCOMPARE(i.data().toString(), texts.at(r));
            QCOMPARE(i.data(kalvoroDataModel::IdRole).toString(), ids.at(r));
            QCOMPARE(i.data(kalvoroDataModel::ItemTypeRole).toInt(), 6);
            // For the list without a genre key both sides come out as an empty text.
            QCOMPARE(i.data(kalvoroDataModel::GenreRole).toString(), lists.at(r).toObject().value("genre").toString());
            QCOMPARE(i.data(kalvoroDataModel::WishKeywordRole).toString(),
                     lists.at(r).toObject().value("stichwort").toString());
            // The combined text is offered as display text, not under NameRole, which has to stay
            // invalid.
            QVERIFY(!i.data(kalvoroDataModel::NameRole).isValid());
        }
    }

    // The recorder keeps a search list with no view and no panel and appends replies' rows itself.
    void searchListFilledByHand()
    {
        // Without a panel the model must still answer for its rows, so none may be needed for
        // plain reading.
        FilterSource::install(nullptr);
        broadcastsSearchDataModel m;
        // Appending to `rows` directly skips addRows and its signals, which is fine as long as no
        // view is attached. The row count and the roles read `rows` as it stands.
        m.rows.append(new QJsonObject(broadcast("880030#20240106200000")));
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(m.index(0, 0).data(kalvoroDataModel::IdRole).toString(), "880030###20240106200000");
        QCOMPARE(m.index(0, 0).data(kalvoroDataModel::ItemTypeRole).toInt(), 3);
        QVERIFY(!m.index(1, 0).isValid());
        // Puts the shared panel back, because the following tests pass their selection through it.
        FilterSource::install(&m_panel);
    }

    // The wish lists fill the "Mein Programm" filter tree; the entry chosen there goes into
    // the programme's request.
    void wishListsFeedTheProgrammeFilter()
    {
        broadcastsWishlistDataModel wishes;
        BroadcastMyFilterModel tree;
        tree.sourceModel = &wishes;
        // From here on the panel reports the tree's own selection instead of the entries made by
        // select().
        m_panel.model = &tree;
        tree.clicked(findByName(&tree, "All Wunschlisten"));
        // The lists arrive as children of the header once the portal has answered, so the test has
        // to wait for the row to appear.
        QTRY_VERIFY_WITH_TIMEOUT(findById(&tree, 611).isValid(), 15000); // loaded on first use
        // The tree shows the bare name, while the list model shows the same entry with its count
        // in brackets.
        QCOMPARE(findById(&tree, 611).data().toString(), QString("Hörspiel"));
        tree.clicked(findById(&tree, 610));
        // Clicking the entry leaves it as the sole selection; the header clicked before is no
        // longer part of it.
        QCOMPARE(selectionText(m_panel.selectedFilterItems()), QString("4:610"));

        broadcastsMyBroadcastsDataModel programme;
        programme.fetchMore(QModelIndex());
        settle(&programme);
        // The selection has been used by the fetch, so the panel can let go of the tree, which is
        // local to this test.
        m_panel.model = nullptr;
        // The id is text in the list model's IdRole but has to leave as a number.
        QCOMPARE(lastSent("getSkinDependentContent").value("wishlist_id"), QJsonValue(610));
        QVERIFY(programme.filtered);
        QCOMPARE(programme.rowCount(), 4);
    }

    // A seven-digit id goes from a list row through a filter tree into the next request unchanged.
    void sevenDigitIdsReachTheRequests()
    {
        // The id is long enough to be damaged by a conversion through a double at any station:
        // list row, tree item, selection or request.
        const QJsonObject wish{{"id", 1234567}, {"stichwort", "Bach"}, {"count", 2}};
        setReply(
            "getWishLists",
            QJsonObject{{"status", 0}, {"total", 1}, {"wishListList", QJsonObject{{"wishList", QJsonArray{wish}}}}});
        broadcastsWishlistDataModel wishes;
        BroadcastMyFilterModel my;
        my.sourceModel = &wishes;
        m_panel.model = &my;
        my.clicked(findByName(&my, "All Wunschlisten"));
        QTRY_VERIFY_WITH_TIMEOUT(findById(&my, 1234567).isValid(), 15000);
        my.clicked(findById(&my, 1234567));
        QCOMPARE(selectionText(m_panel.selectedFilterItems()), QString("4:1234567"));
        broadcastsMyBroadcastsDataModel programme;
        programme.fetchMore(QModelIndex());
        settle(&programme);
        // Has to be checked before the tips tree loads its stations, because that uses the same
        // action and would become the last request sent.
        QCOMPARE(lastSent("getSkinDependentContent").value("wishlist_id"), QJsonValue(1234567));

        // The tips tree lists its "Sender" entries from the edition's station list.
        const QJsonObject station{{"id", 1234567}, {"name", "Radio Sieben"}};
        // Set after the programme has been fetched, as both share this action and the programme
        // would otherwise receive a station list.
        setReply(
            "getSkinDependentContent",
            QJsonObject{{"status", 0}, {"total", 1}, {"stationList", QJsonObject{{"station", QJsonArray{station}}}}});
        BroadcastTippsFilterModel tips;
        m_panel.model = &tips;
        tips.clicked(findByName(&tips, "Sender"));
        QTRY_VERIFY_WITH_TIMEOUT(findById(&tips, 1234567).isValid(), 15000);
        QCOMPARE(findById(&tips, 1234567).data().toString(), QString("Radio Sieben"));
        tips.clicked(findById(&tips, 1234567));
        // Checks the beginning alone, so further entries may follow the station in the selection.
        QVERIFY(selectionText(m_panel.selectedFilterItems()).startsWith("7:1234567"));
        broadcastsSkinDefineDataModel edition;
        edition.fetchMore(QModelIndex());
        settle(&edition);
        m_panel.model = nullptr;
        // Stations are sent as text, unlike the wish list above, so the expected value is a string
        // with all seven digits.
        QCOMPARE(lastSent("getProgrammSuche").value("channel_ids"), QJsonValue("1234567"));
    }
};

// The Q_OBJECT class is declared in this source file, so its .moc has to be included after it.
HALVANA_TEST_MAIN_CORE(tst_broadcastListModels)
#include "tst_broadcastListModels.moc"
