/*
 * Runs a spinner from a timer, a counter and a list of scaled pictures: the timer moves the
 * counter and the counter selects the picture. Line length and inner radius set the size of the
 * box, and the two static helpers work out the fading of a trail from their arguments alone.
 */
#pragma once
#include <QColor>
#include <QPixmap>
#include <QTimer>
#include <QVector>
#include <QWidget>

// The busy indicator: a small rounded box cycling through ten frame pictures every 100 ms,
// optionally centred on its parent and optionally disabling the parent while it turns.
class WaitingSpinnerWidget : public QWidget
{
    Q_OBJECT
public:
    WaitingSpinnerWidget(QWidget* parent = nullptr, bool centerOnParent = true, bool disableParentWhenSpinning = true,
                         int size = 30);

    void setColor(QColor color);
    void setNumberOfLines(int lines);
    void setLineLength(int length);
    void setLineWidth(int width);
    void setInnerRadius(int radius);
    QColor color() const { return m_color; }
    int numberOfLines() const { return m_numberOfLines; }
    int lineLength() const { return m_lineLength; }
    int lineWidth() const { return m_lineWidth; }
    int innerRadius() const { return m_innerRadius; }
    bool isSpinning() const { return m_isSpinning; }

    int currentFrame() const { return m_currentCounter; }
    // Where the frame pictures are drawn.
    QRect frameRect() const;
    // Const, so a caller can watch the timer but has to use start() and stop() to control it.
    const QTimer* frameTimer() const { return m_timer; }

    static int lineCountDistanceFromPrimary(int current, int primary, int totalNrOfLines);
    static QColor currentLineColor(int distance, int totalNrOfLines, double trailFadePerc, double minOpacity,
                                   QColor color);

public slots:
    void start();
    void stop();
    void rotate();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateSize();
    void updateTimer();
    void updatePosition();
    int frameIndex() const;

    static constexpr int kFrames = 10;

    QColor m_color;
    // The count at which m_currentCounter wraps, not the number of pictures.
    int m_numberOfLines = kFrames;
    int m_lineLength;
    int m_lineWidth = 2;
    int m_innerRadius;
    // The total for both sides; a frame is drawn at half of it.
    int m_margin;
    QTimer* m_timer;
    bool m_centerOnParent;
    bool m_disableParentWhenSpinning;
    // Begins on the fifth picture; start() on an idle spinner goes back to 0.
    int m_currentCounter = 4;
    bool m_isSpinning = false;
    QVector<QPixmap> m_frames;
};
