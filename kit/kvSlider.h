#pragma once
#include "kit/FocusFrame.h"

#include <QPoint>
#include <QSlider>
#include <QTimer>

// The player bar's time slider: reports pointer moves (in the parent's coordinates),
// a hover that lasted 150 ms, and leaving, for the position tooltip. The keyboard's focus is
// drawn as a frame round the slider.
class kvSlider : public QSlider
{
    Q_OBJECT
public:
    explicit kvSlider(QWidget* parent = nullptr);

    // Runs from entering until the hover is judged.
    const QTimer& tippTimer() const { return m_tippTimer; }
    // Whether the focus frame is drawn.
    bool showsFocus() const { return m_focusFrame.shown() && hasFocus(); }

signals:
    void mouseMoved(QPoint ptr);
    void moveLeave();
    void showTipp();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QTimer m_tippTimer;
    FocusFrame m_focusFrame;
};
