#pragma once
#include <QImage>
#include <QPixmap>

// Draws a nine-patch image (a one-pixel border whose top row and left column mark the
// stretchable columns and rows) at the given size; a null pixmap when it cannot.
QPixmap createPixmapFromNinePatchImage(const QImage& image, int width, int height);
