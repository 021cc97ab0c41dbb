#pragma once
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QVector>
#include <QWidget>

class VisibilityWatch;
class cOutputDevice;

// The player bar's level display: ten bands as 18 columns of stacked cells with peak hold
// and decay. The sound output posts the levels from its thread as an event (type 1000);
// any number of them within 100 ms give one repaint, of the columns that changed (while the decay
// runs, its 110 ms step is that repaint). While nobody
// can see it (hidden, minimised, unexposed) it drops the levels, goes dark and runs no timer;
// drawableChanged lets the sender stop posting meanwhile. With the sound output as its level
// source, it collects the levels at each decay step while the decay runs, instead of being woken
// by each buffer's event (the same levels at the same step).
// Inside a window it paints opaquely: what its parents paint beneath it is grabbed once (again
// after a resize, a theme change, a move, or a parent painting next to it), so a frame repaints
// neither the parents' translucent layers nor their backgrounds. Only its parents count as
// beneath it: siblings must not lie under it.
class SpectrumAnalyzer : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Columns = 18;

    explicit SpectrumAnalyzer(QWidget* parent = nullptr);
    ~SpectrumAnalyzer() override;

    bool event(QEvent* event) override;

    QVector<int> columnLevels() const { return m_levels; }
    bool decayRunning() const { return m_decayRunning; }
    bool repaintRequested() const { return m_repaintRequested; }
    // The levels' cells as drawn over what lies beneath (transparent elsewhere).
    QImage frameImage() const;
    int beneathGrabs() const { return m_beneathGrabs; }
    const QTimer& updateTimer() const { return m_updateTimer; }
    const QTimer& decayTimer() const { return m_decayTimer; }
    bool isPaused() const;
    // The output whose levels this display receives (see cOutputDevice::takeHeldSpectrum).
    void setLevelSource(cOutputDevice* source);

signals:
    void drawableChanged(bool drawable);

public slots:
    void setLevel(int band1, int band2, int band3, int band4, int band5, int band6, int band7, int band8, int band9,
                  int band10);
    void OnTimer();
    void onThemeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyLevels(const QList<int>& levels);
    bool collectHeld(bool keepHolding);
    void buildImages();
    void updateValue();
    void requestRepaint();
    void repaintChanged();
    void onDrawableChanged(bool drawable);
    QRect columnRect(int column) const;
    bool beneathStillValid() const;
    void grabBeneath();

    QVector<int> m_levels;
    QVector<int> m_drawnHeights; // lit pixels per column in the frame image
    VisibilityWatch* m_watch = nullptr;
    QPointer<cOutputDevice> m_levelSource;
    bool m_decayRunning = false;
    bool m_repaintRequested = false;
    QImage m_background;    // every cell unlit
    QImage m_litFrame;      // every cell lit, over the unlit ones
    QImage m_base;          // opaque: what lies beneath with m_background over it
    QImage m_baseLit;       // opaque: the same with m_litFrame
    QPoint m_beneathOrigin; // where the grab was taken, in the window
    QSize m_beneathWindow;
    bool m_beneathValid = false;
    bool m_grabbing = false;
    int m_beneathGrabs = 0;
    int m_leftMargin = 0;
    int m_height = 0;
    int m_columnWidth = 0;
    QTimer m_updateTimer;
    QTimer m_decayTimer;
};
