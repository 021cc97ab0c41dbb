#pragma once
#include <QList>
#include <QString>

class FilterItem;
class QAbstractItemModel;

// What the list models read of the filter panel: the keyword, the selected entries
// and the group shown. The panel installs itself; with none installed (the recorder,
// core tests) the keyword is empty and nothing is selected.
class FilterSource
{
public:
    virtual ~FilterSource() = default;

    virtual QString keyword() const = 0;
    virtual QList<FilterItem*> selectedFilterItems() const = 0;
    virtual int currentGroup() const = 0;
    // The filter model the panel shows (null when none).
    virtual QAbstractItemModel* currentFilterModel() const { return nullptr; }

    static FilterSource* instance(); // may be null
    static void install(FilterSource* source);

    static QString currentKeyword();
    static QList<FilterItem*> currentSelection();
};
