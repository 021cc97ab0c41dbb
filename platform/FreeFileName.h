#pragma once
#include <QString>

// The free-name rule of recording files: a taken name gets, before its extension, "_01" to
// "_09", then "_10", "_11" and so on; the first free one wins.
namespace FreeFileName {
// "" for 0, "_01".."_09" for 1..9, "_10" and up from 10.
QString suffix(int n);
// The n-th name for path: the suffix before the extension ("dir/a.mp3", 2 -> "dir/a_02.mp3"),
// with the extension replaced when newExtension is given ("dir/a.mp3" -> "dir/a_02.wav").
// A name without extension gets the new one appended.
QString nameAt(const QString& path, int n, const QString& newExtension = QString());
// The first n from `from` on whose name does not exist (a dangling link counts as taken).
QString firstFree(const QString& path, const QString& newExtension = QString(), int from = 0);
// The n whose name (with any extension, or none) is name in the free-name row of path: 0 for
// path's own stem, 2 for "dir/a_02.wav" of "dir/a.mp3"; -1 when name is not of that row
// ("dir/a_2.mp3", "dir/a_02_01.mp3", another folder).
int numberOf(const QString& path, const QString& name);
}
