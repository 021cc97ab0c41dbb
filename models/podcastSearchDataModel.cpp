#include "models/podcastSearchDataModel.h"

#include "data/WebActions.h"
#include "models/FilterItem.h"
#include "models/FilterSelection.h"

#include <QJsonArray>

podcastSearchDataModel::podcastSearchDataModel(QObject* parent)
    : podcastDataModel(parent)
{
}

void podcastSearchDataModel::fetchMore(const QModelIndex& parent)
{
    Q_UNUSED(parent)
    filtered = false;
    const FilterSelection sel;
    const QJsonObject request = WebActions::podcastSearch(page, sel.items, sel.keyword);
    filtered = sel.filters({FilterItem::Genre, FilterItem::Country, FilterItem::Language});
    doFetchMore(request);
}

int podcastSearchDataModel::onAddRows(const QJsonObject& reply)
{
    const QJsonValue member = reply.value(QStringLiteral("podcastList")).toObject().value(QStringLiteral("podcast"));
    QJsonArray podcasts = member.toArray();
    if (podcasts.isEmpty() && reply.value(QStringLiteral("total")).toInt() > 0 && member.isObject())
        podcasts = QJsonArray{member};
    for (const QJsonValue& p : qAsConst(podcasts))
        stageRow(p.toObject());
    return podcasts.size();
}
