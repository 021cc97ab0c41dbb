/*
 * Puts one fixed row before the genres, then builds the list.
 */
#include "models/ChannelTopFilterModel.h"

ChannelTopFilterModel::ChannelTopFilterModel(QObject* parent)
    : GenreFlatFilterModel(parent)
{
    fixedRows << FixedRow{tr("Topsender Alle Genres"), FilterItem::Genre, -1};
    executeQuery();
}
