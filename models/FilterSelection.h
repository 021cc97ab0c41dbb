#pragma once
#include "data/WebActions.h"

#include <QList>

// The filter panel's keyword and selected entries, as a list request reads them.
class FilterSelection
{
public:
    FilterSelection(); // reads the panel now (nothing when no panel is installed)

    QString keyword;
    WebSelection items;

    // Whether an entry of one of the types, or the keyword, goes into the request.
    bool filters(std::initializer_list<int> types) const;
};
