#include "shell/WindowFit.h"

#include <QtGlobal>

QRect WindowFit::inside(const QRect& window, const QRect& available, const QSize& minimum, const QMargins& frame)
{
    const QRect room = available.marginsRemoved(frame);
    const QSize size = window.size().boundedTo(room.size()).expandedTo(minimum);
    // The far edge first, then the near one, so a window too large for the room keeps its top
    // left corner (and its title bar) on the screen.
    const int x = qMax(room.left(), qMin(window.x(), room.right() + 1 - size.width()));
    const int y = qMax(room.top(), qMin(window.y(), room.bottom() + 1 - size.height()));
    return QRect(QPoint(x, y), size);
}
