#include "kit/ScrollText.h"

#include "kit/AccessibleFactory.h"
#include "kit/ScrollTextAccessible.h"
#include "kit/VisibilityWatch.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int kTickMs = 65;
constexpr int kStartPos = -64; // 32 ticks of 2 px before the text moves
constexpr int kStepPx = 2;
}

ScrollText::ScrollText(QWidget* parent)
    : QWidget(parent)
    , m_separator(QStringLiteral("   ---   "))
    , m_watch(new VisibilityWatch(this))
{
    AccessibleFactory<ScrollText, ScrollTextAccessible>::install();
    m_staticText.setTextFormat(Qt::PlainText);
    m_leftMargin = height() / 3;
    updateText();
    update();
    connect(&m_timer, &QTimer::timeout, this, &ScrollText::timer_timeout);
    m_timer.setInterval(kTickMs);
    connect(m_watch, &VisibilityWatch::drawableChanged, this, &ScrollText::onDrawableChanged);
}

// The watch goes first: the base class's destruction hides the widget and must not call back.
ScrollText::~ScrollText()
{
    delete m_watch;
}

void ScrollText::onDrawableChanged(bool drawable)
{
    if (!drawable)
        m_timer.stop();
    else if (m_scrollEnabled && !m_timer.isActive())
        m_timer.start(kTickMs);
}

void ScrollText::setText(QString text)
{
    // A stream repeats its title with every metadata block: the same line again neither lays out
    // nor restarts the marquee.
    if (text == m_text)
        return;
    const QString before = m_text;
    m_text = text;
    updateText();
    update();
    // Screen readers learn the new line as a new name and as changed text.
    if (accessibleName().isEmpty()) {
        QAccessibleEvent named(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
    }
    QAccessibleTextUpdateEvent changed(this, 0, before, m_text);
    QAccessible::updateAccessibility(&changed);
}

void ScrollText::setSeparator(QString separator)
{
    m_separator = separator;
    updateText();
    update();
}

bool ScrollText::wouldScroll() const
{
    return width() - m_leftMargin < fontMetrics().horizontalAdvance(m_text);
}

void ScrollText::updateText()
{
    m_timer.stop();
    m_singleTextWidth = fontMetrics().horizontalAdvance(m_text);
    m_scrollEnabled = width() - m_leftMargin < m_singleTextWidth;
    if (m_scrollEnabled) {
        m_scrollPos = kStartPos;
        m_staticText.setText(m_text + m_separator);
        if (m_watch->isDrawable())
            m_timer.start(kTickMs);
    } else {
        m_staticText.setText(m_text);
    }
    m_staticText.prepare(QTransform(), font());
    m_wholeTextSize = QSize(fontMetrics().horizontalAdvance(m_staticText.text()), fontMetrics().height());
    setMinimumHeight(fontMetrics().lineSpacing());
}

void ScrollText::timer_timeout()
{
    // C++ keeps the sign of the left operand, so the start position counts up to 0 first.
    m_scrollPos = (m_scrollPos + kStepPx) % qMax(1, m_wholeTextSize.width());
    update();
}

void ScrollText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int y = (height() - m_wholeTextSize.height()) / 2;
    if (!m_scrollEnabled) {
        p.drawStaticText(QPointF(0, y), m_staticText);
        return;
    }
    const int step = qMax(1, m_wholeTextSize.width());
    for (int x = m_leftMargin - qMax(m_scrollPos, 0); x < width(); x += step)
        p.drawStaticText(QPointF(x + 2, y), m_staticText);
}

void ScrollText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_leftMargin = height() / 3;
    if (wouldScroll() != m_scrollEnabled)
        updateText();
}
