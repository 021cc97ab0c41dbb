#include "kit/SpectrumAnalyzer.h"

#include "audio/SpectrumChangedEvent.h"
#include "audio/cOutputDevice.h"
#include "data/settingsBase.h"
#include "kit/VisibilityWatch.h"

#include <QPaintEvent>
#include <QPainter>

namespace {
constexpr int kRepaintMs = 100;
constexpr int kFirstDecayMs = 100;
constexpr int kDecayMs = 110;
constexpr int kDecayStep = 5;
constexpr int kSlots = 37;      // odd slots hold a cell, even ones are gaps
constexpr int kLowerSlots = 21; // slots 1..21: the 11 lower cells
constexpr int kBands = 10;

struct CellColours
{
    QColor unlit, lower, upper;
};

CellColours coloursForTheme()
{
    auto c = [](const char* name) {
        QColor colour(QString::fromLatin1(name));
        colour.setAlpha(128);
        return colour;
    };
    if (settingsBase::getTheme() == QLatin1String("Dark"))
        return {c("#332b65"), c("#858fc4"), c("#ff6400")};
    return {c("#dedece"), c("#c0c1bf"), c("#ff6400")};
}

// One column's cells, bottom up, in the given colours; a c x h transparent image.
QImage column(int c, int h, const QColor& lower, const QColor& upper)
{
    QImage image(c, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const int r = h / kSlots;
    QPainter p(&image);
    for (int k = 1; k <= kSlots; k += 2) {
        const int top = h - k * (r + 1);
        const QRect cell(QPoint(3, top), QPoint(c - 4, h - 1 - (k - 1) * (r + 1)));
        p.fillRect(cell, k <= kLowerSlots ? lower : upper);
    }
    return image;
}

// The part `area` (widget coordinates) of an image made for the widget, at the image's own
// pixel ratio.
void blit(QPainter& p, const QRect& area, const QImage& image)
{
    if (area.isEmpty() || image.isNull())
        return;
    const qreal r = image.devicePixelRatioF();
    if (r == 1.0)
        p.drawImage(area.topLeft(), image, area);
    else
        p.drawImage(QRectF(area), image, QRectF(area.x() * r, area.y() * r, area.width() * r, area.height() * r));
}
}

SpectrumAnalyzer::SpectrumAnalyzer(QWidget* parent)
    : QWidget(parent)
    , m_levels(Columns, 0)
    , m_drawnHeights(Columns, 0)
    , m_watch(new VisibilityWatch(this))
{
    m_updateTimer.setSingleShot(true);
    connect(&m_updateTimer, &QTimer::timeout, this, &SpectrumAnalyzer::repaintChanged);
    connect(m_watch, &VisibilityWatch::drawableChanged, this, &SpectrumAnalyzer::onDrawableChanged);
    m_decayTimer.setSingleShot(true);
    connect(&m_decayTimer, &QTimer::timeout, this, &SpectrumAnalyzer::OnTimer);
    setAttribute(Qt::WA_OpaquePaintEvent, !isWindow());
    buildImages();
}

// The watch goes first: the base class's destruction hides the widget and must not call back.
SpectrumAnalyzer::~SpectrumAnalyzer()
{
    if (m_levelSource) {
        QList<int> dropped;
        m_levelSource->takeHeldSpectrum(this, dropped, false);
    }
    delete m_watch;
}

void SpectrumAnalyzer::setLevelSource(cOutputDevice* source)
{
    if (source == m_levelSource)
        return;
    // The old source posts again; what it held is this display's still.
    if (m_levelSource) {
        QList<int> levels;
        if (m_levelSource->takeHeldSpectrum(this, levels, false) && !isPaused())
            applyLevels(levels);
    }
    m_levelSource = source;
    if (m_decayRunning)
        collectHeld(true);
}

// The levels the source held since the last step go in as if their events had come; true if any did.
bool SpectrumAnalyzer::collectHeld(bool keepHolding)
{
    if (!m_levelSource)
        return false;
    QList<int> levels;
    if (!m_levelSource->takeHeldSpectrum(this, levels, keepHolding))
        return false;
    applyLevels(levels);
    return true;
}

bool SpectrumAnalyzer::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange) {
        setAttribute(Qt::WA_OpaquePaintEvent, !isWindow());
        m_beneathValid = false;
    }
    if (event->type() != SpectrumChangedEvent::EventType)
        return QWidget::event(event);
    if (isPaused())
        return true; // dropped: nobody sees it
    applyLevels(static_cast<SpectrumChangedEvent*>(event)->levels);
    return true;
}

