#pragma once
#include <QHash>
#include <QJsonObject>
#include <QModelIndex>

#include <cmath>

// The one form of a looked-up id: an integer in any spelling ("4711", " 4711", "4711.0", the JSON
// number 4711) reads as its decimal text; any other key (a broadcast key) stays as it is.
struct DetailKey
{
    static QString of(const QString& id)
    {
        const QString t = id.trimmed();
        bool ok = false;
        const qint64 n = t.toLongLong(&ok);
        if (ok)
            return QString::number(n);
        const double d = t.toDouble(&ok);
        if (ok && std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return QString::number(qint64(d));
        return id;
    }
    static bool same(const QString& a, const QString& b) { return of(a) == of(b); }
};

// One of the store's detail models: a list model of a row family that only the store fills,
// one looked-up record per row. Rows never move or go away, so every index a reader keeps stays
// valid; a record looked up again replaces its row in place, so the model holds one row per key
// however often the lookup caches are cleared. Nothing is fetched from a source.
template <class Family>
class DetailModel : public Family
{
public:
    DetailModel()
        : Family(nullptr)
    { }

    // A row of its own, never replaced (a temporary holder's rows).
    QModelIndex append(const QJsonObject& row)
    {
        const int r = this->rows.size();
        this->beginInsertRows(QModelIndex(), r, r);
        this->rows.append(new QJsonObject(row));
        this->endInsertRows();
        return this->index(r, 0);
    }

    // The row of key: replaced when the key has one, else appended. An empty key appends.
    QModelIndex put(const QString& key, const QJsonObject& row)
    {
        if (key.isEmpty())
            return append(row);
        const QString k = DetailKey::of(key);
        const auto it = m_rowOf.constFind(k);
        if (it != m_rowOf.constEnd()) {
            *this->rows[it.value()] = row;
            const QModelIndex changed = this->index(it.value(), 0);
            emit this->dataChanged(changed, changed);
            return changed;
        }
        const QModelIndex added = append(row);
        m_rowOf.insert(k, added.row());
        return added;
    }

    bool canFetchMore(const QModelIndex& parent) const override
    {
        Q_UNUSED(parent)
        return false;
    }
    void fetchMore(const QModelIndex& parent) override { Q_UNUSED(parent) }

private:
    QHash<QString, int> m_rowOf;
};
