#include "data/Database.h"

// The recorder runs for days: without this, every later cycle would read the episode lists
// of its first one. Lookups on their way stay pending; a later lookup replaces its id's row.
void Database::clearPodcastHash()
{
    m_podcasts.cache.clear();
}

void Database::clearLocalPodcastHash()
{
    m_localPodcastCache.clear();
}
