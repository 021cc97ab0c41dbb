/*
 * Hands out one set of hooks for the whole process: the installed one, or a built-in default after
 * install(nullptr) and before any install.
 */
#include "ui/ShellHooks.h"

#include "ui/PopupFactory.h"
#include "ui/PopupRegistry.h"

namespace {
ShellHooks gDefault;
ShellHooks* gInstalled = nullptr;
}

ShellHooks* ShellHooks::instance()
{
    return gInstalled ? gInstalled : &gDefault;
}

void ShellHooks::install(ShellHooks* hooks)
{
    gInstalled = hooks;
}

void ShellHooks::closePopUps()
{
    PopupRegistry::instance()->closeAll();
}

PopupFactory* ShellHooks::popups()
{
    static PopupFactory factory;
    return &factory;
}
