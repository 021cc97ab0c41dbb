/*
 * Turns the current filter selection into a podcast search request for one page and stages the
 * podcasts of the reply as rows.
 */
#include "models/podcastSearchDataModel.h"

#include "data/ReplyList.h"
#include "data/WebActions.h"
#include "models/FilterItem.h"
#include "models/FilterSelection.h"

#include <QJsonArray>

podcastSearchDataModel::podcastSearchDataModel(QObject* parent)
    : podcastDataModel(parent)
{ }

void podcastSearchDataModel::fetchMore(const QModelIndex& parent)
{
    Q_UNUSED(parent)
    filtered = false;
    const FilterSelection sel;
    const QJsonObject request = WebActions::podcastSearch(page, sel.items, sel.keyword);
    // Set before the request is handed over, so the flag already matches this selection when the
    // reply is handled.
    filtered = sel.filters({FilterItem::Genre, FilterItem::Country, FilterItem::Language});
    doFetchMore(request);
}

int podcastSearchDataModel::onAddRows(const QJsonObject& reply)
{
    const QJsonArray podcasts = ReplyList::items(reply, QStringLiteral("podcastList"), QStringLiteral("podcast"));
    for (const QJsonValue& p : qAsConst(podcasts))
        stageRow(p.toObject());
    return podcasts.size();
}
