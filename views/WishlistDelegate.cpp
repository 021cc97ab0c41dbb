/*
 * Draws one wish-list tile in three layers: the scaled icon, a blurred band with the fixed heading
 * at the top, and a second band at the bottom with genre and keyword. Label and value heights are
 * measured first, and bottomBandTop turns them into the place where the lower band starts. paint
 * then puts the texts at offsets that have to match that sum, so a change of spacing has to be
 * made in both.
 */
#include "views/WishlistDelegate.h"

#include "base/Globals.h"
#include "data/kalvoroDataModel.h"

#include <QPainter>

WishlistDelegate::WishlistDelegate(QObject* parent)
    : AbstractViewDelegate(parent)
{ }

namespace {
int blockHeight(int label, int value)
{
    // A label without a value takes no room. The 15 is 5 above the label, 5 between label and
    // value and 5 below: heights 12 and 20 give 47.
    const int shownLabel = value == 0 ? 0 : label;
    return shownLabel > 0 ? shownLabel + value + 15 : 0;
}
}

int WishlistDelegate::bottomBandTop(int H, int d, int genreLabel, int genreValue, int keywordLabel, int keywordValue)
{
    const int BG = blockHeight(genreLabel, genreValue);
    const int BK = blockHeight(keywordLabel, keywordValue);
    // With H 200, d 10 and two blocks of 47 the band starts at 91, which leaves 5 between the
    // blocks; without a keyword it starts at 143.
    return BK > 0 ? H - d - BG - BK - 5 : H - d - BG;
}

void WishlistDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString id = index.data(kalvoroDataModel::IdRole).toString();
    paintTile(painter, option, index, id, false, [&](QPainter& p, const Tile& tile) {
        const int W = tile.W;
        const int H = tile.H;
        const int d = tile.d;
        const QPixmap icon = scaledToTile(QImage(QStringLiteral(":/Images/kv_icon_210.png")), tile);
        if (!icon.isNull())
            p.drawPixmap(d, d, icon);
        // The bands need a picture to blur, so the white base stands in when the icon did not
        // load.
        const QPixmap bandSource = icon.isNull() ? QPixmap::fromImage(whiteBase(tile)) : icon;

        p.setPen(schriftSelect);
        const QString header = tr("Sendungen mit");
        const QSize headerSize = measure(p, m_largeFont, header, W);
        drawBlurSmokeGlas(&p, bandSource, d, d, tile.innerW(), headerSize.height() + 10);
        p.setPen(schriftSelect);
        drawText(p, m_largeFont, d + 5, headerSize, header);

        const QString genreLabel = tr("Genre:");
        const QString genre = index.data(kalvoroDataModel::GenreRole).toString();
        const QString keywordLabel = tr("Stichwort:");
        const QString keyword = index.data(kalvoroDataModel::WishKeywordRole).toString();
        QSize g = measure(p, m_smallFont, genreLabel, W);
        const QSize gv = measure(p, m_largeFont, genre, W);
        QSize s = measure(p, m_largeFont, keywordLabel, W);
        const QSize sv = measure(p, m_largeFont, keyword, W);
        if (gv.height() == 0)
            g.setHeight(0);
        if (sv.height() == 0)
            s.setHeight(0);

        const int b = bottomBandTop(H, d, g.height(), gv.height(), s.height(), sv.height());
        drawBlurSmokeGlas(&p, bandSource, d, b, tile.innerW(), H - b);
        p.setPen(schriftSelect);
        drawText(p, m_smallFont, b + 5, g, genreLabel);
        drawText(p, m_largeFont, b + g.height() + 10, gv, genre);
        // Reckoned up from the bottom inset, so the keyword keeps its place whether or not a genre
        // stands above it.
        const int k = H - d - (s.height() > 0 ? s.height() + sv.height() + 15 : 0);
        drawText(p, m_smallFont, k + 5, s, keywordLabel);
        drawText(p, m_largeFont, k + s.height() + 10, sv, keyword);
    });
}
