/*
 * Builds an entry that knows its tree parent; the caller adds it to the parent's children.
 */
#include "models/FilterItem.h"

FilterItem::FilterItem(const QString& name, int type, int id, int level, FilterItem* parentItem)
    : QObject(nullptr)
    , parent(parentItem)
    , name(name)
    , type(type)
    , id(id)
    , level(level)
{ }
