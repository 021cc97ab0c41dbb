#pragma once
#include <QJsonObject>
#include <QModelIndex>

// One of the store's detail models: a list model of a row family that only the store fills,
// one looked-up record per row. Rows are appended and never move or go away, so every index
// a reader keeps stays valid; nothing is fetched from a source.
template <class Family>
class DetailModel : public Family
{
public:
    DetailModel()
        : Family(nullptr)
    {
    }

    QModelIndex append(const QJsonObject& row)
    {
        const int r = this->rows.size();
        this->beginInsertRows(QModelIndex(), r, r);
        this->rows.append(new QJsonObject(row));
        this->endInsertRows();
        return this->index(r, 0);
    }

    bool canFetchMore(const QModelIndex& parent) const override
    {
        Q_UNUSED(parent)
        return false;
    }
    void fetchMore(const QModelIndex& parent) override { Q_UNUSED(parent) }
};
