/*
 * Checks the paging that the list models inherit: which requests go out, how the page counter and
 * the total move, and what views are told. A test calls fetchPage(), the base sends the request
 * and hands the reply to onAddRows(), which stages rows that the base then makes visible. Observed
 * collects the signals on the way, and the portal's own request log shows what was really sent.
 * Before each test and each data row init() resets the portal and sets up two pages of 25
 * stations, so the expected numbers start from a known state.
 */
#include "ModelTestUtil.h"
#include "data/DownloadManager.h"
#include "data/stationsDataModel.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

// A network leaf as the station lists build it: "page" always a number, an optional
// keyword, and one station object accepted in place of the array when total > 0.
class PagedStations : public stationsDataModel
{
public:
    QString keyword;

    // The model tester fetches whenever it may; the scenarios decide when pages go out.
    void fetchMore(const QModelIndex&) override { }

    // Sends the model's current page; the base moves that counter on when a reply is taken. Two
    // calls with the same page and keyword build equal requests, while a changed keyword makes
    // them differ, and the "twice" and "different" scenarios rest on this.
    void fetchPage()
    {
        QJsonObject req{{"actionName", "getSenderMobile"}, {"page", page}};
        if (!keyword.isEmpty())
            req.insert("stichwort", keyword);
        doFetchMore(req);
    }

    // Stages the rows of one reply and returns how many there were. It sends no insert notice
    // itself; that is left to the base, which needs the count first. Missing members read as empty
    // values, so a reply without stations returns 0.
    int onAddRows(const QJsonObject& reply) override
    {
        const QJsonValue member = reply.value("stationList").toObject().value("station");
        QJsonArray list = member.toArray();
        // toArray() gives an empty array for a lone object. With a total of 60 and one station
        // object, the object is wrapped and counts as one row; without a positive total it is
        // ignored.
        if (list.isEmpty() && reply.value("total").toInt() > 0 && member.isObject())
            list = QJsonArray{member};
        for (const QJsonValue& v : qAsConst(list))
            stageRow(v.toObject());
        return list.size();
    }
};

// What a model told its views and the content area.
struct Observed
{
    QList<int> counts;              // totalCountChanged
    QList<QPair<int, int>> inserts; // rowsInserted ranges
    int started = 0;
    int done = 0;
    bool rowsVisibleEarly = false; // rows were visible before the insert notice began
};

class tst_kalvoroDataModel : public PortalTestCase
{
    Q_OBJECT

    QJsonArray stations(int first, int n)
    {
        QJsonArray a;
        // Ids run on from 1000, so page 2, built with first = 25, begins at 1025. Once pages are
        // appended in order, row i has id 1000 + i.
        for (int i = 0; i < n; ++i)
            a.append(QJsonObject{{"id", 1000 + first + i}, {"name", QStringLiteral("S%1").arg(first + i)}});
        return a;
    }

    void setPage(int page, const QJsonArray& rows, int total)
    {
        setReply("getSenderMobile",
                 QJsonObject{{"status", 0}, {"total", total}, {"stationList", QJsonObject{{"station", rows}}}}, page);
    }

    // This hides the base class's function of the same name, so the call to it has to be
    // qualified. The same holds for requests() below.
    void fault(const QString& f, int times = 0) { PortalTestCase::fault("getSenderMobile", f, times); }

    QJsonArray requests() { return PortalTestCase::requests("getSenderMobile"); }

    void release() { releaseHeld(); }

    static void observe(kalvoroDataModel* m, Observed* o)
    {
        QObject::connect(m, &kalvoroDataModel::totalCountChanged, m, [o](int c) { o->counts << c; });
        QObject::connect(m, &kalvoroDataModel::requestStarted, m, [o] { ++o->started; });
        QObject::connect(m, &kalvoroDataModel::requestDone, m, [o] { ++o->done; });
        // Rows are appended, so at this moment the row count must still equal the first new row.
        // For the second page both are 25; a count of 50 would mean the rows could be read before
        // views were told.
        QObject::connect(m, &QAbstractItemModel::rowsAboutToBeInserted, m, [m, o](const QModelIndex&, int first, int) {
            if (m->rowCount() != first)
                o->rowsVisibleEarly = true;
        });
        QObject::connect(m, &QAbstractItemModel::rowsInserted, m,
                         [o](const QModelIndex&, int first, int last) { o->inserts << qMakePair(first, last); });
    }

private slots:
    void initTestCase()
    {
        TestDatabase::fresh();
        QVERIFY(startPortal());
    }

