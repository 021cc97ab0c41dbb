#pragma once
#include <QString>
#include <QStringList>

class SplashWeb;

// Finds and loads the splash's web module (SplashWeb.h) when a splash is about to show. Once
// loaded it stays for the process's life: a web engine cannot be unloaded.
namespace SplashWebLoader {
// The module's file name.
QString fileName();
// The folders searched, in order: next to the executable, the installed module folder (relative to
// the executable) and the build's module folder; or what a test set.
QStringList searchPath();
// Tests point the search elsewhere; an empty list restores the default.
void setSearchPath(const QStringList& folders);
// The module, or null with the reason in *error (a missing file, a file that is no module of
// this program's version, a library that fails to load).
SplashWeb* load(QString* error);
// Whether the module was loaded in this process.
bool loaded();
}
