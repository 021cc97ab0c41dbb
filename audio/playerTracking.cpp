/*
 * Measures a playback between construction, playStart() and destruction, where the destructor
 * writes at most one row.
 */
#include "audio/playerTracking.h"

#include "base/AsciiDate.h"
#include "base/Clock.h"
#include "data/Database.h"

namespace {
const QString kStamp = QStringLiteral("yyyyMMddhhmmss");
}

playerTracking::playerTracking(QObject* parent)
    : QObject(parent)
    , start(Clock::now())
{ }

playerTracking::~playerTracking()
{
    const QDateTime now = Clock::now();
    // connectSeconds is still -1 when no stream started; a stream heard for under two seconds
    // leaves no stream row either.
    if (connectSeconds >= 0 && start.secsTo(now) >= 2) {
        Database::instance()->addUsageTracking(streamId, AsciiDate::format(start, kStamp),
                                               AsciiDate::format(now, kStamp), url, connectSeconds);
    } else if (!podcastId.isEmpty()) {
        Database::instance()->addPodcastTracking(podcastId);
    }
}

void playerTracking::playStart(QString id, QString streamUrl)
{
    const QDateTime now = Clock::now();
    // Until now start held the construction time: built at 12:00:00 and sounding at 12:00:03 gives
    // 3, then start moves to 12:00:03 for the listening time.
    connectSeconds = int(start.secsTo(now));
    start = now;
    streamId = id;
    url = streamUrl;
}

void playerTracking::playStart(QString id)
{
    podcastId = id;
}
