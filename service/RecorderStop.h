#pragma once
#include <QObject>

// A stop of the recorder that the window makes on purpose (before an update). The window's
// watcher hears of it before the quit byte goes out, so it does not take the recorder's end
// for a loss and start the old recorder again.
class RecorderStop : public QObject
{
    Q_OBJECT
public:
    static RecorderStop* instance();

    // Announces the stop, then sends the quit byte to the recorder that answers within
    // connectMs and waits up to writeMs for it to go out. False when no recorder answered.
    static bool stopOnPurpose(int connectMs = 500, int writeMs = 10000);

signals:
    // Emitted before the quit byte is sent, whether a recorder answers or not: the user asked
    // for no recorder, so the window starts none until the next planned recording needs one or
    // the program has been replaced.
    void stopping();

private:
    RecorderStop() = default;
};
