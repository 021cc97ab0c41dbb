/*
 * Passes questions about recording status codes on to RecordingStatus, which supplies the texts,
 * the SQL lists and the done test.
 */
#include "data/Database.h"

#include "data/RecordingStatus.h"

QString Database::getRecordingStatusText(int status)
{
    return RecordingStatus::text(status);
}

QString Database::getRecordingDoneStatusString()
{
    return RecordingStatus::doneSqlList();
}

QString Database::getRecordingActiveStatusString()
{
    return RecordingStatus::activeSqlList();
}

bool Database::isRecordingDone(int status)
{
    return RecordingStatus::isDone(status);
}
