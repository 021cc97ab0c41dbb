#pragma once
#include <QString>

// Removes a file that a row of the store names. Only a regular file is removed: the path is
// checked without following a symlink, and a folder is never touched.
class RegularFile
{
public:
    // True when a regular file was removed; false for an empty path, a missing file,
    // a symlink, a folder or anything else that is not a regular file.
    static bool remove(const QString& path);
};
