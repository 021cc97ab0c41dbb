#pragma once
#include <QMargins>
#include <QRect>
#include <QSize>

// Where a window restored from its stored place goes on the screen it comes back on: moved, then
// shrunk, as little as needed for its frame to lie inside the screen's free area, never below its
// minimum size (a window larger than the screen keeps its top left corner on it). A place stored
// on a larger screen would otherwise hang off this one.
class WindowFit
{
public:
    // window: the inside's geometry; frame: what the window's frame adds round it.
    static QRect inside(const QRect& window, const QRect& available, const QSize& minimum,
                        const QMargins& frame = QMargins());
};
