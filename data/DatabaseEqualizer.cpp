/*
 * Reads, stores and selects equalizer presets, whose band values share one comma-separated text
 * column. getEqSetting finds the current preset through the used_equalizer setting and then keeps
 * its pointer; setEqSetting saves a preset, makes it current and tells listeners through
 * EQ_SettingsChanged.
 */
#include "data/Database.h"
#include "data/SqlExec.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {
QString valuesText(const eqSetting& preset)
{
    QStringList parts;
    for (int v : preset.values)
        parts << QString::number(v);
    return parts.join(QLatin1Char(','));
}
}

// The caller owns the returned object. A text "200,170" sets bands 0 and 1; parts past the tenth
// are ignored.
eqSetting* Database::eqFromRow(int id, const QString& name, const QString& values, int editAble)
{
    auto* e = new eqSetting;
    e->id = id;
    e->name = name;
    e->editAble = editAble != 0;
    const QStringList parts = values.split(QLatin1Char(','));
    // Bands a short text does not cover stay neutral (180).
    for (int i = 0; i < 10 && i < parts.size(); ++i)
        e->values[i] = parts.at(i).toInt();
    return e;
}

QList<eqSetting*> Database::getEqSettings()
{
    QList<eqSetting*> list;
    QSqlQuery q(m_db);
    if (!SqlExec::run(q, QStringLiteral("select id,name,eq_settings,editAble from eq_settings")))
        return list;
    // Every call builds new objects and keeps no pointer to them, so freeing them is up to the
    // caller.
    while (q.next())
        list.append(eqFromRow(q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt()));
    return list;
}

eqSetting* Database::getEqSetting()
{
    if (m_currentEq)
        return m_currentEq;
    int id = GetDBSettings(QStringLiteral("used_equalizer")).toInt();
    // A missing or non-numeric setting converts to 0 and falls back to preset 1.
    if (id == 0)
        id = 1;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("select id,name,eq_settings,editAble from eq_settings where id = :id"));
    q.bindValue(QStringLiteral(":id"), id);
    if (SqlExec::run(q) && q.next()) {
        // m_ownEq owns the preset loaded here, while m_currentEq may instead point to one passed
        // to setEqSetting. Without a matching row it stays null and the next call queries again.
        m_ownEq.reset(eqFromRow(q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt()));
        m_currentEq = m_ownEq.get();
    }
    return m_currentEq;
}

void Database::setEqSetting(eqSetting* preset)
{
    if (!preset)
        return;
    QSqlQuery q(m_db);
    // Id -1 marks a preset without a row. The insert must supply its id before used_equalizer is
    // written below; a failed insert gives 0, which getEqSetting reads as preset 1.
    if (preset->id == -1) {
        q.prepare(
            QStringLiteral("insert into eq_settings (name,eq_settings,editAble) values(:name,:eq_settings,:editAble)"));
        q.bindValue(QStringLiteral(":name"), preset->name);
        q.bindValue(QStringLiteral(":editAble"), preset->editAble ? 1 : 0);
        q.bindValue(QStringLiteral(":eq_settings"), valuesText(*preset));
        preset->id = SqlExec::run(q) ? q.lastInsertId().toInt() : 0;
    } else if (preset->editAble) {
        q.prepare(QStringLiteral(
            "update eq_settings set name=:name,eq_settings=:eq_settings,editAble=:editAble where id=:id"));
        q.bindValue(QStringLiteral(":name"), preset->name);
        q.bindValue(QStringLiteral(":editAble"), 1);
        q.bindValue(QStringLiteral(":eq_settings"), valuesText(*preset));
        q.bindValue(QStringLiteral(":id"), preset->id);
        SqlExec::run(q);
    }
    // No ownership is taken: the preset has to stay alive while it is current. One that is not
    // editable is selected without its row being written.
    m_currentEq = preset;
    SetDBSettings(QStringLiteral("used_equalizer"), QString::number(preset->id));
    emit EQ_SettingsChanged();
}

void Database::removeEqSetting(eqSetting* preset)
{
    if (!preset)
        return;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("delete from eq_settings where id=:id"));
    // Just the row is deleted; the object and the current selection are left as they are.
    q.bindValue(QStringLiteral(":id"), preset->id);
    SqlExec::run(q);
}
