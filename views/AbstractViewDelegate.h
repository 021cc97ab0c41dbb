#pragma once
#include <QCache>
#include <QFont>
#include <QHash>
#include <QModelIndex>
#include <QPixmap>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QStyledItemDelegate>

#include <functional>

class QGraphicsEffect;
class QPainter;
class QPainterPath;

// Base of the list views' row delegates. A row is rendered once into a square tile pixmap that
// stays cached for a few seconds; the menu symbol (or the edit-mode mark) is drawn on top.
// Also offers the two image effects of kit/ImageEffects to the delegates.
class AbstractViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit AbstractViewDelegate(QObject* parent = nullptr);

    // Draws nothing; the row delegates paint their tiles.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The grid cell the view hands over; a changed cell moves the menu spot.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The menu symbol of the row at the tile origin (x, y): highlighted while it is hoverIndex.
    virtual void DrawHamburgerMenu(QPainter* painter, QModelIndex index, int x, int y) const;
    // The edit-mode checkmark, h high, at (x, y).
    void drawMarkSelected(QPainter* painter, int x, int y, int w, int h) const;
    // Places the menu spot for the current cell width.
    void createBackgroundImage() const;
    static int GetCenterPos(int length, int start, int itemLength);

    // Caches a copy of the tile under key; each insertion removes its key after the tile lifetime
    // (a later insertion of the same key does not postpone that). Past the byte bound the least
    // recently used tiles go first.
    void imageToHash(QString key, QPixmap* pixmap) const;
    // A lookup makes the tile the most recently used one (its lifetime stays).
    bool cachedTile(const QString& key, QPixmap* out) const;
    QStringList cachedKeys() const;
    qint64 cachedBytes() const;
    // 5000 ms; tests shorten it.
    void setTileLifetime(int ms) { m_tileLifetimeMs = ms; }
    // The byte bound: three times the tiles that fill the view, at least 32 MiB; a positive value
    // replaces it (tests, benchmarks).
    qint64 tileCacheLimit() const;
    void setTileCacheLimit(qint64 bytes) { m_cacheLimit = bytes; }
    static qint64 tileBytes(const QPixmap& tile);

    // ImageEffects::applyEffectToImage and ImageEffects::drawBlurSmokeGlas.
    static QPixmap applyEffectToImage(QPixmap* source, QGraphicsEffect* effect, int extent = 0,
                                      QPainterPath* clip = nullptr);
    static void drawBlurSmokeGlas(QPainter* painter, QPixmap pixmap, int x, int y, int w, int h);

    // The row whose menu spot is under the pointer (the list view keeps it); invalid for none.
    QModelIndex hoverIndex;
    // The menu spot relative to a cell's top-left corner.
    mutable QRect menuRect;

signals:
    // A tile's lifetime ended and its key left the cache.
    void tileExpired(const QString& key) const;

public slots:
    // An empty key clears the whole cache.
    void removeFromHash(QString key) const;
    // Drops every tile of the row id (keys "id-...").
    void removeFromHashById(QString id) const;
    // New theme colours or zoom: fonts, menu symbols and every tile anew.
    void onThemeChanged();
    // A picture arrived: the tiles drawn without it are drawn anew, at once where the view shows
    // them (the view would otherwise keep the placeholder until something repaints it).
    void onImageArrived(const QString& url);

protected:
    // Where a tile recipe draws: cell W x H, inset d (0 when selected, else 5), inner size.
    struct Tile
    {
        int W = 0;
        int H = 0;
        int d = 0;
        int innerW() const { return W - 2 * d; }
        int innerH() const { return H - 2 * d; }
    };
    using Recipe = std::function<void(QPainter& painter, const Tile& tile)>;

    // The frame every tile shares: nothing for an empty id; the cached tile or a fresh rendering
    // by recipe (cached unless useCache is false); then the menu symbol or the edit mark.
    void paintTile(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index, const QString& id,
                   bool useCache, const Recipe& recipe) const;
    // Station and podcast tiles (row id read as an integer): the cover under a blurred band with
    // genre and name; a non-null badge text goes into the top-left corner.
    void paintLogoTile(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                       const std::function<QImage()>& cover, const QString& badge) const;
    // The row's logo or cover from the image cache (the default logo until it has arrived; the
    // tile being rendered is then drawn again when it comes).
    virtual QImage rowImage(const QString& reference, const QModelIndex& index) const;
    // The white base of a tile's image area.
    QImage whiteBase(const Tile& tile) const;
    // The image scaled onto the inner square at (d, d).
    static QPixmap scaledToTile(const QImage& image, const Tile& tile);
    // Size of text measured left-aligned and word-wrapped in a box W - 20 wide.
    static QSize measure(QPainter& painter, const QFont& font, const QString& text, int W);
    // Draws text at (10, y) in a rectangle of size.
    static void drawText(QPainter& painter, const QFont& font, int y, const QSize& size, const QString& text);
    // The count badge in the tile's top-left corner.
    void drawBadge(QPainter& painter, const Tile& tile, const QString& text) const;
    bool editMode() const;

    QSize m_cachedSize;
    QFont m_smallFont;
    QFont m_largeFont;
    QPixmap m_menuPixmap;
    QPixmap m_menuHoverPixmap;

private:
    void loadMenuPixmaps();

    mutable QCache<QString, QPixmap> m_cache;
    // The id of the tile being rendered, and the ids of the tiles drawn while their picture was
    // still on its way, by the picture's address.
    mutable QString m_renderingId;
    mutable QHash<QString, QSet<QString>> m_awaited;
    int m_tileLifetimeMs = 5000;
    qint64 m_cacheLimit = 0;
};
