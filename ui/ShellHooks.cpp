#include "ui/ShellHooks.h"

#include "ui/PopupFactory.h"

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

PopupFactory* ShellHooks::popups()
{
    static PopupFactory factory;
    return &factory;
}
