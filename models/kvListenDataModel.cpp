/*
 * Loads one named choice list in a single request and serves its entries by role. There are two
 * data() overloads: the one for an index finds the row and admits a fixed set of roles, then hands
 * over to the one for a JSON object. The latter also works for sub-entries, which are not rows of
 * the model.
 */
#include "models/kvListenDataModel.h"

#include "data/RowValue.h"
#include "data/WebActions.h"

#include <QStringList>

kvListenDataModel::kvListenDataModel(QObject* parent, const QString& listName)
    : kalvoroDataModel(parent)
    , listName(listName)
{ }

QVariant kvListenDataModel::data(const QModelIndex& index, int role) const
{
    const QJsonObject* row = rowAt(index);
    if (!row)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case IdRole:
    case GenreRole:
    case SubEntriesRole:
    case SubEntryIdsRole:
        // The QJsonObject argument selects the other overload, so this is no recursion.
        return data(*row, role);
    default:
        return QVariant();
    }
}

QVariant kvListenDataModel::data(const QJsonObject& entry, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return RowValue::text(entry, QStringLiteral("name"));
    case IdRole:
        return RowValue::idText(entry.value(QStringLiteral("id")));
    case GenreRole:
        return RowValue::text(entry, QStringLiteral("genre"));
    case ImageRole:
        return RowValue::text(entry, QStringLiteral("logo"));
    case SubEntriesRole:
        // A missing "sub" or "entry", or an "entry" that is not an array, gives an empty array.
        return entry.value(QStringLiteral("sub")).toObject().value(QStringLiteral("entry")).toArray();
    case SubEntryIdsRole: {
        QStringList ids;
        // The ids follow the order of SubEntriesRole with one id per sub-entry, so position n in
        // both lists means the same one.
        const QJsonArray subs = entry.value(QStringLiteral("sub")).toObject().value(QStringLiteral("entry")).toArray();
        for (const QJsonValue& sub : subs)
            ids << RowValue::idText(sub.toObject().value(QStringLiteral("id")));
        return ids;
    }
    default:
        return QVariant();
    }
}

void kvListenDataModel::fetchMore(const QModelIndex& parent)
{
    // The request has no page: once complete, asking again would only duplicate the list.
    if (!canFetchMore(parent))
        return;
    doFetchMore(WebActions::choiceList(listName));
}

int kvListenDataModel::onAddRows(const QJsonObject& reply)
{
    // A reply without this structure stages nothing and returns 0.
    const QJsonArray entries = reply.value(QStringLiteral("list")).toObject().value(QStringLiteral("entry")).toArray();
    for (const QJsonValue& e : entries)
        stageRow(e.toObject());
    return entries.size();
}
