/*
 * Paints a row of stars filled in proportion to the average vote and turns pointer events into a
 * rating. createImage() renders the average into a cached pixmap, which paintEvent() draws, adding
 * the lit stars while selecting. Entering starts a delay, after which enableSelecting() turns the
 * highlight on and opens the bubble; moves and leaving reach the bubble through signals. Pointer
 * positions are kept in widget coordinates and mapped to the parent for the bubble, which lives
 * there.
 */
#include "views/starRating.h"

#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "kit/TooltipPopup.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

starRating::starRating(QWidget* parent)
    : QWidget(parent)
    , m_star{QPointF(1.0, 0.33), QPointF(0.157, 1.0), QPointF(0.5, 0.0), QPointF(0.843, 1.0), QPointF(0.0, 0.33)}
{
    const int s = starSize();
    setMinimumSize(s * kStars, s);
    // The fill is a share of the widget's width, so the widget is exactly as wide as its stars.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without tracking, moves arrive only while a button is held, and the highlight would not
    // follow a plain hover.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("Bewertung"));
}

TooltipPopup* starRating::bubble() const
{
    return m_bubble.data();
}

int starRating::starSize() const
{
    return PlayerMainBase::scaleToSystem(20);
}

QSize starRating::sizeHint() const
{
    return QSize(starSize() * kStars, starSize());
}

QRect starRating::starBox(int star) const
{
    const int s = starSize();
    return QRect(star * s, (height() - s) / 2, s, s);
}

QString starRating::bubbleText(int votes)
{
    if (votes == 1)
        return tr("Klicken & bewerten | Stimme jetzt ab");
    return tr("Klicken & bewerten | %1 Stimmen bisher").arg(votes);
}

void starRating::paintStars(QPixmap& image, const QColor& color, int count) const
{
    const int s = starSize();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (int i = 0; i < count; ++i) {
        const QRect box = starBox(i);
        QPolygonF polygon;
        for (const QPointF& p : m_star)
            polygon << QPointF(box.x() + p.x() * s, box.y() + p.y() * s);
        // The five points are joined as one self-crossing line, so the middle is wound twice.
        // WindingFill fills it; the default odd-even rule would leave a hole there.
        painter.drawPolygon(polygon, Qt::WindingFill);
    }
}

int starRating::filledWidth() const
{
    // Multiplying before dividing keeps the fraction in integer arithmetic. Width 100, sum 13 and
    // 4 votes give 1300 / 4 = 325, then 325 / 5 = 65 pixels; dividing 13 by 4 first would give 60.
    // Zero votes count as one to avoid dividing by zero.
    const int votes = m_votes == 0 ? 1 : m_votes;
    return qBound(0, width() * m_sum / votes / kStars, width());
}

void starRating::createImage()
{
    // A pixmap with no width or height is null and cannot be painted on, hence at least 1 x 1.
    const QSize size = this->size().expandedTo(QSize(1, 1));
    m_selected = QPixmap(size);
    m_selected.fill(Qt::transparent);
    m_base = QPixmap(size);
    m_base.fill(Qt::transparent);
    paintStars(m_selected, schriftSelect, kStars);
    paintStars(m_base, schriftUnselect, kStars);
    // From here on votes() returns 1 for an unrated item, so its bubble shows the invitation to
    // vote instead of "0 Stimmen".
    if (m_votes == 0)
        m_votes = 1;
    const int filled = filledWidth();
    if (filled > 0) {
        QPainter painter(&m_base);
        painter.drawPixmap(QPoint(0, 0), m_selected, QRect(0, 0, filled, size.height()));
    }
    update();
}

void starRating::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    createImage();
}

void starRating::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_base);
    if (m_pointerOver && m_selecting && isEnabled()) {
        QPixmap lit(size().expandedTo(QSize(1, 1)));
        lit.fill(Qt::transparent);
        // m_hovered counts from 0 and can lie outside the row when a press is dragged off the
        // widget, so it is bounded first. Hovering 2 lights three stars.
        paintStars(lit, schriftSelect, qBound(0, m_hovered, kStars - 1) + 1);
        painter.drawPixmap(0, 0, lit);
    }
}

void starRating::enterEvent(QEvent* event)
{
    QWidget::enterEvent(event);
    m_pointerOver = true;
    if (event->type() == QEvent::Enter)
        m_pointer = static_cast<QEnterEvent*>(event)->pos();
    QTimer::singleShot(kSelectDelayMs, this, &starRating::enableSelecting);
}

void starRating::enableSelecting()
{
    // The pointer may have left during the delay. Leaving and returning quickly can also leave two
    // timers pending, so a second run closes the open bubble before making its own.
    if (!isEnabled() || !m_pointerOver) {
        m_selecting = false;
        return;
    }
    m_selecting = true;
    update();
    if (m_bubble)
        m_bubble->slotCloseToolTip();
    QWidget* host = parentWidget();
    if (!host)
        return;
    // m_pointer follows the moves made during the delay, so the bubble opens at the current
    // position, not where the pointer came in.
    const QPoint anchor(mapToParent(m_pointer).x(), y());
    m_bubble = new TooltipPopup(anchor, bubbleText(m_votes), host, 12);
    connect(this, &starRating::moveOutStar, m_bubble.data(), &TooltipPopup::slotCloseToolTip);
    connect(this, &starRating::moveOverStar, m_bubble.data(), QOverload<QPoint>::of(&TooltipPopup::slotMoved));
}

void starRating::mouseMoveEvent(QMouseEvent* event)
{
    m_pointer = event->pos();
    const int star = event->pos().x() / starSize();
    if (star != m_hovered) {
        m_hovered = star;
        update();
    }
    if (m_selecting)
        emit moveOverStar(QPoint(mapToParent(event->pos()).x(), y() - starSize()));
}

void starRating::mouseReleaseEvent(QMouseEvent* event)
{
    // A press dragged off the widget still delivers its release here, and that must not vote.
    // m_selecting is not asked, so a click made before the delay ends counts.
    if (!m_pointerOver || !rect().contains(event->pos()))
        return;
    // Only a release on one of the five stars is a vote.
    for (int star = 0; star < kStars; ++star) {
        if (starBox(star).contains(event->pos())) {
            m_hovered = star;
            emit ratingSelected(star + 1);
            return;
        }
    }
}

void starRating::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_pointerOver = false;
    m_hovered = 0;
    m_selecting = false;
    emit moveOutStar();
    update();
}
