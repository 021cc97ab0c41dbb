/*
 * Fetches the subscribed podcasts page by page, passing the current page number straight to the
 * request without a filter selection.
 */
#include "models/podcastMyDataModelDaemon.h"

#include "data/WebActions.h"

podcastMyDataModelDaemon::podcastMyDataModelDaemon(QObject* parent)
    : podcastMyDataModel(parent)
{ }

void podcastMyDataModelDaemon::fetchMore(const QModelIndex& parent)
{
    Q_UNUSED(parent)
    doFetchMore(WebActions::subscribedPodcasts(page));
}
