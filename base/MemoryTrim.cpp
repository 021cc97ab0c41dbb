/*
 * Returns freed heap pages to the system, on request or from a repeating timer that belongs to its
 * owner.
 */
#include "base/MemoryTrim.h"

#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

bool MemoryTrim::now()
{
#if defined(__GLIBC__)
    malloc_trim(0);
    return true;
#else
    return false;
#endif
}

void MemoryTrim::start(QObject* owner)
{
    auto* timer = new QTimer(owner);
    timer->setSingleShot(false);
    timer->setInterval(kFirstMs);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        // Changing the interval restarts the running timer: it fires 15 s after start(), then 5
        // min later, and so on.
        timer->setInterval(kEveryMs);
        now();
    });
    timer->start();
}
