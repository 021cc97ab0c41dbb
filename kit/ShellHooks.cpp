#include "kit/ShellHooks.h"

#include "kit/PopupFactory.h"
#include "kit/PopupRegistry.h"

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
