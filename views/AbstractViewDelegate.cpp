/*
 * Renders list rows into tile pixmaps, keeps them in a cost-bounded cache and draws them into the
 * view's cells. Row painting runs through paintTile: it looks up a key made of row id and inner
 * size, calls the recipe on a miss, then adds the parts that change too often to be cached. While
 * a recipe runs, m_renderingId names its row, so rowImage can note which rows drew a picture still
 * loading; onImageArrived later drops those tiles and repaints. The cell size that sizeHint
 * records drives both the menu spot and the cache bound, and the menu symbols must be loaded
 * before the spot is computed.
 */
#include "views/AbstractViewDelegate.h"

#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "data/ImageManager.h"
#include "data/kalvoroDataModel.h"
#include "kit/FocusFrame.h"
#include "kit/ImageEffects.h"
#include "views/AbstractListView.h"

#include <QAbstractItemView>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {
const char* const kMenuIcon = ":/Images/Bubble/Inspector1-Color1-512px.png";
const char* const kCheckmark = ":/Images/icons/Bearbeiten_Checkmark-1024px.png";
}

AbstractViewDelegate::AbstractViewDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
    // Until sizeHint reports a real cell, the viewport size stands in, so the menu spot and cache
    // bound have something to work from.
    if (auto* view = qobject_cast<QAbstractItemView*>(parent))
        m_cachedSize = view->viewport()->size();
    m_smallFont.setFamily(listeFont);
    m_smallFont.setPixelSize(PlayerMainBase::scaleToSystem(12));
    m_largeFont.setFamily(listeFont);
    m_largeFont.setPixelSize(PlayerMainBase::scaleToSystem(14));
    // The symbols come first because createBackgroundImage takes the spot's size from
    // m_menuPixmap.
    loadMenuPixmaps();
    createBackgroundImage();
    connect(ImageManager::instance(), &ImageManager::imageArrived, this, &AbstractViewDelegate::onImageArrived);
}

void AbstractViewDelegate::paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const { }

QSize AbstractViewDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const QSize size = option.rect.size();
    if (size != m_cachedSize) {
        // The method is const by Qt's signature and m_cachedSize is not mutable, hence the cast.
        // The new size has to be stored before the menu spot is recomputed from it.
        const_cast<AbstractViewDelegate*>(this)->m_cachedSize = size;
        createBackgroundImage();
    }
    return size;
}

void AbstractViewDelegate::DrawHamburgerMenu(QPainter* painter, QModelIndex index, int x, int y) const
{
    const QPixmap& symbol = index == hoverIndex ? m_menuHoverPixmap : m_menuPixmap;
    painter->drawPixmap(x + menuRect.left(), y + menuRect.top(), symbol);
}

void AbstractViewDelegate::drawMarkSelected(QPainter* painter, int x, int y, int w, int h) const
{
    Q_UNUSED(w)
    const QImage mark = ImageManager::instance()->getResourceImage(QLatin1String(kCheckmark), false);
    // A missing image or an empty height leaves nothing to scale. The width follows from the
    // height, so the mark keeps its proportions.
    if (mark.isNull() || h <= 0)
        return;
    painter->drawImage(x, y, mark.scaledToHeight(h, Qt::SmoothTransformation));
}

void AbstractViewDelegate::createBackgroundImage() const
{
    const int w = m_menuPixmap.width();
    const int h = m_menuPixmap.height();
    // The margin to the right and top edges is a quarter of the symbol: a 25 pixel symbol in a 200
    // pixel wide cell gets left = 200 - 6 - 25 = 169 and top = 6.
    menuRect = QRect(m_cachedSize.width() - w / 4 - w, h / 4, w, h);
}

int AbstractViewDelegate::GetCenterPos(int length, int start, int itemLength)
{
    // With length 100, start 10 and itemLength 40 the result is 40. An item longer than the space
    // gets a position before start, so it overhangs both ends.
    return start + (length - itemLength) / 2;
}

qint64 AbstractViewDelegate::tileBytes(const QPixmap& tile)
{
    // Bits per pixel are rounded up to whole bytes; the cast comes first so that the product is
    // computed in 64 bits. A 200 x 200 tile of depth 32 costs 160000.
    return qint64(tile.width()) * tile.height() * ((tile.depth() + 7) / 8);
}

