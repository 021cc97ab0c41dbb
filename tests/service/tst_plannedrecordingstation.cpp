// A planned recording's station is asked for afresh when the recording starts, not taken from
// a cache that may be days old.
#include "data/Database.h"
#include "service/PlannedRecordingStation.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QSqlQuery>

// Tells a cached station answer from a fetched one by counting the requests that reach the test
// portal: each lookup waits for its answer, so the count is settled when it is compared.
class tst_plannedrecordingstation : public PortalTestCase
{
    Q_OBJECT

    int stationRequests() { return requests("getStationDetailRaw").size(); }
    bool lookUp(const QString& id)
    {
        // The spy must exist before the request: an answer given during the call is already
        // counted, and waiting for another would time out after 10 s.
        QSignalSpy answered(Database::instance(), &Database::stationDetailResp);
        Database::getStationDetails(id);
        return answered.count() > 0 || answered.wait(10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startPortal());
        TestDatabase::fresh();
    }

    void cachedStationForgotten()
    {
        QVERIFY(lookUp("4701"));
        QVERIFY(lookUp("4701"));
        QCOMPARE(stationRequests(), 1); // the second from the cache

        QSqlQuery q;
        QVERIFY(q.exec("insert into localRecordings (status,channelId,startTime,endTime,title) values "
                       "(0,'4701','20240115200000','20240115210000','Jazz')"));
        // The call takes the recording's row id, not the station's, and returns the station it
        // forgot.
        const QString id = q.lastInsertId().toString();
        QCOMPARE(PlannedRecordingStation::forgetCachedDetails(id), QString("4701"));
        QVERIFY(lookUp("4701"));
        QCOMPARE(stationRequests(), 2);

        // No recording has id 999, so nothing is forgotten and the count stays at 2.
        QCOMPARE(PlannedRecordingStation::forgetCachedDetails("999"), QString());
        QVERIFY(lookUp("4701"));
        QCOMPARE(stationRequests(), 2);
    }
};

HALVANA_TEST_MAIN_CORE(tst_plannedrecordingstation)
#include "tst_plannedrecordingstation.moc"
