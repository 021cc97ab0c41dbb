/*
 * Sets the fixed row and turns the genre rows off, both before executeQuery runs.
 */
#include "models/cloudRecordingPlannedFilterModel.h"

cloudRecordingPlannedFilterModel::cloudRecordingPlannedFilterModel(QObject* parent)
    : GenreFlatFilterModel(parent)
{
    fixedRows << FixedRow{tr("Alle Aufnahmen"), FilterItem::Genre, -1};
    withGenres = false;
    executeQuery();
}