// Missing bands count as silent, so a short list lowers nothing it does not name.
void SpectrumAnalyzer::applyLevels(const QList<int>& levels)
{
    int b[kBands] = {};
    for (int i = 0; i < kBands && i < levels.size(); ++i)
        b[i] = levels.at(i);
    setLevel(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9]);
}

void SpectrumAnalyzer::setLevel(int band1, int band2, int band3, int band4, int band5, int band6, int band7, int band8,
                                int band9, int band10)
{
    if (isPaused())
        return;
    const int bands[kBands] = {band1, band2, band3, band4, band5, band6, band7, band8, band9, band10};
    for (int i = 0; i < 9; ++i)
        m_levels[i * 2] = qMax(m_levels[i * 2], qBound(0, bands[i], 100));
    m_levels[Columns - 1] = qMax(m_levels[Columns - 1], qBound(0, bands[9], 100));
    for (int i = 1; i <= 15; i += 2)
        m_levels[i] = qMax(m_levels[i], (m_levels[i - 1] + m_levels[i + 1]) / 2);
    requestRepaint();
}

bool SpectrumAnalyzer::isPaused() const
{
    return !m_watch->isDrawable();
}

QRect SpectrumAnalyzer::columnRect(int column) const
{
    return QRect(m_leftMargin + column * m_columnWidth, 0, m_columnWidth, m_height);
}

// The heights are taken here, not in the paint: a paint for another reason (the title lines above)
// then shows the frame that is on screen, and only the columns whose lit height changed are
// repainted.
void SpectrumAnalyzer::repaintChanged()
{
    QRect dirty;
    if (m_columnWidth > 0)
        for (int i = 0; i < Columns; ++i)
            if (m_height * m_levels[i] / 100 != m_drawnHeights[i])
                dirty |= columnRect(i);
    updateValue();
    if (!dirty.isEmpty())
        update(dirty);
}

void SpectrumAnalyzer::onDrawableChanged(bool drawable)
{
    if (drawable) {
        update();
        emit drawableChanged(true);
        return;
    }
    m_updateTimer.stop();
    m_decayTimer.stop();
    m_decayRunning = false;
    if (m_levelSource) {
        QList<int> dropped;
        m_levelSource->takeHeldSpectrum(this, dropped, false);
    }
    m_levels.fill(0);
    m_repaintRequested = true;
    updateValue();
    emit drawableChanged(false);
}

// While the decay runs, its step repaints: new levels wait for it instead of a timer of their own,
// so a playing stream wakes this thread once per step, not twice.
void SpectrumAnalyzer::requestRepaint()
{
    if (!m_repaintRequested && !m_decayRunning)
        m_updateTimer.start(kRepaintMs);
    m_repaintRequested = true;
}

void SpectrumAnalyzer::OnTimer()
{
    if (isPaused())
        return;
    // What came since the last step, before the step, as the events would have.
    collectHeld(true);
    bool lit = false;
    for (int& level : m_levels) {
        level = level <= kDecayStep ? 0 : level - kDecayStep;
        lit = lit || level != 0;
    }
    if (!lit) {
        m_decayRunning = false;
        // Levels come as events again; any held since the collection above go in now.
        collectHeld(false);
        requestRepaint();
        return;
    }
    m_updateTimer.stop();
    m_repaintRequested = true;
    repaintChanged();
    m_decayTimer.start(kDecayMs);
}

void SpectrumAnalyzer::onThemeChanged()
{
    buildImages();
    update();
}

void SpectrumAnalyzer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    buildImages();
}

void SpectrumAnalyzer::buildImages()
{
    const int w = width();
    const int h = height();
    m_columnWidth = w / Columns;
    m_leftMargin = (w % Columns) / 2;
    m_height = h;
    m_beneathValid = false;
    const CellColours colours = coloursForTheme();

    m_background = QImage(qMax(1, w), qMax(1, h), QImage::Format_ARGB32_Premultiplied);
    m_background.fill(Qt::transparent);
    m_drawnHeights.fill(0);
    // Under 18 px wide the columns have no width: nothing is drawn.
    if (m_columnWidth < 1 || h < 1) {
        m_columnWidth = 0;
        m_litFrame = QImage();
        return;
    }
    const QImage unlit = column(m_columnWidth, h, colours.unlit, colours.unlit);
    {
        QPainter p(&m_background);
        for (int i = 0; i < Columns; ++i)
            p.drawImage(m_leftMargin + i * m_columnWidth, 0, unlit);
    }
    const QImage litColumn = column(m_columnWidth, h, colours.lower, colours.upper);
    m_litFrame = m_background;
    QPainter p(&m_litFrame);
    for (int i = 0; i < Columns; ++i)
        p.drawImage(m_leftMargin + i * m_columnWidth, 0, litColumn);
}

