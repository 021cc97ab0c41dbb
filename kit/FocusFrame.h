#pragma once
#include <QRect>

class QEvent;
class QPainter;
class QWidget;

// How a control shows that it has the keyboard: a rounded frame in the theme's select colour
// just inside the control's edge. A focus that came by the keys (Tab, a popup giving it back, a
// program's choice) is shown at once; one taken by a click only once a key is pressed on the
// control, so the pointer's look stays as it was. Another window's turn leaves it as it was.
class FocusFrame
{
public:
    // Follows the control's focus and key events; true when the look changed (repaint then).
    bool follow(const QEvent* event);
    bool shown() const { return m_shown; }

    // Draws the frame inside rect.
    static void paint(QPainter& painter, const QRect& rect);
    // The frame's line width, scaled.
    static int width();

private:
    bool m_shown = false;
};
