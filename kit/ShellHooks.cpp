/*
 * Routes shell calls to the installed hooks, or to a static default.
 */
#include "kit/ShellHooks.h"

#include "kit/PopupFactory.h"
#include "kit/PopupRegistry.h"

namespace {
ShellHooks gDefaultHooks;
ShellHooks* gInstalledHooks = nullptr;
}

ShellHooks* ShellHooks::instance()
{
    return gInstalledHooks ? gInstalledHooks : &gDefaultHooks;
}

void ShellHooks::install(ShellHooks* hooks)
{
    // Ownership stays with the caller: install nullptr before deleting hooks, or instance()
    // returns a dangling pointer.
    gInstalledHooks = hooks;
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