qint64 AbstractViewDelegate::tileCacheLimit() const
{
    if (m_cacheLimit > 0)
        return m_cacheLimit;
    constexpr qint64 kFloor = 32 * 1024 * 1024;
    auto* view = qobject_cast<QAbstractItemView*>(parent());
    const QSize cell = m_cachedSize;
    // Without a view or a usable cell the divisions below have no valid input, so the floor
    // applies.
    if (!view || cell.width() <= 0 || cell.height() <= 0)
        return kFloor;
    // The tiles a screen shows (a partly shown row and column included), three times: scrolling
    // back a little finds its tiles, a long drag does not pile them up.
    const QSize area = view->viewport()->size();
    const qint64 across = area.width() / cell.width() + 1;
    const qint64 down = area.height() / cell.height() + 2;
    // A 1920 x 1080 viewport with 300 pixel cells gives across = 7 and down = 5, so 3 * 35 * 90000
    // * 4 = 37800000 bytes, just above the floor. Four bytes per pixel are assumed. The leading
    // qint64 factors keep the whole product in 64 bits.
    return std::max(kFloor, 3 * across * down * cell.width() * cell.height() * 4);
}

void AbstractViewDelegate::imageToHash(QString key, QPixmap* pixmap) const
{
    if (!pixmap)
        return;
    // The bound depends on viewport and cell size, so it is worked out at each insertion and
    // handed to the cache only when it changed. It is clamped because it is passed on as an int.
    const qint64 limit = std::min<qint64>(tileCacheLimit(), std::numeric_limits<int>::max());
    if (m_cache.maxCost() != limit)
        m_cache.setMaxCost(int(limit));
    // A tile larger than the whole bound is not kept (QCache drops it at once).
    m_cache.insert(key, new QPixmap(*pixmap),
                   int(std::min<qint64>(tileBytes(*pixmap), std::numeric_limits<int>::max())));
    // Bound to the delegate: no expiry runs after it is gone.
    auto* self = const_cast<AbstractViewDelegate*>(this);
    QTimer::singleShot(m_tileLifetimeMs, Qt::CoarseTimer, self, [self, key] {
        self->removeFromHash(key);
        emit self->tileExpired(key);
    });
}

bool AbstractViewDelegate::cachedTile(const QString& key, QPixmap* out) const
{
    // The cache keeps ownership of the pixmap and may delete it at a later insertion, so callers
    // get a copy instead of the pointer. A null out just tests for the key.
    const QPixmap* tile = m_cache.object(key);
    if (!tile)
        return false;
    if (out)
        *out = *tile;
    return true;
}

QStringList AbstractViewDelegate::cachedKeys() const
{
    QStringList keys = m_cache.keys();
    // QCache returns its keys in no particular order; sorting makes the result repeatable.
    keys.sort();
    return keys;
}

qint64 AbstractViewDelegate::cachedBytes() const
{
    return m_cache.totalCost();
}

void AbstractViewDelegate::removeFromHash(QString key) const
{
    if (key.isEmpty())
        m_cache.clear();
    else
        m_cache.remove(key);
}

void AbstractViewDelegate::removeFromHashById(QString id) const
{
    // The dash ends the id, so removing "12" leaves a tile such as "123-190x190" alone. The loop
    // walks a copy of the keys, which allows removal on the way.
    const QString prefix = id + QLatin1Char('-');
    const QList<QString> keys = m_cache.keys();
    for (const QString& key : keys) {
        if (key.startsWith(prefix))
            m_cache.remove(key);
    }
}

void AbstractViewDelegate::onThemeChanged()
{
    m_smallFont.setPixelSize(PlayerMainBase::scaleToSystem(12));
    m_largeFont.setPixelSize(PlayerMainBase::scaleToSystem(14));
    // Keys hold only id and size, so tiles drawn with the old fonts or colours would still be
    // found under them.
    removeFromHash(QString());
    loadMenuPixmaps();
    createBackgroundImage();
}

