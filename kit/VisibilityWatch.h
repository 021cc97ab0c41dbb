#pragma once
#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

// Tells a self-animating widget whether anybody can see it: shown, its window not minimised and
// exposed on screen (an unmapped or, where the platform reports it, fully covered window is not).
// Until the widget has been seen once it counts as drawable, so a widget that is set up before its
// window shows keeps its timers.
class VisibilityWatch : public QObject
{
    Q_OBJECT
public:
    explicit VisibilityWatch(QWidget* widget);

    bool isDrawable() const { return m_drawable; }

signals:
    void drawableChanged(bool drawable);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void reevaluate();
    bool seen() const;

    QWidget* m_widget;
    QPointer<QWidget> m_top;
    QPointer<QWindow> m_window;
    bool m_shownOnce = false;
    bool m_drawable = true;
};
