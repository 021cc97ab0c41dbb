/*
 * Checks a list model that loads a whole named list in one request, without pages. fetchMore()
 * sends the list name, the reply's entries become rows, and comparing the rows with the total
 * decides whether another fetch may go out. Since the request has no page, a repeated fetch brings
 * the same entries again and appends them. The tests give the portal a reply or a fault, load a
 * model and then compare its rows, its roles and the number of requests the portal has logged.
 */
#include "ModelTestUtil.h"

#include "models/kvListenDataModel.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QSignalSpy>

class tst_kvListenDataModel : public PortalTestCase
{
    Q_OBJECT

    void setReply(const QJsonObject& reply) { PortalTestCase::setReply("getListen", reply); }
    void fault(const QString& f, int times = 0) { PortalTestCase::fault("getListen", f, times); }
    QJsonArray requests() { return PortalTestCase::requests("getListen"); }

    // The ids are JSON numbers, but the model gives them out as strings. Two of them have seven
    // digits, more than the six that QString::number() prints for a double by default, so 1234567
    // would come out as 1.23457e+06 if it were formatted that way.
    static QJsonObject genreEntry()
    {
        return QJsonObject{{"id", 1234567},
                           {"name", "Jazz"},
                           {"genre", "Musik"},
                           {"logo", "/images/jazz.png"},
                           {"sub", QJsonObject{{"entry", QJsonArray{QJsonObject{{"id", 71}, {"name", "Swing"}},
                                                                    QJsonObject{{"id", 1234568}, {"name", "Bebop"}},
                                                                    QJsonObject{{"id", 73}, {"name", "Cool"}}}}}}};
    }
    // The total is passed separately from the entries, so a test can announce 5 while it sends 1.
    static QJsonObject listReply(const QJsonArray& entries, int total)
    {
        return QJsonObject{{"status", 0}, {"total", total}, {"list", QJsonObject{{"entry", entries}}}};
    }

private slots:
    void initTestCase()
    {
        TestDatabase::fresh();
        QVERIFY(startPortal());
    }

    void init() { resetPortal(); }

    // Two readers find the list empty before the reply: one request, one insert notice.
    void oneRequestForTwoReaders()
    {
        setReply(listReply(QJsonArray{genreEntry(), QJsonObject{{"id", 5}, {"name", "Pop"}}}, 2));
        // Held so that the second reader finds the list still empty. With the reply already in,
        // its row count check would skip the fetch and prove nothing.
        fault("hold", 1);
        kvListenDataModel model(nullptr, "sprache");
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy started(&model, &kalvoroDataModel::requestStarted);
        for (int reader = 0; reader < 2; ++reader) {
            // Both readers pass this check, as a pending request does not fill the list. It is the
            // model that has to merge the two fetches into one.
            if (model.rowCount() == 0 && model.canFetchMore(QModelIndex()))
                model.fetchMore(QModelIndex());
        }
        QTRY_COMPARE(held(), 1);
        releaseHeld();
        QTRY_COMPARE(model.pendingRequests, 0);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(requests().size(), 1);
        QCOMPARE(started.count(), 1);
        // Complete: a further fetch sends nothing. (The tester fetches on every notice, even
        // before rows arrive, which no view does; it checks the loaded list.)
        ModelTester tester(&model);
        model.fetchMore(QModelIndex());
        // Checked straight after the call and without a wait: a request that had been started
        // would still be pending here.
        QCOMPARE(model.pendingRequests, 0);

        // The request is the list name only: no "page", no filter.
        const QJsonObject sent = requests().at(0).toObject().value("json").toObject();
        QCOMPARE(sent.value("actionName").toString(), QString("getListen"));
        QCOMPARE(sent.value("liste").toString(), QString("sprache"));
        QVERIFY(!sent.contains("page"));
        QCOMPARE(model.filtered, false);
    }

    void roles_data()
    {
        QTest::addColumn<int>("role");
        // Each role is read in two ways: from a row of the loaded model, and from a JSON entry
        // handed straight to data(). The two can differ, so each has its own expected value.
        QTest::addColumn<QVariant>("throughIndex");
        QTest::addColumn<QVariant>("throughObject");
        const QJsonArray subs = genreEntry().value("sub").toObject().value("entry").toArray();
        QTest::newRow("0 name") << 0 << QVariant("Jazz") << QVariant("Jazz");
        QTest::newRow("256 id") << 256 << QVariant("1234567") << QVariant("1234567");
        QTest::newRow("260 genre") << 260 << QVariant("Musik") << QVariant("Musik");
        // The entry does have a logo, yet reading the role through an index gives an invalid
        // value; just the object overload returns the path.
        QTest::newRow("262 logo only from the object") << 262 << QVariant() << QVariant("/images/jazz.png");
        QTest::newRow("263 sub-entries") << 263 << QVariant(subs) << QVariant(subs);
        // The ids of the sub-entries are collected in reply order and turned into strings, though
        // the reply has them as numbers.
        QTest::newRow("264 sub ids") << 264 << QVariant(QStringList{"71", "1234568", "73"})
                                     << QVariant(QStringList{"71", "1234568", "73"});
        QTest::newRow("258 invalid") << 258 << QVariant() << QVariant();
        QTest::newRow("290 invalid") << 290 << QVariant() << QVariant();
    }

