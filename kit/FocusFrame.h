#pragma once
#include <QColor>
#include <QRect>

class QEvent;
class QPainter;
class QWidget;

// How a control shows that it has the keyboard: a rounded ring just inside the control's edge,
// black where what lies behind it is light and white where it is dark, so that it stands out at
// least 4.5:1 from what was there in either theme. A focus that came by the keys (Tab, a popup
// giving it back, a program's choice) is shown at once; one taken by a click only once a key is
// pressed on the control, so the pointer's look stays as it was. Another window's turn leaves it
// as it was.
class FocusFrame
{
public:
    // Follows the control's focus and key events; true when the look changed (repaint then).
    bool follow(const QEvent* event);
    bool shown() const { return m_shown; }

    // Draws the ring inside rect, last, over what the control drew.
    static void paint(QPainter& painter, const QRect& rect);
    // The ring's line width, scaled.
    static int width();
    // The theme's face under controls, as an opaque colour: what a focus look is judged against
    // where the pixels behind cannot be read.
    static QColor themeFace();
    // A focused entry's text colour: wanted, or moved until it reads (4.5:1) on the theme's
    // translucent face over anything behind it.
    static QColor textColour(const QColor& wanted);

private:
    bool m_shown = false;
};
