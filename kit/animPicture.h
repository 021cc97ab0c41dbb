/*
 * Keeps an image together with its frame counter, timer and loop mode in public fields, which the
 * owner can set directly.
 */
#pragma once
#include <QImage>
#include <QTimer>
#include <QWidget>

// A child widget that shows one image and reports presses.
class animPicture : public QWidget
{
    Q_OBJECT
public:
    explicit animPicture(QWidget* parent = nullptr);

    void SetImage(QImage image);
    void setHandCursor();

    // SetImage() puts this back to 1, so another count has to be set after it.
    int frameCount = 1;
    int currentFrame = 0;
    // Non-zero makes onTimer() stop at the last frame; 0 makes it loop.
    int oneShot = 0;
    QTimer frameTimer;
    QImage image;

signals:
    void clicked();

public slots:
    void onTimer();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