    void roles()
    {
        QFETCH(int, role);
        QFETCH(QVariant, throughIndex);
        QFETCH(QVariant, throughObject);
        setReply(listReply(QJsonArray{genreEntry(), QJsonObject{{"id", 5}, {"name", "Pop"}}}, 2));
        kvListenDataModel model(nullptr, "genre");
        model.fetchMore(QModelIndex());
        QTRY_COMPARE(model.rowCount(), 2);
        COMPARE_VALUE(model.index(0, 0).data(role), throughIndex);
        COMPARE_VALUE(model.data(genreEntry(), role), throughObject);
        // An entry without "sub" has no sub-entries.
        if (role == 263)
            COMPARE_VALUE(model.index(1, 0).data(role), QVariant(QJsonArray()));
        // The second entry has no "sub", and the result must be an empty list of the right type,
        // not an invalid value.
        if (role == 264)
            COMPARE_VALUE(model.index(1, 0).data(role), QVariant(QStringList()));
        // The list has rows 0 and 1, so row 2 is one past the end and must give no value for any
        // role.
        QVERIFY(!model.index(2, 0).data(role).isValid());
    }

    void replies_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("canFetchMore");
        QTest::newRow("complete") << listReply(QJsonArray{genreEntry()}, 1) << 1 << false;
        // A lone object is not accepted in place of the array, so there are 0 rows against a total
        // of 1 and the list counts as incomplete.
        QTest::newRow("single object gives no rows")
            << QJsonObject{{"total", 1}, {"list", QJsonObject{{"entry", genreEntry()}}}} << 0 << true;
        // With no total the entries received are taken as the whole list.
        QTest::newRow("no total: complete")
            << QJsonObject{{"list", QJsonObject{{"entry", QJsonArray{genreEntry()}}}}} << 1 << false;
        // One row of five announced leaves the list incomplete, so it may be fetched again.
        QTest::newRow("total above the entries") << listReply(QJsonArray{genreEntry()}, 5) << 1 << true;
        QTest::newRow("no list") << QJsonObject{{"total", 0}} << 0 << false;
    }

    void replies()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(int, rows);
        QFETCH(bool, canFetchMore);
        setReply(reply);
        kvListenDataModel model(nullptr, "genre");
        model.fetchMore(QModelIndex());
        QTRY_COMPARE(model.pendingRequests, 0);
        QCOMPARE(model.rowCount(), rows);
        QCOMPARE(model.canFetchMore(QModelIndex()), canFetchMore);
        if (canFetchMore) {
            // The same request goes out again and appends the entries once more.
            model.fetchMore(QModelIndex());
            QTRY_COMPARE(model.pendingRequests, 0);
            // Nothing is replaced or compared by id. One row becomes two, and for the single
            // object 0 stays 0.
            QCOMPARE(model.rowCount(), 2 * rows);
            QCOMPARE(requests().size(), 2);
        }
    }

    // A failed load leaves the list empty and incomplete, so the next reader asks again.
    void failedLoadIsAskedAgain()
    {
        // The fault applies to the first request, so the retry below meets a working portal.
        fault("http500", 1);
        kvListenDataModel model(nullptr, "land");
        QSignalSpy counts(&model, &kalvoroDataModel::totalCountChanged);
        model.fetchMore(QModelIndex());
        QTRY_COMPARE(model.pendingRequests, 0);
        QCOMPARE(model.rowCount(), 0);
        // Listeners are told a count of 0, but the stored total stays at -1, which stands for "not
        // loaded". An empty list that did load has a total of 0 and is not fetched again.
        QCOMPARE(model.total, -1);
        QCOMPARE(counts.count(), 1);
        QCOMPARE(counts.at(0).at(0).toInt(), 0);
        QVERIFY(model.canFetchMore(QModelIndex()));
        model.fetchMore(QModelIndex());
        QTRY_COMPARE(model.pendingRequests, 0);
        // The second request shows that the failed one is not mistaken for a duplicate still under
        // way.
        QCOMPARE(requests().size(), 2);
    }

    void cleanupTestCase()
    {
        stopPortal();
        Database::destroyInstance();
    }
};

HALVANA_TEST_MAIN_CORE(tst_kvListenDataModel)
#include "tst_kvListenDataModel.moc"
