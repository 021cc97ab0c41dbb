/*
 * Turns the panel's selection and keyword into SQL text with named placeholders, and keeps the
 * matching values in m_values for bind. The constructor gives each placeholder a numbered name and
 * stores its value under the same name, so text and values stay in step. A caller builds its
 * statement with condition, prepares it and then calls bind.
 */
#include "models/LocalRecordingFilter.h"

#include "base/FilterSource.h"
#include "models/FilterItem.h"

#include <QSqlQuery>
#include <QStringList>

namespace {
// A genre id as an integer; anything else is no id.
bool parseId(const QString& text, qint64* id)
{
    bool ok = false;
    *id = text.trimmed().toLongLong(&ok);
    return ok;
}
}

LocalRecordingFilter::LocalRecordingFilter(const QString& columnPrefix)
    : condition(QStringLiteral(" AND 1"))
{
    const QString keyword = FilterSource::currentKeyword();
    const QList<FilterItem*> selection = FilterSource::currentSelection();

    // Each chosen genre with its sub-genres; the last genre chosen decides whether they count.
    QList<qint64> genreIds;
    int lastGenre = 0;
    for (const FilterItem* item : selection) {
        if (!item || item->type != FilterItem::Genre)
            continue;
        genreIds.append(item->id);
        // An item with id 4 and ids "17" and "x" adds 4 and 17.
        for (const QString& sub : item->ids) {
            qint64 id = 0;
            if (parseId(sub, &id))
                genreIds.append(id);
        }
        lastGenre = item->id;
    }

    // An id of 0 in the last genre item drops the whole genre part, even if earlier ids were
    // collected.
    if (lastGenre != 0) {
        filtered = true;
        QStringList parts;
        for (int i = 0; i < genreIds.size(); ++i) {
            // With prefix "lr." the first part reads lr.genreIds like '%[' || :genre0 || ']%'. The
            // name must stay outside the quotes, or SQL would read it as plain text.
            const QString name = QStringLiteral(":genre%1").arg(i);
            // Ids are stored as "[4][17]": the brackets keep 4 from matching 14.
            parts << QStringLiteral("%1genreIds like '%[' || %2 || ']%'").arg(columnPrefix, name);
            m_values.append({name, genreIds.at(i)});
        }
        condition += QStringLiteral(" AND (") + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }

    if (!keyword.isEmpty()) {
        filtered = true;
        QStringList parts;
        const char* const columns[] = {"channelName", "genreText", "title", "description"};
        for (int i = 0; i < 4; ++i) {
            const QString name = QStringLiteral(":keyword%1").arg(i);
            parts << QStringLiteral("%1%2 like '%' || %3 || '%'").arg(columnPrefix, QLatin1String(columns[i]), name);
            m_values.append({name, keyword});
        }
        condition += QStringLiteral(" AND (") + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
}

void LocalRecordingFilter::bind(QSqlQuery& query) const
{
    for (const auto& v : m_values)
        query.bindValue(v.first, v.second);
}
