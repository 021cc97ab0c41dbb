/*
 * Checks what AbstractViewDelegate gives to the delegates built on it: a cache of finished tiles,
 * the place of the menu symbol and some drawing helpers. Tiles go in through imageToHash under
 * keys of id and size, and leave by id, by key, by theme change, by age or when the byte limit is
 * exceeded. cachedKeys, cachedBytes and cachedTile show the outcome. Limits and lifetimes are set
 * before the first tile goes in. The drawing tests compare rendered images, partly against a
 * reference drawn in the test.
 */
#include "ViewTestUtil.h"

#include "support/TestMain.h"
#include "views/AbstractViewDelegate.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsColorizeEffect>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>

class tst_viewDelegateCache : public QObject
{
    Q_OBJECT

    static void fill(AbstractViewDelegate& d, const QStringList& keys)
    {
        // The removal and expiry tests care about keys alone, so one small tile serves for each of
        // them.
        QPixmap tile(4, 4);
        tile.fill(Qt::red);
        for (const QString& k : keys)
            d.imageToHash(k, &tile);
    }

private slots:
    void initTestCase() { ViewTest::setUpWindowLayer(); }

    void removeById_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("left");
        const QStringList all{"-3-170x170", "-3-180x180", "1-170x170", "12-160x160", "12-170x170", "123-170x170"};
        // The id has to match the whole part before the size. A plain prefix search for "12" would
        // also take "123-170x170".
        QTest::newRow("12 keeps 123") << "12" << QStringList{"-3-170x170", "-3-180x180", "1-170x170", "123-170x170"};
        QTest::newRow("1 keeps 12 and 123")
            << "1" << QStringList{"-3-170x170", "-3-180x180", "12-160x160", "12-170x170", "123-170x170"};
        // An own station's id starts with a dash itself, so the key cannot simply be split at its
        // first dash.
        QTest::newRow("own station -3") << "-3" << QStringList{"1-170x170", "12-160x160", "12-170x170", "123-170x170"};
        QTest::newRow("absent id") << "99" << all;
    }

    void removeById()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, left);
        AbstractViewDelegate d;
        // Filled in another order than the lists expect: cachedKeys returns sorted text, where "-"
        // comes before the digits and so "12-" before "123".
        fill(d, {"12-170x170", "12-160x160", "123-170x170", "-3-170x170", "-3-180x180", "1-170x170"});
        d.removeFromHashById(id);
        QCOMPARE(d.cachedKeys(), left);
    }

    void removeByKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("left");
        // An empty key is not a key that happens to be missing; it clears the cache.
        QTest::newRow("empty clears") << "" << QStringList{};
        QTest::newRow("one key") << "12-170x170" << QStringList{"123-170x170"};
        QTest::newRow("absent key") << "7-170x170" << QStringList{"12-170x170", "123-170x170"};
    }

    void removeByKey()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, left);
        AbstractViewDelegate d;
        fill(d, {"12-170x170", "123-170x170"});
        d.removeFromHash(key);
        QCOMPARE(d.cachedKeys(), left);
    }

    // Steps: "+k" caches a 10x10 tile (400 bytes) under k, "+K" a 20x10 one (two tiles' worth),
    // "!k" one larger than the whole bound, "?k" looks k up. The bound holds three small tiles.
    void boundDropsLeastRecentlyUsed_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("left");
        // Three tiles of 400 bytes fill the bound of 1200 exactly, and an exact fit must not push
        // anything out.
        QTest::newRow("within the bound") << QStringList{"+a", "+b", "+c"} << QStringList{"a", "b", "c"};
        QTest::newRow("oldest goes first") << QStringList{"+a", "+b", "+c", "+d"} << QStringList{"b", "c", "d"};
        // Looking up a makes b the oldest, so b goes when d arrives.
        QTest::newRow("a lookup keeps a tile")
            << QStringList{"+a", "+b", "+c", "?a", "+d"} << QStringList{"a", "c", "d"};
        QTest::newRow("inserting again counts as use")
            << QStringList{"+a", "+b", "+c", "+a", "+d"} << QStringList{"a", "c", "d"};
        // D takes 800 bytes. With a, b and c that would be 2000; dropping a leaves 1600, dropping
        // b leaves 1200, which fits. The expected list is sorted, and capitals come before small
        // letters.
        QTest::newRow("a larger tile drops two") << QStringList{"+a", "+b", "+c", "+D"} << QStringList{"D", "c"};
        // 40x40 pixels are 6400 bytes, more than the 1200 allowed. Such a tile is refused at once,
        // without first emptying the cache for it.
        QTest::newRow("a tile larger than the bound is not kept")
            << QStringList{"+a", "+b", "!x"} << QStringList{"a", "b"};
        QTest::newRow("lookups of missing keys change nothing")
            << QStringList{"+a", "?z", "+b", "+c", "+d"} << QStringList{"b", "c", "d"};
    }

    void boundDropsLeastRecentlyUsed()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, left);
        AbstractViewDelegate d;
        d.setTileCacheLimit(3 * 400);
        for (const QString& step : steps) {
            const QString key = step.mid(1);
            if (step.startsWith('?')) {
                // A null target asks for no copy of the tile; the lookup is made for its effect on
                // the order of use.
                d.cachedTile(key, nullptr);
                continue;
            }
            const QSize size = step.startsWith('!')  ? QSize(40, 40)
                               : key.at(0).isUpper() ? QSize(20, 10)
                                                     : QSize(10, 10);
            QPixmap tile(size);
            tile.fill(Qt::green);
            d.imageToHash(key, &tile);
            // Checked after every insertion, because a cache that overshoots and shrinks later
            // would still end with the right keys.
            QVERIFY(d.cachedBytes() <= d.tileCacheLimit());
        }
        QCOMPARE(d.cachedKeys(), left);
    }

    // A fast drag renders far more tiles than a screen holds: the cache keeps the latest ones
    // within its bound, and the bound grows with the view.
    void longDragStaysWithinTheBound_data()
    {
        QTest::addColumn<QSize>("viewport");
        QTest::addColumn<qint64>("limit");
        const qint64 tile = 180 * 180 * 4;
        // Counted like the large window, 5 columns and 6 rows three times would need 11,664,000
        // bytes. That is below the floor of 33,554,432, so the floor applies.
        QTest::newRow("small window: the floor") << QSize(740, 720) << qint64(32 * 1024 * 1024);
        // 10 columns and a part, 6 rows and two partly shown, three times.
        QTest::newRow("large window: three screens") << QSize(1900, 1100) << 3 * 11 * 8 * tile;
    }

    void longDragStaysWithinTheBound()
    {
        QFETCH(QSize, viewport);
        QFETCH(qint64, limit);
        QListView view;
        // The viewport gets its size directly; the view is never shown.
        view.viewport()->resize(viewport);
        AbstractViewDelegate d(&view);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 180, 180);
        // sizeHint sets the limit, because there both the cell's size and the viewport are known.
        // Without this call the comparison below would see the initial limit.
        d.sizeHint(option, QModelIndex());
        QCOMPARE(d.tileCacheLimit(), limit);
        QPixmap tile(180, 180);
        tile.fill(Qt::blue);
        // 200 more tiles than fit. For the large window the limit is 264 tiles of 129,600 bytes,
        // so 464 are inserted.
        const int count = int(limit / (180 * 180 * 4)) + 200;
        qint64 peak = 0;
        for (int i = 0; i < count; ++i) {
            d.imageToHash(QStringLiteral("%1-180x180").arg(i), &tile);
            peak = std::max(peak, d.cachedBytes());
        }
        QVERIFY2(peak <= limit, qPrintable(QString::number(peak)));
        // The newest tile must be there and the first one gone: the limit is kept by dropping old
        // tiles, not by refusing new ones.
        QVERIFY(d.cachedTile(QStringLiteral("%1-180x180").arg(count - 1), nullptr));
        QVERIFY(!d.cachedTile(QStringLiteral("0-180x180"), nullptr));
    }

    void reinsertDoesNotPostponeExpiry()
    {
        AbstractViewDelegate d;
        // Timeline: insertion at 0 ms, again at 200, first expiry at 400, second at about 600. The
        // lifetime has to be set before fill, which starts the first countdown.
        d.setTileLifetime(400);
        QSignalSpy expired(&d, &AbstractViewDelegate::tileExpired);
        fill(d, {"5-170x170"});
        QTimer halfway;
        halfway.setSingleShot(true);
        QSignalSpy half(&halfway, &QTimer::timeout);
        halfway.start(200);
        // Waiting through a spy keeps the event loop running, which the expiry timers depend on.
        QVERIFY(half.wait());
        fill(d, {"5-170x170"});
        QVERIFY(d.cachedTile("5-170x170", nullptr));

        // The first insertion's removal takes the re-inserted tile; the second one fires as well.
        QVERIFY(expired.wait());
        QCOMPARE(expired.count(), 1);
        QVERIFY(!d.cachedTile("5-170x170", nullptr));
        // Each insertion has a countdown of its own. The second one still reports its end,
        // although the tile went with the first.
        QVERIFY(expired.wait());
        QCOMPARE(expired.count(), 2);
    }

    void expiryDiesWithTheDelegate()
    {
        auto* d = new AbstractViewDelegate;
        d->setTileLifetime(50);
        fill(*d, {"5-170x170"});
        // Deleted while the countdown of 50 ms is still running; the 150 ms below give it ample
        // time to fire if it had survived.
        delete d;
        QTimer later;
        later.setSingleShot(true);
        QSignalSpy fired(&later, &QTimer::timeout);
        later.start(150);
        QVERIFY(fired.wait()); // no expiry ran on the deleted delegate (the sanitizer run checks)
    }

    void themeChangeClearsCache()
    {
        AbstractViewDelegate d;
        fill(d, {"1-170x170", "2-170x170"});
        settingsBase::setTheme("Light");
        d.onThemeChanged();
        QVERIFY(d.cachedKeys().isEmpty());
        // The theme is set for the whole program, not for this delegate, so it is put back for the
        // tests that follow.
        settingsBase::setTheme("Dark");
    }

    void menuRectFollowsCell_data()
    {
        QTest::addColumn<int>("cell");
        QTest::addColumn<QRect>("menu");
        // The symbol is s(25) = 25 square, a quarter of its size from the right and top edges.
        QTest::newRow("180") << 180 << QRect(149, 6, 25, 25);
        QTest::newRow("200") << 200 << QRect(169, 6, 25, 25);
        QTest::newRow("100") << 100 << QRect(69, 6, 25, 25);
    }

    void menuRectFollowsCell()
    {
        QFETCH(int, cell);
        QFETCH(QRect, menu);
        AbstractViewDelegate d;
        QStyleOptionViewItem option;
        // The cell lies away from the origin, yet the expected rectangles do not contain 40 or
        // 380: menuRect is relative to the cell's corner.
        option.rect = QRect(40, 380, cell, cell);
        // This call also sets menuRect, so it must come before the next comparison.
        QCOMPARE(d.sizeHint(option, QModelIndex()), QSize(cell, cell));
        QCOMPARE(d.menuRect, menu);
    }

    void menuSymbolHighlightsOnlyTheHoveredRow()
    {
        // Two models with the same content: their first rows agree in row, column and data and
        // differ in the model alone.
        RoleRows a({ViewTest::row({{256, 1}})});
        RoleRows b({ViewTest::row({{256, 1}})});
        AbstractViewDelegate d;
        auto draw = [&d](const QModelIndex& index) {
            QImage img(60, 60, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter p(&img);
            d.DrawHamburgerMenu(&p, index, 0, 0);
            return img;
        };
        // Set by hand, as no sizeHint call does it here. It must lie within the 60x60 image, or
        // the pictures would be equal for want of a symbol.
        d.menuRect = QRect(10, 10, 25, 25);
        // Drawn before hoverIndex is set, so this is the symbol without highlight.
        const QImage normal = draw(a.index(0, 0));
        d.hoverIndex = a.index(0, 0);
        QVERIFY(draw(a.index(0, 0)) != normal);
        QCOMPARE(draw(b.index(0, 0)), normal); // same row and column, other model
    }

    void centrePosition_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("pos");
        QTest::newRow("even") << 20 << 100 << 10 << 105;
        QTest::newRow("odd") << 21 << 0 << 10 << 5;
        // An item larger than its space starts before it: (10 - 21) / 2 is -5, since whole-number
        // division rounds toward zero.
        QTest::newRow("larger item") << 10 << 0 << 21 << -5;
    }

    void centrePosition()
    {
        QFETCH(int, length);
        QFETCH(int, start);
        QFETCH(int, item);
        QFETCH(int, pos);
        QCOMPARE(AbstractViewDelegate::GetCenterPos(length, start, item), pos);
    }

    void effectSizes_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<bool>("withEffect");
        QTest::addColumn<int>("extent");
        QTest::addColumn<QSize>("result");
        QTest::newRow("extent 0") << QSize(100, 60) << true << 0 << QSize(100, 60);
        // The extent is added on both sides of each axis: 100 + 2 * 10 = 120 and 60 + 2 * 10 = 80.
        QTest::newRow("extent 10") << QSize(100, 60) << true << 10 << QSize(120, 80);
        QTest::newRow("null source") << QSize() << true << 10 << QSize();
        QTest::newRow("no effect") << QSize(100, 60) << false << 10 << QSize(100, 60);
    }

    void effectSizes()
    {
        QFETCH(QSize, source);
        QFETCH(bool, withEffect);
        QFETCH(int, extent);
        QFETCH(QSize, result);
        QPixmap pixmap;
        // QSize() is invalid, so the pixmap stays null in that row; the effect must be released
        // there too.
        if (source.isValid()) {
            pixmap = QPixmap(source);
            pixmap.fill(Qt::blue);
        }
        QPointer<QGraphicsColorizeEffect> effect;
        if (withEffect) {
            effect = new QGraphicsColorizeEffect;
            // At strength 0 the effect leaves colours as they are, so blue can be expected in the
            // result.
            effect->setStrength(0);
        }
        const QPixmap out = AbstractViewDelegate::applyEffectToImage(&pixmap, effect, extent);
        QVERIFY(effect.isNull()); // taken over and released
        QCOMPARE(out.isNull(), result.isEmpty());
        if (out.isNull())
            return;
        QCOMPARE(out.size(), result);
        const QImage img = out.toImage();
        if (!withEffect) {
            QCOMPARE(img, pixmap.toImage());
            return;
        }
        // The source sits extent pixels in on both axes.
        QCOMPARE(img.pixelColor(extent + 50, extent + 30), QColor(Qt::blue));
        // The added border stays transparent; for an extent of 10 the pixel at 5,5 is tested.
        if (extent > 0)
            QCOMPARE(img.pixelColor(extent / 2, extent / 2).alpha(), 0);
    }

    // Only the band and what the blur reaches of it is blurred now; the band must look as when
    // the whole pixmap was blurred (the earlier way, kept here as the reference).
    void smokeGlassLooksAsBefore_data()
    {
        QTest::addColumn<QRect>("band"); // height -1: to the bottom
        QTest::newRow("name band at the bottom") << QRect(5, 108, 170, 57);
        QTest::newRow("header band at the top") << QRect(5, 5, 170, 40);
        QTest::newRow("band in the middle") << QRect(5, 61, 170, 30);
        QTest::newRow("whole pixmap") << QRect(0, 0, 170, -1);
        QTest::newRow("selected tile, odd row") << QRect(0, 97, 170, 73);
    }

    void smokeGlassLooksAsBefore()
    {
        QFETCH(QRect, band);
        // A cover with edges and colours for the blur to spread (no text: fonts differ by machine).
        QImage cover(170, 170, QImage::Format_ARGB32_Premultiplied);
        cover.fill(QColor(30, 140, 200));
        {
            QPainter p(&cover);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(240, 200, 40));
            p.drawEllipse(20, 20, 130, 130);
            p.fillRect(70, 0, 20, 170, QColor(200, 30, 60));
            p.fillRect(0, 120, 170, 8, Qt::white);
        }
        const QPixmap source = QPixmap::fromImage(cover);
        // Any negative height becomes -1, which drawPixmap takes as "down to the lower edge".
        const int x = band.x(), y = band.y(), w = band.width(), h = band.height() < 0 ? -1 : band.height();

        QImage reference(170, 170, QImage::Format_ARGB32_Premultiplied);
        // Alpha 0 later marks the pixels outside the band, so both images must start out fully
        // transparent.
        reference.fill(Qt::transparent);
        {
            QPixmap whole = source;
            // Not deleted here: applyEffectToImage takes the effect over and releases it, as
            // effectSizes checks.
            auto* blur = new QGraphicsBlurEffect;
            blur->setBlurRadius(12);
            const QPixmap blurred = AbstractViewDelegate::applyEffectToImage(&whole, blur);
            QPainter p(&reference);
            // The band is cut from the same place of the blurred picture at which it is drawn, so
            // picture and band stay aligned.
            p.drawPixmap(x, y, blurred, x, y, blurred.width() - x, h);
            p.fillRect(QRect(x, y, w, h), background);
        }
        QImage now(170, 170, QImage::Format_ARGB32_Premultiplied);
        now.fill(Qt::transparent);
        {
            QPainter p(&now);
            AbstractViewDelegate::drawBlurSmokeGlas(&p, source, x, y, w, h);
        }

        int worst = 0;
        // Outside the band the images must agree exactly, and the first difference ends the test.
        // Inside it, the largest difference found in one channel is kept and judged at the end.
        for (int row = 0; row < 170; ++row) {
            for (int col = 0; col < 170; ++col) {
                const QRgb a = reference.pixel(col, row);
                const QRgb b = now.pixel(col, row);
                if (qAlpha(a) == 0) { // outside the band nothing is drawn
                    QCOMPARE(b, a);
                    continue;
                }
                worst = std::max({worst, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                                  qAbs(qBlue(a) - qBlue(b)), qAbs(qAlpha(a) - qAlpha(b))});
            }
        }
        // The blur's far tail is cut at the strip's edge: a step of at most 2 of 255, unseen.
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    }

    void smokeGlassFillsItsBand()
    {
        // Blurring a single colour gives that colour again away from the edges, so what the middle
        // of the band should look like can be calculated.
        QPixmap source(160, 160);
        source.fill(Qt::red);
        QImage target(160, 160, QImage::Format_ARGB32);
        target.fill(Qt::transparent);
        QPainter p(&target);
        AbstractViewDelegate::drawBlurSmokeGlas(&p, source, 5, 100, 160, 60);
        p.end();

        // The background lies over red with its own alpha a. As an example, a = 0.6 and a
        // background red of 20 would give 20 * 0.6 + 255 * 0.4 = 114. Green and blue get nothing
        // from the source, so only the background's share remains.
        const double a = background.alphaF();
        const QColor inside = target.pixelColor(80, 130);
        QVERIFY2(qAbs(inside.red() - qRound(background.red() * a + 255 * (1 - a))) <= 3, qPrintable(inside.name()));
        QVERIFY2(qAbs(inside.green() - qRound(background.green() * a)) <= 3, qPrintable(inside.name()));
        QVERIFY2(qAbs(inside.blue() - qRound(background.blue() * a)) <= 3, qPrintable(inside.name()));
        // The glass is translucent, but the blurred picture beneath it is not, so the band as a
        // whole has to be almost opaque.
        QVERIFY(inside.alpha() >= 250);
        QCOMPARE(target.pixelColor(80, 50).alpha(), 0); // above the band
        QCOMPARE(target.pixelColor(2, 130).alpha(), 0); // left of it
    }
};

HALVANA_TEST_MAIN_GUI(tst_viewDelegateCache)
#include "tst_viewDelegateCache.moc"
