#pragma once
#include <QString>

// The window's side of the recorder: is one running for this user, and if not, start one.
class RecorderLauncher
{
public:
    // True when a recorder of this user answers its presence socket within timeoutMs.
    static bool recorderAnswers(int timeoutMs = 500);
    // Starts this program detached with the one argument "daemon"; false when it could not be started.
    static bool startRecorder(const QString& program);
    // The window's start-up step: probe, and start a recorder when none answers. True when
    // this call started one (the window then leaves the usage upload to it).
    static bool ensureRunning(const QString& program);
    // Whether this process has started the recorder.
    static bool startedRecorder();
};
