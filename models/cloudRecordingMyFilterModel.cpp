/*
 * Adds the fixed row "Alle Aufnahmen" to the genre filter list before running its query.
 */
#include "models/cloudRecordingMyFilterModel.h"

cloudRecordingMyFilterModel::cloudRecordingMyFilterModel(QObject* parent)
    : GenreFlatFilterModel(parent)
{
    fixedRows << FixedRow{tr("Alle Aufnahmen"), FilterItem::Genre, -1};
    executeQuery();
}
