/*
 * Sends the same kind of selection as the podcast search to a different action; replies go through
 * the inherited onAddRows().
 */
#include "models/podcastSkinDefineDataModel.h"

#include "data/WebActions.h"
#include "models/FilterItem.h"
#include "models/FilterSelection.h"

podcastSkinDefineDataModel::podcastSkinDefineDataModel(QObject* parent)
    : podcastSearchDataModel(parent)
{ }

void podcastSkinDefineDataModel::fetchMore(const QModelIndex& parent)
{
    Q_UNUSED(parent)
    filtered = false;
    // Read once, so the request and the flag rest on the same entries.
    const FilterSelection sel;
    const QJsonObject request = WebActions::skinPodcasts(page, sel.items, sel.keyword);
    filtered = sel.filters({FilterItem::Genre, FilterItem::Country, FilterItem::Language});
    doFetchMore(request);
}