    void init()
    {
        resetPortal();
        // The portal announces 60 stations but just 50 are set up, so the model can still fetch
        // more after both pages.
        setPage(1, stations(0, 25), 60);
        setPage(2, stations(25, 25), 60);
    }

    void paging_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("canFetchMore");
        QTest::addColumn<QList<int>>("sentPages"); // pages the portal saw, in order; {-1}: not checked
        QTest::addColumn<int>("started");
        QTest::addColumn<int>("done");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QList<int>>("inserts"); // first,last pairs flattened

        using L = QList<int>;
        QTest::newRow("first page") << "first" << 25 << 2 << 60 << true << L{1} << 1 << 1 << L{60} << L{0, 24};
        // The total is announced one time for two replies, because the second reply repeats 60 and
        // nothing has changed.
        QTest::newRow("next page") << "next" << 50 << 3 << 60 << true << L{1, 2} << 2 << 2 << L{60} << L{0, 24, 25, 49};
        QTest::newRow("same request twice") << "twice" << 25 << 2 << 60 << true << L{1} << 1 << 1 << L{60} << L{0, 24};
        // Both requests ask for page 1, since the aborted one never moved the counter on. The
        // abort ends with its own requestDone and a count of 0; the second reply then brings the
        // 60.
        QTest::newRow("different request aborts")
            << "different" << 25 << 2 << 60 << true << L{1, 1} << 2 << 2 << L{0, 60} << L{0, 24};
        QTest::newRow("failed page, then the same page again")
            << "failed" << 25 << 2 << 60 << true << L{1, 1} << 2 << 2 << L{0, 60} << L{0, 24};
        // Unlike an HTTP error, a reply that cannot be read is taken as an empty page: the counter
        // moves to 2, the total becomes 0 and paging ends.
        QTest::newRow("non-JSON reply") << "nonjson" << 0 << 2 << 0 << false << L{1} << 1 << 1 << L{0} << L{};
        // Without a total the number of rows held takes its place, so 25 of 25 are there and
        // nothing more is fetched.
        QTest::newRow("total missing") << "nototal" << 25 << 2 << 25 << false << L{1} << 1 << 1 << L{25} << L{0, 24};
        QTest::newRow("one object instead of an array")
            << "single" << 1 << 2 << 60 << true << L{1} << 1 << 1 << L{60} << L{0, 0};
        // After the reset the model is as new, with page 1 and a total of -1. requestDone still
        // comes so that a busy display can end, but no count is announced.
        QTest::newRow("reset while a reply is held") << "reset" << 0 << 1 << -1 << true << L{1} << 1 << 1 << L{} << L{};
    }

    void paging()
    {
        QFETCH(QString, scenario);
        PagedStations model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Observed seen;
        observe(&model, &seen);
        // A timeout in here returns from the lambda and not from the test: the test is marked as
        // failed, yet the lines after the call still run.
        auto settle = [&model] { QTRY_COMPARE_WITH_TIMEOUT(model.pendingRequests, 0, 15000); };

        if (scenario == "first") {
            model.fetchPage();
            settle();
        } else if (scenario == "next") {
            model.fetchPage();
            settle();
            model.fetchPage();
            settle();
        } else if (scenario == "twice") {
            fault("hold");
            model.fetchPage();
            // Sent while the first reply is held. An equal request that is still pending must be
            // dropped, so the portal sees one.
            model.fetchPage();
            QTRY_COMPARE(held(), 1);
            release();
            settle();
        } else if (scenario == "different") {
            fault("hold");
            model.keyword = "a";
            model.fetchPage();
            // Waits until "a" has reached the portal. Otherwise the abort could come before it was
            // sent, and the log would not hold the two requests expected below.
            QTRY_COMPARE(held(), 1);
            model.keyword = "b";
            model.fetchPage(); // aborts "a": its requestDone and count 0 come at once
            // Compared without waiting, because the abort has to report within the call to
            // fetchPage().
            QCOMPARE(seen.done, 1);
            QCOMPARE(seen.counts, QList<int>{0});
            QTRY_COMPARE(requests().size(), 2);
            release();
            settle();
            QCOMPARE(requests().at(1).toObject().value("json").toObject().value("stichwort").toString(), QString("b"));
        } else if (scenario == "failed") {
            // The fault applies to one request, so the second attempt gets the normal page.
            fault("http500", 1);
            model.fetchPage();
            settle();
            QCOMPARE(model.rowCount(), 0);
            // The page and the total are as they were before the request, which is what makes the
            // next fetchPage() ask for page 1 again.
            QCOMPARE(model.page, 1);
            QCOMPARE(model.total, -1);
            model.fetchPage();
            settle();
        } else if (scenario == "nonjson" || scenario == "nototal" || scenario == "single") {
            // In these three scenarios the scenario's name is also the name of the portal fault.
            fault(scenario);
            model.fetchPage();
            settle();
        } else if (scenario == "reset") {
            fault("hold");
            model.fetchPage();
            QTRY_COMPARE(held(), 1);
            // The reset comes before the reply is let go, so the late answer meets a model that no
            // longer wants it and must add no rows.
            model.resetContent();
            release();
            QTRY_COMPARE_WITH_TIMEOUT(seen.done, 1, 15000);
            QCOMPARE(model.pendingRequests, 0);
        }

        QFETCH(int, rows);
        QFETCH(int, page);
        QFETCH(int, total);
        QFETCH(bool, canFetchMore);
        QFETCH(QList<int>, sentPages);
        QFETCH(int, started);
        QFETCH(int, done);
        QFETCH(QList<int>, counts);
        QFETCH(QList<int>, inserts);

        QCOMPARE(model.rowCount(), rows);
        QCOMPARE(model.page, page);
        QCOMPARE(model.total, total);
        QCOMPARE(model.canFetchMore(QModelIndex()), canFetchMore);
        QCOMPARE(model.pendingRequests, 0);
        QVERIFY(model.lastRequest.isEmpty());
        QList<int> pages;
        // A page that is missing or sent as a string reads as -1 and fails the compare, so this
        // also checks that the page goes out as a number.
        for (const QJsonValue& r : requests())
            pages << r.toObject().value("json").toObject().value("page").toInt(-1);
        QCOMPARE(pages, sentPages);
        QCOMPARE(seen.started, started);
        QCOMPARE(seen.done, done);
        QCOMPARE(seen.counts, counts);
        QList<int> flat;
        for (const auto& r : qAsConst(seen.inserts))
            flat << r.first << r.second;
        QCOMPARE(flat, inserts);
        QVERIFY2(!seen.rowsVisibleEarly, "rows became visible before beginInsertRows");
        // Rows are in reply order and read back through the roles.
        for (int i = 0; i < rows; ++i)
            QCOMPARE(model.index(i, 0).data(kalvoroDataModel::IdRole).toString(), QString::number(1000 + i));
    }

    // The leaves backed by the database hand their own reply object to the base.
    void directReplyAppendsAfterExistingRows()
    {
        // No request is involved: addRows() gets the replies directly. The page counter still goes
        // from 1 to 3 over two replies, while requestStarted and requestDone stay silent.
        PagedStations model;
        Observed seen;
        observe(&model, &seen);
        model.addRows(QJsonObject{{"total", 3}, {"stationList", QJsonObject{{"station", stations(0, 2)}}}});
        model.addRows(QJsonObject{{"total", 3}, {"stationList", QJsonObject{{"station", stations(2, 1)}}}});
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.page, 3);
        QCOMPARE(model.canFetchMore(QModelIndex()), false);
        QCOMPARE(seen.counts, QList<int>{3});
        QCOMPARE(seen.inserts, (QList<QPair<int, int>>{{0, 1}, {2, 2}}));
        QCOMPARE(seen.started + seen.done, 0);
        // A reply without rows still moves the page on and announces nothing.
        model.addRows(QJsonObject{{"total", 3}});
        QCOMPARE(model.page, 4);
        QCOMPARE(seen.inserts.size(), 2);
    }

    // The portal's "total" as the list shows it (one page of rows, then the paging a view would do):
    // never below the rows shown, nothing beyond what an int holds, and paging that ends.
    void announcedTotals_data()
    {
        QTest::addColumn<QString>("total");  // the reply's "total" member as it is written; empty: none
        QTest::addColumn<int>("firstRows");  // rows of page 1
        QTest::addColumn<int>("secondRows"); // rows of page 2 (and of any later page)
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<bool>("moreAfterFirst");
        QTest::addColumn<int>("pagesSent");
        QTest::addColumn<int>("rows");

        using L = QList<int>;
        // Too large for an int, so the announced number is discarded and the one row that is
        // listed becomes the total.
        QTest::newRow("2^41") << "2199023255552" << 1 << 1 << L{1} << false << 1 << 1;
        QTest::newRow("1e308") << "1e308" << 1 << 1 << L{1} << false << 1 << 1;
        QTest::newRow("one beyond int") << "2147483648" << 3 << 3 << L{3} << false << 1 << 3;
        QTest::newRow("-5") << "-5" << 1 << 1 << L{1} << false << 1 << 1;
        QTest::newRow("-1e308") << "-1e308" << 2 << 2 << L{2} << false << 1 << 2;
        QTest::newRow("a string") << "\"60\"" << 1 << 1 << L{1} << false << 1 << 1;
        QTest::newRow("null") << "null" << 1 << 1 << L{1} << false << 1 << 1;
        QTest::newRow("missing") << "" << 1 << 1 << L{1} << false << 1 << 1;
        QTest::newRow("0 while a row is listed") << "0" << 1 << 1 << L{1} << false << 1 << 1;
        // Five rows are listed although 2 are announced. The total is raised to 5, which also
        // means nothing more is fetched.
        QTest::newRow("below the rows of the page") << "2" << 5 << 5 << L{5} << false << 1 << 5;
        // The total goes from -1, not known, to 0, so the count is announced although no row
        // arrives.
        QTest::newRow("0 and no rows") << "0" << 0 << 0 << L{0} << false << 1 << 0;
        QTest::newRow("as announced, two pages") << "4" << 2 << 2 << L{4} << true << 2 << 4;
        // 3.7 is cut to 3. The first page brings 2 rows, so more is expected; the second brings 1,
        // and 3 of 3 ends the paging.
        QTest::newRow("fraction") << "3.7" << 2 << 1 << L{3} << true << 2 << 3;
        // A count within range is believed: pages go out only as they are asked for, one each.
        QTest::newRow("int max, later pages empty") << "2147483647" << 2 << 0 << L{2147483647} << true << 5 << 2;
        // The empty pages never bring the rows up to 60, so the model stays willing to fetch and
        // the test's own limit of five pages ends it. The total remains 60.
        QTest::newRow("more announced than sent") << "60" << 25 << 0 << L{60} << true << 5 << 25;
    }

    void announcedTotals()
    {
        QFETCH(QString, total);
        QFETCH(int, firstRows);
        QFETCH(int, secondRows);
        QFETCH(QList<int>, counts);
        QFETCH(bool, moreAfterFirst);
        QFETCH(int, pagesSent);
        QFETCH(int, rows);

        // Written by hand, so the program's own JSON reader meets the number as the portal sends it.
        auto rawPage = [&](int page, int first, int n) {
            const QByteArray list = QJsonDocument(stations(first, n)).toJson(QJsonDocument::Compact);
            QString body = "{\"status\":0,";
            if (!total.isEmpty())
                body += "\"total\":" + total + ",";
            body += "\"stationList\":{\"station\":" + QString::fromUtf8(list) + "}}";
            const QJsonObject setup{{"action", "getSenderMobile"}, {"page", page}, {"body", body}};
            portal().post("/_sim/reply", QJsonDocument(setup).toJson(QJsonDocument::Compact));
        };
        rawPage(1, 0, firstRows);
        // Page p starts after the first page and the p - 2 pages before it. With firstRows 2 and
        // secondRows 1, page 3 starts at station 3. Five pages match the limit of the paging loop
        // below.
        for (int p = 2; p <= 5; ++p)
            rawPage(p, firstRows + (p - 2) * secondRows, secondRows);

        PagedStations model;
        ModelTester tester(&model);
        Observed seen;
        observe(&model, &seen);
        auto settle = [&model] { QTRY_COMPARE_WITH_TIMEOUT(model.pendingRequests, 0, 15000); };

        model.fetchPage();
        settle();
        QCOMPARE(model.rowCount(), firstRows);
        // This holds after the first page and again after the last, whatever the portal announced.
        QVERIFY(model.total >= model.rowCount());
        QCOMPARE(model.canFetchMore(QModelIndex()), moreAfterFirst);

        // A view at the end of the list asks while it may, up to five pages here.
        for (int asked = 1; model.canFetchMore(QModelIndex()) && asked < 5; ++asked) {
            model.fetchPage();
            settle();
        }
        // In the table, five pages means that the limit stopped the loop and the model could still
        // fetch. Any smaller number means that the model ended the paging itself.
        QCOMPARE(model.canFetchMore(QModelIndex()), pagesSent == 5);
        // Each reply moves the counter by one, those without rows included, so after five pages it
        // is 6.
        QCOMPARE(model.page, pagesSent + 1);
        QCOMPARE(requests().size(), pagesSent);
        QCOMPARE(model.rowCount(), rows);
        QCOMPARE(model.total, counts.last());
        QCOMPARE(seen.counts, counts);
        QVERIFY(model.total >= model.rowCount());
        QVERIFY2(!seen.rowsVisibleEarly, "rows became visible before beginInsertRows");
    }

    void cleanupTestCase()
    {
        stopPortal();
        Database::destroyInstance();
    }
};

HALVANA_TEST_MAIN_CORE(tst_kalvoroDataModel)
#include "tst_kalvoroDataModel.moc"
