#pragma once
#include <QByteArray>

// A second start of the window application gives its first argument to the window that runs
// already, over that window's command socket, and ends.
class CommandHandOff
{
public:
    // Writes exactly these bytes to a running window of this user. False when none answers
    // within connectMs (or the one answering runs as another user): then this process becomes the window.
    static bool handOff(const QByteArray& argument, int connectMs = 500);
};
