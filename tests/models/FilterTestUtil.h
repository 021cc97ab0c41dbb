#pragma once
#include "base/FilterSource.h"
#include "data/kalvoroDataModel.h"
#include "models/AbstractFilterModel.h"
#include "models/FilterChoiceLists.h"
#include "models/FilterItem.h"
#include "models/kvListenDataModel.h"
#include "support/PortalTestCase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QtTest>

// The filter panel as the list models see it: a keyword and the selection of one filter model.
class PanelStub : public FilterSource
{
public:
    QString kw;
    QPointer<AbstractFilterModel> model;
    QList<FilterItem*> extra; // used when no model is set
    int group = 0;

    QString keyword() const override { return kw; }
    QList<FilterItem*> selectedFilterItems() const override { return model ? model->selectedItems : extra; }
    int currentGroup() const override { return group; }
    QAbstractItemModel* currentFilterModel() const override { return model.data(); }

    // "type:id" or "type:id:sub,sub" entries as the selection used when no model is set; the
    // items also go to `owned`, which the test deletes at its end.
    void select(const QString& entries, QList<FilterItem*>& owned)
    {
        extra.clear();
        for (const QString& e : entries.split(' ', Qt::SkipEmptyParts)) {
            auto* item = new FilterItem(e, e.section(':', 0, 0).toInt(), e.section(':', 1, 1).toInt(), 1);
            const QString subs = e.section(':', 2);
            if (!subs.isEmpty())
                item->ids = subs.split(',');
            owned << item;
            extra << item;
        }
    }
};

// Waits until the model has no page request on its way.
inline void settle(kalvoroDataModel* m)
{
    QTRY_COMPARE_WITH_TIMEOUT(m->pendingRequests, 0, 15000);
}

// "type:id" of each selected entry, joined by blanks ("" for none).
inline QString selectionText(const QList<FilterItem*>& items)
{
    QStringList parts;
    for (const FilterItem* i : items)
        parts << QStringLiteral("%1:%2").arg(i->type).arg(i->id);
    return parts.join(QLatin1Char(' '));
}

// Loads one choice list from the portal (once per process it stays loaded).
inline bool loadChoiceList(kvListenDataModel* list)
{
    if (list->rowCount() > 0)
        return true;
    list->fetchMore(QModelIndex());
    return QTest::qWaitFor([list] { return list->rowCount() > 0; }, 15000);
}

inline bool loadAllChoiceLists()
{
    return loadChoiceList(FilterChoiceLists::genre()) && loadChoiceList(FilterChoiceLists::country())
           && loadChoiceList(FilterChoiceLists::language()) && loadChoiceList(FilterChoiceLists::stationType());
}

// Index of the first item with that id: the top level first, then under each top-level row.
inline QModelIndex findById(const QAbstractItemModel* m, int id, int column = 0)
{
    for (int r = 0; r < m->rowCount(); ++r) {
        const QModelIndex top = m->index(r, column);
        if (top.data(Qt::UserRole).toInt() == id)
            return top;
    }
    for (int r = 0; r < m->rowCount(); ++r) {
        const QModelIndex top = m->index(r, 0);
        for (int c = 0; c < m->rowCount(top); ++c) {
            const QModelIndex child = m->index(c, column, top);
            if (child.data(Qt::UserRole).toInt() == id)
                return child;
        }
    }
    return QModelIndex();
}

inline QModelIndex findByName(const QAbstractItemModel* m, const QString& name, int column = 0)
{
    for (int r = 0; r < m->rowCount(); ++r) {
        const QModelIndex top = m->index(r, column);
        if (m->index(r, 0).data().toString() == name)
            return top;
    }
    return QModelIndex();
}

// Wish lists as the wish-list model shows them: "text(count)" and the id.
class WishRows : public kalvoroDataModel
{
public:
    QList<QPair<QString, int>> lists;
    bool loaded = false;
    int fetches = 0;
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rows.size())
            return QVariant();
        const QJsonObject& o = *rows.at(index.row());
        if (role == Qt::DisplayRole)
            return o.value("text").toString();
        if (role == IdRole)
            return QString::number(o.value("id").toInt());
        return QVariant();
    }
    bool canFetchMore(const QModelIndex&) const override { return !loaded; }
    void fetchMore(const QModelIndex&) override { ++fetches; }
    void deliver()
    {
        loaded = true;
        QJsonArray a;
        for (const auto& l : qAsConst(lists))
            a.append(QJsonObject{{"text", l.first}, {"id", l.second}});
        addRows(QJsonObject{{"total", a.size()}, {"rows", a}});
    }
    int onAddRows(const QJsonObject& reply) override
    {
        const QJsonArray a = reply.value("rows").toArray();
        for (const QJsonValue& v : a)
            stageRow(v.toObject());
        return a.size();
    }
};
