#pragma once
#include <QImage>
#include <QSlider>

// The Funkwolke fill-level bar: the used, the planned and the overflowing share of the space,
// painted from four bar images; without an account the offline bubble in its place. A
// slider only to hold quota and used time: the user cannot drag it.
class cloudStatusImg : public QSlider
{
    Q_OBJECT
public:
    cloudStatusImg(QWidget* parent, Qt::Orientation orientation);

    QSize sizeHint() const override;

    // Read by tests.
    const QImage& output() const { return m_output; }
    bool isOnline() const { return m_online; }
    bool isOverflow() const { return m_overflow; }
    int plannedShown() const { return m_planned; }
    int barWidth() const { return m_barWidth; }
    int barHeight() const { return m_barHeight; }
    const QImage& bubble() const { return m_bubble; }
    enum Layer
    {
        Empty = 0,
        Full,
        Planned,
        Overflow
    };
    const QImage& layer(Layer which) const;

public slots:
    void OnValueChanged(int akt_time, int planned_time, int max_time);
    void onThemeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createOutput();

    QImage m_empty;
    QImage m_full;
    QImage m_plannedImg;
    QImage m_overflowImg;
    QImage m_bubble;
    QImage m_output;
    int m_planned = 0;
    int m_barWidth = 0;
    int m_barHeight = 0;
    bool m_overflow = false;
    bool m_online = false;
};
