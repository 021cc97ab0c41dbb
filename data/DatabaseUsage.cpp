#include "data/Database.h"
#include "data/StoreWriteQueue.h"

// Usage rows are written when the store lets it: a playback (or a recording in the recorder)
// never waits for the other process's lock.
void Database::addUsageTracking(QString streamId, QString von, QString bis, QString url, int durationConnect)
{
    StoreWriteQueue::instance()->enqueue(
        QStringLiteral("insert into listen_time (stream_id,von,bis,url,durationconnect) "
                       "values (:streamid,:von,:bis,:url,:dc)"),
        {{QStringLiteral(":streamid"), streamId},
         {QStringLiteral(":von"), von},
         {QStringLiteral(":bis"), bis},
         {QStringLiteral(":url"), url},
         {QStringLiteral(":dc"), durationConnect}});
}

void Database::addPodcastTracking(QString podcastId)
{
    StoreWriteQueue::instance()->enqueue(QStringLiteral("insert into podcast_usage (podcast_id) values (:podcastid)"),
                                         {{QStringLiteral(":podcastid"), podcastId}});
}
