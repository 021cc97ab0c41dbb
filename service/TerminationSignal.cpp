/*
 * Carries signal numbers from the handler into the Qt event loop over a pipe. onSignal() writes
 * the number as one byte, the notifier wakes, and onReadable() emits received() for each byte
 * read. The pipe belongs to the process: while one object has it, another installs nothing and
 * isInstalled() stays false there.
 */
#include "service/TerminationSignal.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int gPipe[2] = {-1, -1};

extern "C" void onSignal(int number)
{
    // Only async-signal-safe calls here.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (gPipe[1] >= 0)
        (void)!::write(gPipe[1], &byte, 1);
    // write() may change errno, which the interrupted code may be about to read.
    errno = saved;
}

void install(int number, void (*handler)(int))
{
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(number, &sa, nullptr);
}
}

TerminationSignal::TerminationSignal(QObject* parent)
    : QObject(parent)
{
    if (gPipe[0] >= 0)
        return; // one per process
    // Non-blocking, so a full pipe cannot stall the handler and the read loop ends once the pipe
    // is empty.
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gPipe[0] = gPipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignal::onReadable);
    install(SIGTERM, onSignal);
    install(SIGINT, onSignal);
    // A closed terminal ends the recorder as cleanly as a request to terminate.
    install(SIGHUP, onSignal);
}

TerminationSignal::~TerminationSignal()
{
    if (!m_notifier)
        return;
    // Handlers are reset before the pipe closes, so later signals do not write to a closed
    // descriptor.
    install(SIGTERM, SIG_DFL);
    install(SIGINT, SIG_DFL);
    install(SIGHUP, SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void TerminationSignal::onReadable()
{
    unsigned char byte = 0;
    while (::read(gPipe[0], &byte, 1) == 1)
        emit received(int(byte));
}
