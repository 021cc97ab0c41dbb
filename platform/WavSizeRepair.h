#pragma once
#include <QString>

// Gives a WAV file that our writer left unclosed (its process killed between two patches) the
// sizes of the audio it really holds, so players play it to its end. Only a regular file (a link
// is never followed) whose header is the writer's own, with sizes that agree with each other; only
// the header changes: whole frames, at most what the writer would ever hold, and the data is
// neither cut nor grown. The file keeps its times: they tell when its sound was written.
class WavSizeRepair
{
public:
    enum Result
    {
        Repaired,
        AlreadyRight,
        NotOurs, // no regular file, or not a WAV of the writer's (an MP3, the user's own WAV)
        Failed   // ours, but it could not be read or written
    };
    static Result repair(const QString& path);

private:
    static Result repairOpen(int fd);
};
