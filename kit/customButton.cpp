/*
 * Draws a push button from pictures and keeps its keyboard, focus and screen reader behaviour in
 * step. The setters store the original picture beside a copy scaled to the button, and a resize
 * makes the copies anew from the originals. While the button is checked, a timer started in
 * onToggled() moves m_frame through the hover symbols, and drawLook() picks the pictures from the
 * hover, checked and enabled states. Text and tool tip changes both end in updateAccessibleName().
 */
#include "kit/customButton.h"

#include "base/PlayerMainBase.h"
#include "kit/AccessibleFactory.h"
#include "kit/customButtonAccessible.h"

#include <QAccessible>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

namespace {
constexpr int kHoverFrameMs = 50;

// Return and Enter (the keypad's too) without other modifiers.
bool isReturn(const QKeyEvent* event)
{
    const bool key = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    return key && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Return goes to the base class as Space, which it presses and clicks (auto-repeat ignored); any
// other key as it came.
template <typename Handler>
void handleReturnAsSpace(QKeyEvent* event, Handler handle)
{
    if (!isReturn(event)) {
        handle(event);
        return;
    }
    QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), event->isAutoRepeat(),
                    ushort(event->count()));
    handle(&space);
    // The base class decided on the copy, so its answer is carried back; the real event's flag
    // settles whether the key goes on to the parent.
    event->setAccepted(space.isAccepted());
}
}

customButton::customButton(QWidget* parent)
    : QPushButton(parent)
{
    AccessibleFactory<customButton, customButtonAccessible>::install();
    QPushButton::setStyleSheet(QStringLiteral("border-style: none"));
    connect(this, &QAbstractButton::toggled, this, &customButton::onToggled);
    connect(&m_timer, &QTimer::timeout, this, &customButton::onTimeout);
}

int customButton::symbolHeight() const
{
    // The border is rounded up to an even number so that it splits equally above and below: a
    // scaled value of 5 becomes 6, and a height of 30 leaves 24.
    const int s = PlayerMainBase::scaleToSystem(4);
    return height() - (s + s % 2);
}

int customButton::addedSymbolHeight() const
{
    return height() - PlayerMainBase::scaleToSystem(4);
}

QImage customButton::scaleSymbol(const QImage& symbol, int h) const
{
    // A null picture or a button without room yields a null image, which draws nothing.
    if (symbol.isNull() || h < 1)
        return QImage();
    return symbol.scaledToHeight(h, Qt::SmoothTransformation);
}

void customButton::setImages(QImage background, QImage activeBackground)
{
    m_background = background;
    m_activeBackground = activeBackground;
    m_backgroundScaled =
        background.isNull() ? QImage() : background.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_activeBackgroundScaled = activeBackground.isNull()
                                   ? QImage()
                                   : activeBackground.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    update();
}

void customButton::setSymbolNormal(QImage symbol)
{
    m_symbol = symbol;
    m_symbolScaled = scaleSymbol(symbol, symbolHeight());
    update();
}

void customButton::setSymbolHover(QImage symbol)
{
    m_hover = {symbol};
    m_hoverScaled = {scaleSymbol(symbol, symbolHeight())};
    m_frame = 0;
    update();
}

void customButton::addSymbolHover(QImage symbol)
{
    m_hover.append(symbol);
    m_hoverScaled.append(scaleSymbol(symbol, addedSymbolHeight()));
    // Points at the newest symbol, which is also where an unchecked button rests.
    m_frame = m_hover.size() - 1;
    update();
}

void customButton::setText(const QString& text)
{
    QPushButton::setText(text);
    updateAccessibleName();
}

void customButton::updateAccessibleName()
{
    // A name that differs from the last automatic one was set by the owner and is left alone; both
    // start empty, so the first call goes through.
    if (accessibleName() != m_autoName)
        return;
    m_autoName = text().isEmpty() ? toolTip() : text();
    setAccessibleName(m_autoName);
}

void customButton::setSwitchedOn(bool on)
{
    if (m_isSwitch && m_switchedOn == on)
        return;
    // This state marks which properties changed, not their new values: the first call turns
    // checkable on, and checked is marked only if the value flips.
    QAccessible::State changed;
    changed.checkable = !m_isSwitch;
    changed.checked = m_switchedOn != on;
    // Stored before the notification, because a screen reader may ask for the state while handling
    // it.
    m_isSwitch = true;
    m_switchedOn = on;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

bool customButton::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTipChange)
        updateAccessibleName();
    if (m_focusFrame.follow(event))
        update();
    return QPushButton::event(event);
}

void customButton::onToggled(bool checked)
{
    // A single symbol has nothing to run through, so the timer is started only for two or more.
    if (checked && m_hover.size() > 1) {
        m_timer.start(kHoverFrameMs);
        return;
    }
    m_timer.stop();
    m_frame = qMax(0, m_hover.size() - 1);
    update();
}

void customButton::onTimeout()
{
    const int old = m_frame;
    m_frame = old + m_step;
    // Turns round at either end without repeating the end frame: three symbols run 0, 1, 2, 1, 0,
    // 1.
    if (m_frame < 0 || m_frame >= m_hover.size()) {
        m_frame = old - m_step;
        m_step = -m_step;
    }
    // A single symbol left by setSymbolHover while running: stay on it.
    m_frame = qBound(0, m_frame, qMax(0, m_hover.size() - 1));
    update();
}

void customButton::keyPressEvent(QKeyEvent* event)
{
    handleReturnAsSpace(event, [this](QKeyEvent* e) { QPushButton::keyPressEvent(e); });
}

void customButton::keyReleaseEvent(QKeyEvent* event)
{
    handleReturnAsSpace(event, [this](QKeyEvent* e) { QPushButton::keyReleaseEvent(e); });
}

void customButton::enterEvent(QEvent* event)
{
    QPushButton::enterEvent(event);
    // drawLook() asks underMouse(), so entering needs a repaint to bring up the active pictures.
    update();
}

void customButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    update();
}

void customButton::rescale()
{
    // setImages() takes its arguments by value, so it can be given the very members it overwrites.
    setImages(m_background, m_activeBackground);
    m_symbolScaled = scaleSymbol(m_symbol, symbolHeight());
    m_hoverScaled.clear();
    for (const QImage& s : qAsConst(m_hover))
        m_hoverScaled.append(scaleSymbol(s, symbolHeight()));
}

void customButton::resizeEvent(QResizeEvent* event)
{
    rescale();
    QPushButton::resizeEvent(event);
}

void customButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawLook(painter);
    if (showsFocus())
        FocusFrame::paint(painter, rect());
}

void customButton::drawLook(QPainter& painter) const
{
    const bool active = underMouse() || isChecked() || !isEnabled();
    if (!active) {
        if (!m_backgroundScaled.isNull())
            painter.drawImage(0, 0, m_backgroundScaled);
        if (!m_hoverScaled.isEmpty() && !m_symbolScaled.isNull())
            painter.drawImage((width() - m_symbolScaled.width()) / 2, (height() - m_symbolScaled.height()) / 2,
                              m_symbolScaled);
        return;
    }
    if (!m_activeBackgroundScaled.isNull())
        painter.drawImage(0, 0, m_activeBackgroundScaled);
    if (m_hoverScaled.isEmpty())
        return;
    // Centred by the first symbol, so frames of one strip stay in place.
    const QImage& first = m_hoverScaled.first();
    const QImage& frame = m_hoverScaled.at(qBound(0, m_frame, m_hoverScaled.size() - 1));
    painter.drawImage((width() - first.width()) / 2, (height() - first.height()) / 2, frame);
}