void SpectrumAnalyzer::updateValue()
{
    if (!m_repaintRequested)
        return;
    bool anyLit = false;
    for (int i = 0; i < Columns; ++i) {
        const int lit = m_height * m_levels[i] / 100;
        anyLit = anyLit || lit != 0;
        // Under 18 px wide nothing is drawn: no column changes.
        if (!m_litFrame.isNull())
            m_drawnHeights[i] = lit;
    }
    if (anyLit && !m_decayRunning && !isPaused()) {
        m_decayRunning = true;
        m_decayTimer.start(kFirstDecayMs);
        collectHeld(true);
    }
    m_repaintRequested = false;
}

QImage SpectrumAnalyzer::frameImage() const
{
    QImage frame = m_background;
    if (m_litFrame.isNull())
        return frame;
    QPainter p(&frame);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (int i = 0; i < Columns; ++i) {
        const QRect cell = columnRect(i);
        blit(p, cell.adjusted(0, m_height - m_drawnHeights[i], 0, 0), m_litFrame);
    }
    return frame;
}

bool SpectrumAnalyzer::beneathStillValid() const
{
    return m_beneathValid && !m_base.isNull() && m_beneathOrigin == mapTo(window(), QPoint())
           && m_beneathWindow == window()->size() && m_base.devicePixelRatioF() == devicePixelRatioF();
}

// Each parent paints its own part, from the window down, as the backing store would; none of
// their other children (they lie above, or beside).
void SpectrumAnalyzer::grabBeneath()
{
    QWidget* top = window();
    const qreal ratio = devicePixelRatioF();
    const QSize size(qMax(1, width()), qMax(1, height()));
    QImage under(size * ratio, top->testAttribute(Qt::WA_TranslucentBackground) ? QImage::Format_ARGB32_Premultiplied
                                                                                : QImage::Format_RGB32);
    under.setDevicePixelRatio(ratio);
    under.fill(Qt::transparent);
    QVector<QWidget*> parents;
    for (QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        parents.prepend(w);
    m_grabbing = true;
    for (QWidget* w : qAsConst(parents)) {
        w->installEventFilter(this); // once: a second install only moves it to the front
        const QRect mine(mapTo(w, QPoint()), size);
        w->render(&under, QPoint(), QRegion(mine),
                  w->isWindow() ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
    }
    m_grabbing = false;
    ++m_beneathGrabs;

    m_base = under;
    QPainter base(&m_base);
    base.drawImage(0, 0, m_background);
    base.end();
    m_baseLit = under;
    if (!m_litFrame.isNull()) {
        QPainter lit(&m_baseLit);
        lit.drawImage(0, 0, m_litFrame);
    }
    m_beneathOrigin = mapTo(top, QPoint());
    m_beneathWindow = top->size();
    m_beneathValid = true;
}

// A parent painting next to the display (all of itself, or a part that reaches it) may have
// changed what lies beneath. Its paint region never covers the display, which is opaque, and
// Qt does not repaint an opaque child for its parent: the display asks for that itself.
bool SpectrumAnalyzer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && m_beneathValid && !m_grabbing && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isAncestorOf(this)) {
            const QRect around = QRect(mapTo(w, QPoint()), size()).adjusted(-1, -1, 1, 1);
            if (static_cast<QPaintEvent*>(event)->region().intersects(around)) {
                m_beneathValid = false;
                update();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SpectrumAnalyzer::paintEvent(QPaintEvent* event)
{
    const bool opaque = testAttribute(Qt::WA_OpaquePaintEvent);
    const QRegion& region = event->region();
    const QRect area = region.boundingRect();
    if (opaque && !beneathStillValid()) {
        grabBeneath();
        // Grabbed anew: the parts outside this paint show the old picture.
        if (area != rect())
            update();
    }
    // Beneath the columns the unlit cells, the lit ones over them; each pixel drawn once.
    const QImage& unlit = opaque ? m_base : m_background;
    const QImage& lit = opaque ? m_baseLit : m_litFrame;
    QPainter p(this);
    if (opaque)
        p.setCompositionMode(QPainter::CompositionMode_Source);
    const int columnsEnd = m_leftMargin + Columns * m_columnWidth;
    blit(p, QRect(0, 0, m_leftMargin, height()) & area, unlit);
    blit(p, QRect(columnsEnd, 0, width() - columnsEnd, height()) & area, unlit);
    if (m_columnWidth < 1)
        return;
    for (int i = 0; i < Columns; ++i) {
        const QRect column = columnRect(i);
        if (!region.intersects(column))
            continue;
        const int top = m_height - m_drawnHeights[i];
        blit(p, QRect(column.x(), 0, column.width(), top) & area, unlit);
        blit(p, QRect(column.x(), top, column.width(), m_drawnHeights[i]) & area, lit);
    }
}