void AbstractViewDelegate::loadMenuPixmaps()
{
    // Both symbols get the same square size, so one menuRect fits the normal and the highlighted
    // state.
    const int side = PlayerMainBase::scaleToSystem(25);
    ImageManager* images = ImageManager::instance();
    const QString icon = QLatin1String(kMenuIcon);
    m_menuPixmap = QPixmap::fromImage(
        images->getResourceImage(icon, false).scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    m_menuHoverPixmap = QPixmap::fromImage(
        images->getResourceImage(icon, true).scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

bool AbstractViewDelegate::editMode() const
{
    auto* view = qobject_cast<AbstractListView*>(parent());
    // A parent of another class counts as not being in edit mode.
    return view && view->edit;
}

void AbstractViewDelegate::paintTile(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                     const QString& id, bool useCache, const Recipe& recipe) const
{
    if (id.isEmpty())
        return;
    const bool selected = option.state & QStyle::State_Selected;
    Tile tile;
    tile.W = option.rect.width();
    tile.H = option.rect.height();
    tile.d = selected ? 0 : 5;
    if (tile.W <= 0 || tile.H <= 0)
        return;
    const int x = option.rect.x();
    const int y = option.rect.y();

    // The inner size tells the two states of a row apart: in a 200 x 200 cell, row 42 is cached as
    // "42-190x190" unselected and "42-200x200" selected. Selecting a row therefore needs no
    // removal from the cache.
    const QString key = QStringLiteral("%1-%2x%3").arg(id).arg(tile.innerW()).arg(tile.innerH());
    QPixmap pixmap;
    if (!useCache || !cachedTile(key, &pixmap)) {
        pixmap = QPixmap(tile.W, tile.H);
        // A new pixmap has undefined content, and an unselected tile leaves its 5 pixel margin
        // unpainted.
        pixmap.fill(Qt::transparent);
        QPainter tilePainter(&pixmap);
        // Set only while the recipe runs; rowImage reads it to link a loading picture to this row,
        // and ignores pictures requested at other times.
        m_renderingId = id;
        recipe(tilePainter, tile);
        m_renderingId.clear();
        // Painting must be finished before the pixmap is copied into the cache and drawn.
        tilePainter.end();
        if (useCache)
            imageToHash(key, &pixmap);
    }
    painter->drawPixmap(x, y, pixmap);

    // Hover, edit mode and focus change without the key changing, so their marks go onto the
    // view's painter and never into the cached pixmap.
    if (!editMode())
        DrawHamburgerMenu(painter, index, x - tile.d, y + tile.d);
    else if (selected)
        drawMarkSelected(painter, x, y, tile.W, tile.H);
    // The list's current tile, while the keys move it: a ring round the tile, in its cell's margin.
    auto* view = qobject_cast<AbstractListView*>(parent());
    if ((option.state & QStyle::State_HasFocus) && view && view->showsFocus())
        FocusFrame::paint(*painter, option.rect);
}

void AbstractViewDelegate::paintLogoTile(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index, const std::function<QImage()>& cover,
                                         const QString& badge) const
{
    const qlonglong id = index.data(kalvoroDataModel::IdRole).toLongLong();
    // Id 0, which is also what unreadable data converts to, becomes an empty key, and paintTile
    // then draws nothing.
    const QString key = id == 0 ? QString() : QString::number(id);
    // The recipe runs within this call, so capturing by reference is fine; cover is called only
    // when no cached tile is found.
    paintTile(painter, option, index, key, true, [&](QPainter& p, const Tile& tile) {
        const int W = tile.W;
        const int d = tile.d;
        p.drawImage(d, d, whiteBase(tile));
        const QPixmap logo = scaledToTile(cover(), tile);
        if (!logo.isNull())
            p.drawPixmap(d, d, logo);

        const QString genre = index.data(kalvoroDataModel::GenreRole).toString();
        const QString name = index.data(Qt::DisplayRole).toString();
        const QSize genreSize = measure(p, m_smallFont, genre, W);
        const QSize nameSize = measure(p, m_largeFont, name, W);
        const int T = genreSize.height() + nameSize.height();
        // The text block is measured first and placed upwards from the inner bottom edge. With H =
        // 200, d = 5 and T = 40, top is 155 and the band covers 140 to 195, while the genre starts
        // at 145.
        const int top = tile.H - d - T;
        drawBlurSmokeGlas(&p, logo.isNull() ? QPixmap::fromImage(whiteBase(tile)) : logo, d, top - 15, tile.innerW(),
                          T + 15);
        p.setPen(schriftSelect);
        drawText(p, m_smallFont, top - 10, genreSize, genre);
        drawText(p, m_largeFont, top + genreSize.height() - 5, nameSize, name);
        if (!badge.isNull())
            drawBadge(p, tile, badge);
    });
}

QImage AbstractViewDelegate::rowImage(const QString& reference, const QModelIndex& index) const
{
    ImageManager* images = ImageManager::instance();
    const QImage image = images->getImage(reference, index);
    // Only the first row to ask for a picture is announced by its index, and that index is gone
    // once the list reloads: the tile is found again by the picture's address.
    if (!m_renderingId.isEmpty() && images->isLoading(reference))
        m_awaited[reference].insert(m_renderingId);
    return image;
}

void AbstractViewDelegate::onImageArrived(const QString& url)
{
    // Taking the entry out makes a repeated arrival do nothing, unless a tile was drawn in the
    // meantime with the picture loading again.
    const QSet<QString> ids = m_awaited.take(url);
    if (ids.isEmpty())
        return;
    for (const QString& id : ids)
        removeFromHashById(id);
    auto* view = qobject_cast<QAbstractItemView*>(parent());
    // Another delegate may be installed on the view by now; then only the stale tiles are dropped.
    if (view && view->itemDelegate() == this)
        view->viewport()->update();
}

QImage AbstractViewDelegate::whiteBase(const Tile& tile) const
{
    QImage base(tile.innerW(), tile.innerH(), QImage::Format_ARGB32);
    base.fill(fillLogo);
    return base;
}

QPixmap AbstractViewDelegate::scaledToTile(const QImage& image, const Tile& tile)
{
    if (image.isNull())
        return QPixmap();
    return QPixmap::fromImage(
        image.scaled(tile.innerW(), tile.innerH(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QSize AbstractViewDelegate::measure(QPainter& painter, const QFont& font, const QString& text, int W)
{
    // A zero size adds no height to the text block and makes drawText skip the text.
    if (text.isEmpty())
        return QSize(0, 0);
    painter.setFont(font);
    // The box is tall enough not to limit the height, so only the width decides the wrapping. W -
    // 20 leaves 10 pixels on either side, matching the x of 10 in drawText.
    return painter.boundingRect(QRect(0, 0, W - 20, 100000), Qt::AlignLeft | Qt::TextWordWrap, text).size();
}

void AbstractViewDelegate::drawText(QPainter& painter, const QFont& font, int y, const QSize& size, const QString& text)
{
    if (size.isEmpty())
        return;
    painter.setFont(font);
    // Flags and font must match those in measure, or the lines would break differently from the
    // measured rectangle.
    painter.drawText(QRect(QPoint(10, y), size), Qt::AlignLeft | Qt::TextWordWrap, text);
}

void AbstractViewDelegate::drawBadge(QPainter& painter, const Tile& tile, const QString& text) const
{
    painter.setFont(m_largeFont);
    const QRect measured = painter.boundingRect(QRect(0, 0, tile.W, tile.H), 0, text);
    const QRect badge(10 + tile.d, 10 + tile.d, measured.width() + PlayerMainBase::scaleToSystem(15),
                      measured.height() + PlayerMainBase::scaleToSystem(8));
    const int radius = PlayerMainBase::scaleToSystem(12);
    // Brush and antialiasing are confined to the rounded box; the font was set before the save, so
    // it still holds for the text drawn after the restore.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(QBrush(background, Qt::SolidPattern));
    painter.drawRoundedRect(badge, radius, radius, Qt::AbsoluteSize);
    painter.restore();
    painter.drawText(badge, Qt::AlignCenter, text);
}

QPixmap AbstractViewDelegate::applyEffectToImage(QPixmap* source, QGraphicsEffect* effect, int extent,
                                                 QPainterPath* clip)
{
    return ImageEffects::applyEffectToImage(source, effect, extent, clip);
}

void AbstractViewDelegate::drawBlurSmokeGlas(QPainter* painter, QPixmap pixmap, int x, int y, int w, int h)
{
    ImageEffects::drawBlurSmokeGlas(painter, pixmap, x, y, w, h);
}
