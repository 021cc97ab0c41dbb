#pragma once
#include "kit/FocusFrame.h"

#include <QImage>
#include <QSlider>

// A slider drawn as an "empty" picture with the "full" one laid over it from the bottom up
// to the value, in whole percent steps (volume, equalizer bands). The keyboard's focus is drawn
// as a frame round it.
class volumeSlider : public QSlider
{
    Q_OBJECT
public:
    explicit volumeSlider(QWidget* parent = nullptr);
    volumeSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    QImage displayImage() const { return m_display; }
    QImage emptyImage() const { return m_empty; }
    QImage fullImage() const { return m_full; }
    // Whether the focus frame is drawn.
    bool showsFocus() const { return m_focusFrame.shown() && hasFocus(); }

public slots:
    void onValueChanged();
    void onThemeChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void init();

    QImage m_empty;
    QImage m_full;
    QImage m_display;
    FocusFrame m_focusFrame;
};
