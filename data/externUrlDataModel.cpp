/*
 * Answers the type, name and address roles from a row's JSON object; an index without a row and
 * other roles give an invalid QVariant.
 */
#include "data/externUrlDataModel.h"

#include "data/RowValue.h"

externUrlDataModel::externUrlDataModel(QObject* parent)
    : kalvoroDataModel(parent)
{ }

QVariant externUrlDataModel::data(const QModelIndex& index, int role) const
{
    const QJsonObject* row = rowAt(index);
    if (!row)
        return QVariant();
    switch (role) {
    case ItemTypeRole:
        return int(ExternUrlItem);
    case Qt::DisplayRole:
    case NameRole:
        return RowValue::text(*row, QStringLiteral("name"));
    case LinkRole:
        return RowValue::text(*row, QStringLiteral("url"));
    default:
        return QVariant();
    }
}
