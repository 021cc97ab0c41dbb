#include "data/Database.h"
#include "data/SqlExec.h"

#include <QSqlQuery>

void Database::addUsageTracking(QString streamId, QString von, QString bis, QString url, int durationConnect)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("insert into listen_time (stream_id,von,bis,url,durationconnect) values "
                             "(:streamid,:von,:bis,:url,:dc)"));
    q.bindValue(QStringLiteral(":streamid"), streamId);
    q.bindValue(QStringLiteral(":von"), von);
    q.bindValue(QStringLiteral(":bis"), bis);
    q.bindValue(QStringLiteral(":url"), url);
    q.bindValue(QStringLiteral(":dc"), durationConnect);
    SqlExec::run(q);
}

void Database::addPodcastTracking(QString podcastId)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("insert into podcast_usage (podcast_id) values (:podcastid)"));
    q.bindValue(QStringLiteral(":podcastid"), podcastId);
    SqlExec::run(q);
}
