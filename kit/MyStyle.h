#pragma once
#include <QProxyStyle>

class QSlider;

// The sliders' style: the handle is a one-pixel line at the value, and every mouse button
// sets the slider straight to the pressed position. The keyboard's focus is the slider's own
// ring: the base style's focus look (a groove in its highlight colour) is left out.
class MyStyle : public QProxyStyle
{
    Q_OBJECT
public:
    explicit MyStyle(QStyle* base = nullptr);

    // Puts a new MyStyle over the slider's current look; the slider owns it.
    static MyStyle* install(QSlider* slider);

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
