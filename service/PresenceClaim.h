#pragma once
#include <QString>

// The presence socket is taken by one recorder at a time: recorders that start together look
// for one another and listen one after the other, under an exclusive flock on a file beside the
// socket that is held from the look to the listen. A recorder that finds another answering
// leaves the socket to it.
class PresenceClaim
{
public:
    // Who answers on a presence socket.
    enum class Answer
    {
        Nobody,
        ThisProcess,
        Another
    };

    // Waits for the flock (at most waitMs; a claim that never gets it goes on without it, as
    // before there was one).
    explicit PresenceClaim(const QString& socketPath, int waitMs = 5000);
    ~PresenceClaim();
    PresenceClaim(const PresenceClaim&) = delete;
    PresenceClaim& operator=(const PresenceClaim&) = delete;

    bool held() const { return m_fd >= 0; }

    // Another process of this user that answers is another recorder; this process's own
    // server counts as nobody else.
    static Answer whoAnswers(const QString& socketPath, int timeoutMs);

private:
    int m_fd = -1;
};
