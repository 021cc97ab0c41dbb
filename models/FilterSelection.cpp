/*
 * Copies the panel's keyword and the type and id of its selected items, so the object holds no
 * item pointers and later panel changes do not reach it.
 */
#include "models/FilterSelection.h"

#include "base/FilterSource.h"
#include "models/FilterItem.h"

FilterSelection::FilterSelection()
    : keyword(FilterSource::currentKeyword())
{
    const QList<FilterItem*> selected = FilterSource::currentSelection();
    for (const FilterItem* item : selected) {
        if (!item)
            continue;
        WebFilterItem w;
        w.type = item->type;
        w.id = item->id;
        items.append(w);
    }
}

bool FilterSelection::filters(std::initializer_list<int> types) const
{
    // A keyword counts whatever types are asked for.
    if (!keyword.isEmpty())
        return true;
    for (const WebFilterItem& item : items) {
        for (int t : types) {
            if (item.type == t)
                return true;
        }
    }
    return false;
}
