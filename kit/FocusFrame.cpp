#include "kit/FocusFrame.h"

#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "kit/FocusColours.h"

#include <QFocusEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

namespace {
// The image the painter draws into, when it is one (a window's backing store, a grab): there the
// pixels under the ring are what the user saw before it.
const QImage* deviceImage(QPainter& painter)
{
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    return static_cast<const QImage*>(device);
}

// The ring's colour over each pixel behind it: one colour where one stands out 3:1 everywhere,
// as it does on a face of one colour; over a picture of light and dark, each pixel its own.
QImage ringOver(const QImage& mask, const QImage& behind, QPoint origin, const QRegion& clip)
{
    const QColor face = FocusFrame::themeFace();
    QVector<QColor> under(mask.width() * mask.height());
    double blackWorst = 21.0;
    double whiteWorst = 21.0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            const QPoint at = origin + QPoint(x, y);
            if (qAlpha(mask.pixel(x, y)) == 0 || !behind.rect().contains(at) || (!clip.isEmpty() && !clip.contains(at)))
                continue;
            const QColor c = FocusColours::over(behind.pixelColor(at), face);
            under[y * mask.width() + x] = c;
            blackWorst = qMin(blackWorst, FocusColours::contrast(c, Qt::black));
            whiteWorst = qMin(whiteWorst, FocusColours::contrast(c, Qt::white));
        }
    const double best = qMax(blackWorst, whiteWorst);
    const QColor one = blackWorst >= whiteWorst ? QColor(Qt::black) : QColor(Qt::white);
    QImage ring(mask.size(), QImage::Format_ARGB32_Premultiplied);
    ring.fill(Qt::transparent);
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            const QColor& c = under[y * mask.width() + x];
            if (c.isValid())
                ring.setPixelColor(x, y, best >= 3.0 ? one : FocusColours::ring(c));
        }
    return ring;
}
}

bool FocusFrame::follow(const QEvent* event)
{
    bool shown = m_shown;
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        // Another window's turn and back leaves the look as it was.
        const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason)
            shown = event->type() == QEvent::FocusIn && reason != Qt::MouseFocusReason;
        break;
    }
    case QEvent::KeyPress:
        shown = true;
        break;
    default:
        break;
    }
    if (shown == m_shown)
        return false;
    m_shown = shown;
    return true;
}

int FocusFrame::width()
{
    return qMax(1, PlayerMainBase::scaleToSystem(2));
}

QColor FocusFrame::themeFace()
{
    return QColor(background.rgb());
}

QColor FocusFrame::textColour(const QColor& wanted)
{
    // The theme's face is translucent: popups lay it over whatever is behind them, a station's
    // picture included. The text reads over the face laid on black and on white alike.
    const QColor onBlack = FocusColours::over(background, Qt::black);
    const QColor onWhite = FocusColours::over(background, Qt::white);
    for (const auto& [face, other] : {std::make_pair(onBlack, onWhite), std::make_pair(onWhite, onBlack)}) {
        const QColor text = FocusColours::readable(wanted, face);
        if (FocusColours::contrast(text, other) >= 4.5)
            return text;
    }
    return FocusColours::ring(themeFace());
}

void FocusFrame::paint(QPainter& painter, const QRect& rect)
{
    const int w = width();
    if (rect.width() <= 2 * w || rect.height() <= 2 * w)
        return;
    const qreal radius = PlayerMainBase::scaleToSystem(4);
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRoundedRect(QRectF(rect), radius, radius);
    path.addRoundedRect(QRectF(rect).adjusted(w, w, -w, -w), radius - w / 2.0, radius - w / 2.0);

    // Whole pixels, no blend with what is behind: every pixel of the ring keeps its contrast.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QTransform toDevice = painter.deviceTransform();
    const QImage* device = deviceImage(painter);
    if (!device || toDevice.type() > QTransform::TxScale || toDevice.m11() != toDevice.m22()) {
        painter.fillPath(path, FocusColours::ring(themeFace()));
        painter.restore();
        return;
    }
    const QRect onDevice = toDevice.mapRect(QRectF(rect)).toAlignedRect();
    QImage mask(onDevice.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter shape(&mask);
        shape.setTransform(toDevice * QTransform::fromTranslate(-onDevice.left(), -onDevice.top()));
        shape.fillPath(path, Qt::white);
    }
    QImage ring = ringOver(mask, *device, onDevice.topLeft(), painter.paintEngine()->systemClip());
    ring.setDevicePixelRatio(toDevice.m11());
    painter.drawImage(toDevice.inverted().map(QPointF(onDevice.topLeft())), ring);
    painter.restore();
}
