/*
 * Changes three things about a slider and leaves the rest to the base style: where the handle and
 * groove lie, which buttons jump to the pressed position, and whether focus is drawn. install()
 * gives one slider its own instance, so other widgets keep their style.
 */
#include "kit/MyStyle.h"

#include <QSlider>
#include <QStyleFactory>
#include <QStyleOptionSlider>

MyStyle::MyStyle(QStyle* base)
    : QProxyStyle(base)
{ }

MyStyle* MyStyle::install(QSlider* slider)
{
    // A proxy owns its base style, and the slider's current one is usually the application's:
    // build a fresh base of the same kind instead of taking that one over.
    QStyle* base = QStyleFactory::create(slider->style()->objectName());
    auto* style = new MyStyle(base);
    // QWidget::setStyle() does not take ownership; as a child of the slider the style is deleted
    // with it.
    style->setParent(slider);
    slider->setStyle(style);
    return style;
}

QRect MyStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                              const QWidget* widget) const
{
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control == CC_Slider && slider) {
        const QRect r = slider->rect;
        if (sub == SC_SliderHandle) {
            if (slider->orientation == Qt::Horizontal) {
                // The range is widened by one, so the maximum stays short of the right edge. With
                // 0 to 99 over a span of 200, position 50 gives x = 100 and position 99 gives 198.
                const int x =
                    r.left()
                    + QStyle::sliderPositionFromValue(slider->minimum, slider->maximum + 1, slider->sliderPosition,
                                                      r.right() - r.left(), slider->upsideDown);
                return QStyle::visualRect(slider->direction, r, QRect(QPoint(x, r.top()), QPoint(x, r.bottom())));
            }
            const int h = widget ? widget->height() : r.height();
            const int m = slider->maximum == 0 ? 100 : slider->maximum;
            // Measured up from the bottom, for a range starting at 0: height 200, maximum 100 and
            // position 25 give y = 150. A maximum of 0 is replaced by 100 above to avoid dividing
            // by zero.
            const int y = h - slider->sliderPosition * h / m;
            return QRect(QPoint(r.left(), y), QPoint(r.right(), y));
        }
        if (sub == SC_SliderGroove)
            return r;
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

int MyStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                       QStyleHintReturn* returnData) const
{
    if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
        return Qt::LeftButton | Qt::RightButton | Qt::MiddleButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void MyStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                 const QWidget* widget) const
{
    if (control != CC_Slider || !(option->state & State_HasFocus)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The option is const, so the focus flag is cleared in a copy. The cast relies on CC_Slider
    // being drawn with a QStyleOptionSlider.
    QStyleOptionSlider unfocused(*static_cast<const QStyleOptionSlider*>(option));
    unfocused.state &= ~State_HasFocus;
    QProxyStyle::drawComplexControl(control, &unfocused, painter, widget);
}
