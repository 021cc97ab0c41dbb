#pragma once
#include "data/RecordingJournal.h"

#include <QString>

// Whether a file that a recorder's journal gives a row may be that row's, before the replay
// writes its file row: the row's later delete removes the file, so the journal must not name
// just any file. The store checks the row itself (it exists and runs) as it writes.
class JournalFileCheck
{
public:
    // A regular file (not a link) right in the recording folder or the fallback folder, marked
    // for the entry's row where the folder keeps marks.
    static bool accepts(const RecordingJournal::Entry& entry);
};
