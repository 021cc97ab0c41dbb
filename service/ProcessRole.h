#pragma once

// Which of the two roles a process of the program plays, from its command line.
class ProcessRole
{
public:
    // True when any argument after the program name is exactly "daemon" (case matters).
    static bool isRecorder(int argc, const char* const* argv);
};
