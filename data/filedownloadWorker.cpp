/*
 * Counts a finished download as successful without any further work.
 */
#include "data/filedownloadWorker.h"

bool filedownloadWorker::onSuccess()
{
    return true;
}
