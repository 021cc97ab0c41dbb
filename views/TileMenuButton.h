#pragma once
#include <QPushButton>
#include <QString>

class QRect;

// The menu control of the list's current tile for screen readers. A tile's menu spot is drawn by
// its delegate inside the list view, which shows screen readers only its cells; this button lies
// over the drawn spot outside the view, follows the current tile, is named after it, and its press
// opens the tile's row menu. It draws nothing and lets the pointer through: the mouse still meets
// the drawn spot, with its hover.
class TileMenuButton : public QPushButton
{
    Q_OBJECT
public:
    explicit TileMenuButton(QWidget* parent = nullptr);

    // Over the spot (parent coordinates), for the tile of that name.
    void showAt(const QRect& spot, const QString& tileName);

    static QString nameFor(const QString& tileName);

protected:
    void paintEvent(QPaintEvent* event) override;
};
