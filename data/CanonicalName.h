#pragma once
#include <QString>

// Turns any title into a name that is safe as a file or folder name: umlauts spelled out,
// everything outside [A-Za-z0-9_ ()-] replaced by "_" (one per UTF-16 unit), no "_" at
// either end, never empty, and at most MaxBytes bytes so that a suffix and an extension
// still fit the file system's name limit.
class CanonicalName
{
public:
    static constexpr int MaxBytes = 200;
    static QString make(const QString& name);
    // Whether text holds only characters a name made here has.
    static bool onlyNameCharacters(const QString& text);
};
