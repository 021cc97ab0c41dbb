#pragma once
#include "data/RecordingJournal.h"
#include "data/StoreWriteQueue.h"

// Whether a file that a recorder's journal gives a row may be that row's, before the replay
// writes its file row: the row's later delete removes the file, so the journal must not name
// just any file. The store checks the row itself (it exists and runs) as it writes.
class JournalFileCheck
{
public:
    // Take: a regular file (not a link) right in the folder the writer made it in, that folder
    // one of today's recording and fallback folders, marked for the entry's row where the folder
    // keeps marks; the entry then names the file by its resolved path (no "..", no link in its
    // folders), the path as written kept beside it. Refuse: plainly not the row's (a path the
    // writer never writes, a file outside the writer's folder, a link or no regular file, a file
    // marked for another row or, where the folder keeps marks, for none). Later: a folder that
    // is not there (a drive not mounted yet) or not in the settings now (changed since), a file
    // not there.
    static StoreWriteQueue::FileVerdict check(RecordingJournal::Entry& entry);
};
