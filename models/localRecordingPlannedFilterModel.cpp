/*
 * Sets the fixed row and switches sub-genre ids on, both before executeQuery runs.
 */
#include "models/localRecordingPlannedFilterModel.h"

localRecordingPlannedFilterModel::localRecordingPlannedFilterModel(QObject* parent)
    : GenreFlatFilterModel(parent)
{
    fixedRows << FixedRow{tr("Alle Aufnahmen"), FilterItem::Genre, -1};
    withSubIds = true;
    executeQuery();
}
