/*
 * Looks up the channelId of a planned recording and drops that station's cached entry; with no row
 * or a failed query nothing is dropped and the result is empty.
 */
#include "service/PlannedRecordingStation.h"

#include "data/Database.h"
#include "data/SqlExec.h"

#include <QSqlQuery>

QString PlannedRecordingStation::forgetCachedDetails(const QString& localRecordingId)
{
    QString station;
    {
        QSqlQuery q;
        q.prepare(QStringLiteral("select channelId from localRecordings where id = ?"));
        q.addBindValue(localRecordingId);
        if (SqlExec::run(q) && q.next())
            station = q.value(0).toString();
    }
    if (!station.isEmpty())
        Database::instance()->removeStationFromHash(station);
    return station;
}
