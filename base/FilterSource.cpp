/*
 * Holds the installed filter source, not owned, and lets the static readers return empty results
 * while there is none.
 */
#include "base/FilterSource.h"

namespace {
FilterSource* gSource = nullptr;
}

FilterSource* FilterSource::instance()
{
    return gSource;
}
void FilterSource::install(FilterSource* source)
{
    gSource = source;
}

QString FilterSource::currentKeyword()
{
    return gSource ? gSource->keyword() : QString();
}

QList<FilterItem*> FilterSource::currentSelection()
{
    return gSource ? gSource->selectedFilterItems() : QList<FilterItem*>();
}
