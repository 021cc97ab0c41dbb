#include "kit/SpectrumAnalyzer.h"

#include "audio/SpectrumChangedEvent.h"
#include "data/settingsBase.h"
#include "kit/VisibilityWatch.h"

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
    buildImages();
}

// The watch goes first: the base class's destruction hides the widget and must not call back.
SpectrumAnalyzer::~SpectrumAnalyzer()
{
    delete m_watch;
}

bool SpectrumAnalyzer::event(QEvent* event)
{
    if (event->type() != SpectrumChangedEvent::EventType)
        return QWidget::event(event);
    if (isPaused())
        return true; // dropped: nobody sees it
    // Missing bands count as silent, so a short list lowers nothing it does not name.
    const QList<int>& levels = static_cast<SpectrumChangedEvent*>(event)->levels;
    int b[kBands] = {};
    for (int i = 0; i < kBands && i < levels.size(); ++i)
        b[i] = levels.at(i);
    setLevel(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9]);
    return true;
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

// The frame is drawn here, not in the paint: a paint for another reason (the title lines above)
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
    bool lit = false;
    for (int& level : m_levels) {
        level = level <= kDecayStep ? 0 : level - kDecayStep;
        lit = lit || level != 0;
    }
    if (!lit) {
        m_decayRunning = false;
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
    const CellColours colours = coloursForTheme();

    m_background = QPixmap(qMax(1, w), qMax(1, h));
    m_background.fill(Qt::transparent);
    m_frame = QImage(qMax(1, w), qMax(1, h), QImage::Format_ARGB32_Premultiplied);
    m_frame.fill(Qt::transparent);
    m_drawnHeights.fill(0);
    // Under 18 px wide the columns have no width: nothing is drawn.
    if (m_columnWidth < 1 || h < 1) {
        m_litColumn = QImage();
        return;
    }
    m_litColumn = column(m_columnWidth, h, colours.lower, colours.upper);
    const QImage unlit = column(m_columnWidth, h, colours.unlit, colours.unlit);
    {
        QPainter p(&m_background);
        for (int i = 0; i < Columns; ++i)
            p.drawImage(m_leftMargin + i * m_columnWidth, 0, unlit);
    }
    QPainter p(&m_frame);
    p.drawPixmap(0, 0, m_background);
}

void SpectrumAnalyzer::updateValue()
{
    if (!m_repaintRequested)
        return;
    bool anyLit = false;
    if (!m_litColumn.isNull()) {
        // Only the columns whose lit height changed are drawn again: their unlit cells copied
        // from the background, then the lit part over them.
        QPainter p(&m_frame);
        for (int i = 0; i < Columns; ++i) {
            const int lit = m_height * m_levels[i] / 100;
            anyLit = anyLit || lit != 0;
            if (lit == m_drawnHeights[i])
                continue;
            m_drawnHeights[i] = lit;
            const QRect cell = columnRect(i);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawPixmap(cell.topLeft(), m_background, cell);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            const int y = m_height - lit;
            if (lit > 0)
                p.drawImage(QPoint(cell.x(), y), m_litColumn, QRect(0, y, m_columnWidth, lit));
        }
    } else {
        for (int level : qAsConst(m_levels))
            anyLit = anyLit || m_height * level / 100 != 0;
    }
    if (anyLit && !m_decayRunning && !isPaused()) {
        m_decayRunning = true;
        m_decayTimer.start(kFirstDecayMs);
    }
    m_repaintRequested = false;
}

void SpectrumAnalyzer::paintEvent(QPaintEvent*)
{
    if (m_columnWidth < 1)
        return;
    QPainter p(this);
    p.drawImage(0, 0, m_frame); // clipped to the columns that changed
}
