/*
 * Loads the wish lists page by page and presents each as a row with a label, an id and its two
 * search terms. The raw JSON object of a list is kept as the row, and data() derives the values
 * from it on each call.
 */
#include "models/broadcastsWishlistDataModel.h"

#include "data/ReplyList.h"
#include "data/RowValue.h"
#include "data/WebActions.h"

broadcastsWishlistDataModel::broadcastsWishlistDataModel(QObject* parent)
    : kalvoroDataModel(parent)
{ }

QVariant broadcastsWishlistDataModel::data(const QModelIndex& index, int role) const
{
    const QJsonObject* row = rowAt(index);
    if (!row)
        return QVariant();
    const QString keyword = RowValue::text(*row, QStringLiteral("stichwort"));
    const QString genre = RowValue::text(*row, QStringLiteral("genre"));
    switch (role) {
    case Qt::DisplayRole: {
        QString text = keyword;
        // The plus sign appears only between two terms: "Krimi" and "Serie" with a count of 3 give
        // "Krimi + Serie(3)", while "Krimi" alone gives "Krimi(3)".
        if (!keyword.isEmpty() && !genre.isEmpty())
            text += QStringLiteral(" + ");
        // The filter tree cuts the name before the last "(", so no blank goes in front of it.
        return text + genre + QLatin1Char('(') + QString::number(RowValue::int64(row->value(QStringLiteral("count"))))
               + QLatin1Char(')');
    }
    case IdRole:
        return RowValue::idText(row->value(QStringLiteral("id")));
    case GenreRole:
        return genre;
    case WishKeywordRole:
        return keyword;
    case ItemTypeRole:
        return int(WishlistItem);
    default:
        return QVariant();
    }
}

void broadcastsWishlistDataModel::fetchMore(const QModelIndex& parent)
{
    Q_UNUSED(parent)
    filtered = false;
    // The request takes nothing but the page, so filtered stays false for this list.
    doFetchMore(WebActions::wishLists(page));
}

int broadcastsWishlistDataModel::onAddRows(const QJsonObject& reply)
{
    const QJsonArray lists = ReplyList::items(reply, QStringLiteral("wishListList"), QStringLiteral("wishList"));
    for (const QJsonValue& v : lists)
        stageRow(v.toObject());
    return lists.size();
}
