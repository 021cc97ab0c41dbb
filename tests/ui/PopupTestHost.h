#pragma once
#include "data/settingsBase.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <QtTest>

// A window for popups to open over: left half red, right half green, so a snapshot of
// what lies behind a popup shows where it was taken.
class PopupTestHost : public QWidget
{
public:
    explicit PopupTestHost(QSize size = QSize(800, 600))
    {
        resize(size);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Shows the window and makes it active, so that its shortcuts take keys.
    bool showActive()
    {
        show();
        activateWindow();
        return QTest::qWaitForWindowActive(this);
    }

    static QColor left() { return QColor(220, 0, 0); }
    static QColor right() { return QColor(0, 200, 0); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width() / 2, height()), left());
        p.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), right());
    }
};

namespace PopupTest {
// Zoom 100: at the DPI the test main states (TestMain.h: Linux's standard 96), sizes come out as written.
inline void standardZoom()
{
    settingsBase::setZoomFactor(100);
}

inline void pointerAway()
{
    QCursor::setPos(-500, -500);
}

}
