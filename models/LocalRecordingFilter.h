#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class QSqlQuery;

// The conditions of the local recording lists from the filter panel: the genre chosen (with
// its sub-genres) and the keyword. Every value is bound, so a quote in the keyword is just a
// character; "%" and "_" in it still act as LIKE wildcards.
class LocalRecordingFilter
{
public:
    // Reads the panel now; columnPrefix is put before every column name ("lr." or "").
    explicit LocalRecordingFilter(const QString& columnPrefix = QString());

    // " AND 1" and the genre and keyword parts, to follow a "where" clause.
    QString condition;
    // A genre or a keyword went in.
    bool filtered = false;

    // Binds the values of the condition's placeholders on a prepared statement.
    void bind(QSqlQuery& query) const;

private:
    QList<QPair<QString, QVariant>> m_values;
};
