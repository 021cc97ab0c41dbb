#pragma once
#include "views/AbstractViewDelegate.h"

// Wish-list tiles: a fixed icon with "Sendungen mit" in a band at the top and the wish list's
// genre and keyword in a band at the bottom. Always drawn afresh (no cache).
class WishlistDelegate : public AbstractViewDelegate
{
    Q_OBJECT
public:
    explicit WishlistDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Top of the bottom band for a cell of height H and inset d, from the measured heights of
    // the genre label and value and the keyword label and value; an empty value hides its block.
    static int bottomBandTop(int H, int d, int genreLabel, int genreValue, int keywordLabel, int keywordValue);
};
