#pragma once
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QVector>
#include <QWidget>

class TooltipPopup;

// Five stars showing the average of the votes as a partly filled row; 150 ms after the pointer
// enters, the stars under it light up, a bubble tells the number of votes, and a click on a
// star reports that star (1..5). Releases outside the five star boxes are no vote.
class starRating : public QWidget
{
    Q_OBJECT
public:
    explicit starRating(QWidget* parent = nullptr);

    // Paints the base and selected images for the current votes and sum; call after setting them.
    void createImage();

    void setVotes(int votes) { m_votes = votes; }
    void setSum(int sum) { m_sum = sum; }
    int votes() const { return m_votes; }
    int sum() const { return m_sum; }
    int hoveredStar() const { return m_hovered; }
    bool isSelecting() const { return m_selecting; }
    const QPixmap& baseImage() const { return m_base; }
    // The open votes bubble, if any.
    TooltipPopup* bubble() const;
    // Pixels of the base image painted in the selected colour: the filled part of the average.
    int filledWidth() const;
    // The bubble's text for a number of votes.
    static QString bubbleText(int votes);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int kStars = 5;
    static constexpr int kSelectDelayMs = 150;

signals:
    void moveOverStar(QPoint ptr);
    void moveOutStar();
    void ratingSelected(int rating);

public slots:
    void enableSelecting();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int starSize() const;
    QRect starBox(int star) const;
    void paintStars(QPixmap& image, const QColor& color, int count) const;

    QPixmap m_base;
    QPixmap m_selected;
    QVector<QPointF> m_star;
    int m_votes = 0;
    int m_sum = 0;
    int m_hovered = 0;
    bool m_selecting = false;
    bool m_pointerOver = false;
    QPoint m_pointer;
    QPointer<TooltipPopup> m_bubble;
};
