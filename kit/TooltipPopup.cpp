/*
 * Shows a text bubble after a delay and lets its owner move, retext or close it through slots. The
 * constructor fixes the font, size, vertical place and left-edge shift; later moves change only
 * the horizontal position. A close before the delay has run out is remembered in m_closed, so the
 * pending show does nothing.
 */
#include "kit/TooltipPopup.h"

#include "base/Globals.h"
#include "base/PlayerMainBase.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTimer>

namespace {
constexpr int kShowDelayMs = 500;
}

TooltipPopup::TooltipPopup(QPoint anchor, const QString& text, QWidget* parent, int fontSize)
    : QWidget(parent)
    , m_anchor(anchor)
    , m_text(text)
    , m_parent(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    m_font.setFamily(normalFont);
    m_font.setPixelSize(qMax(1, PlayerMainBase::scaleToSystem(fontSize)));
    // The font has to be set by now, because calculatedSize() measures the text with it, and the
    // position and shift below need the final size.
    resize(calculatedSize());
    m_anchor.setY(anchor.y() - height() - 1);
    // Leaving out the small margin, width 100 and anchor x 30 give a shift of 20, so leftFor(30)
    // is max(50, 50) - 50 = 0; a move to x 40 gives 10.
    m_offset = qMax(0, width() / 2 - anchor.x());
    move(leftFor(anchor.x()), m_anchor.y());
    hide();
    QTimer::singleShot(kShowDelayMs, this, &TooltipPopup::show_up);
}

QSize TooltipPopup::calculatedSize() const
{
    const QRect box = QFontMetrics(m_font).boundingRect(m_text);
    return QSize(box.width() + PlayerMainBase::scaleToSystem(20), box.height() + PlayerMainBase::scaleToSystem(4));
}

int TooltipPopup::leftFor(int anchorX) const
{
    // Near the left edge the bubble keeps the shift found at construction.
    return qMax(anchorX + m_offset, width() / 2) - width() / 2 + PlayerMainBase::scaleToSystem(4);
}

void TooltipPopup::show_up()
{
    // Closing leaves the deletion to the event loop, so the timer can still fire on a closed
    // bubble.
    if (m_closed)
        return;
    show();
    raise();
    emit visible();
}

void TooltipPopup::slotMoved(QPoint pos)
{
    move(leftFor(pos.x()), y());
}

void TooltipPopup::slotMoved(QPoint pos, QString txt)
{
    m_text = txt;
    slotMoved(pos);
    update();
}

void TooltipPopup::slotCloseToolTip()
{
    m_closed = true;
    close();
}

void TooltipPopup::setToolTipText(const QString& text)
{
    m_text = text;
}
void TooltipPopup::setPosition(const QPoint& anchor)
{
    m_anchor = anchor;
}
void TooltipPopup::createBackgroundImage() { }

void TooltipPopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(schriftSelect);
    painter.setBrush(background);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.drawRoundedRect(QRectF(1.0, 1.0, width() - 2, height() - 2), 6.0, 6.0);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setFont(m_font);
    // Outside text (stream titles): drawn as it stands, never as markup.
    painter.drawText(QRect(PlayerMainBase::scaleToSystem(10), 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                     m_text);
}
