/*
 * Keeps one process-wide hooks pointer, not owned, with gDefault standing in for null.
 */
#include "base/AppHooks.h"

namespace {
AppHooks gDefault;
AppHooks* gInstalled = nullptr;
}

AppHooks* AppHooks::instance()
{
    return gInstalled ? gInstalled : &gDefault;
}

void AppHooks::install(AppHooks* hooks)
{
    gInstalled = hooks;
}
