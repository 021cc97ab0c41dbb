#include "ViewTestUtil.h"

#include "support/TestMain.h"
#include "views/AbstractViewDelegate.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsColorizeEffect>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

class tst_viewDelegateCache : public QObject
{
    Q_OBJECT

    static void fill(AbstractViewDelegate& d, const QStringList& keys)
    {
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
        QTest::newRow("12 keeps 123") << "12" << QStringList{"-3-170x170", "-3-180x180", "1-170x170", "123-170x170"};
        QTest::newRow("1 keeps 12 and 123")
            << "1" << QStringList{"-3-170x170", "-3-180x180", "12-160x160", "12-170x170", "123-170x170"};
        QTest::newRow("own station -3") << "-3" << QStringList{"1-170x170", "12-160x160", "12-170x170", "123-170x170"};
        QTest::newRow("absent id") << "99" << all;
    }

    void removeById()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, left);
        AbstractViewDelegate d;
        fill(d, {"12-170x170", "12-160x160", "123-170x170", "-3-170x170", "-3-180x180", "1-170x170"});
        d.removeFromHashById(id);
        QCOMPARE(d.cachedKeys(), left);
    }

    void removeByKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("left");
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

    void reinsertDoesNotPostponeExpiry()
    {
        AbstractViewDelegate d;
        d.setTileLifetime(400);
        QSignalSpy expired(&d, &AbstractViewDelegate::tileExpired);
        fill(d, {"5-170x170"});
        QTimer halfway;
        halfway.setSingleShot(true);
        QSignalSpy half(&halfway, &QTimer::timeout);
        halfway.start(200);
        QVERIFY(half.wait());
        fill(d, {"5-170x170"});
        QVERIFY(d.cachedTile("5-170x170", nullptr));

        // The first insertion's removal takes the re-inserted tile; the second one fires as well.
        QVERIFY(expired.wait());
        QCOMPARE(expired.count(), 1);
        QVERIFY(!d.cachedTile("5-170x170", nullptr));
        QVERIFY(expired.wait());
        QCOMPARE(expired.count(), 2);
    }

    void expiryDiesWithTheDelegate()
    {
        auto* d = new AbstractViewDelegate;
        d->setTileLifetime(50);
        fill(*d, {"5-170x170"});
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
        option.rect = QRect(40, 380, cell, cell);
        QCOMPARE(d.sizeHint(option, QModelIndex()), QSize(cell, cell));
        QCOMPARE(d.menuRect, menu);
    }

    void menuSymbolHighlightsOnlyTheHoveredRow()
    {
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
        d.menuRect = QRect(10, 10, 25, 25);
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
        if (source.isValid()) {
            pixmap = QPixmap(source);
            pixmap.fill(Qt::blue);
        }
        QPointer<QGraphicsColorizeEffect> effect;
        if (withEffect) {
            effect = new QGraphicsColorizeEffect;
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
        if (extent > 0)
            QCOMPARE(img.pixelColor(extent / 2, extent / 2).alpha(), 0);
    }

    void smokeGlassFillsItsBand()
    {
        QPixmap source(160, 160);
        source.fill(Qt::red);
        QImage target(160, 160, QImage::Format_ARGB32);
        target.fill(Qt::transparent);
        QPainter p(&target);
        AbstractViewDelegate::drawBlurSmokeGlas(&p, source, 5, 100, 160, 60);
        p.end();

        const double a = background.alphaF();
        const QColor inside = target.pixelColor(80, 130);
        QVERIFY2(qAbs(inside.red() - qRound(background.red() * a + 255 * (1 - a))) <= 3, qPrintable(inside.name()));
        QVERIFY2(qAbs(inside.green() - qRound(background.green() * a)) <= 3, qPrintable(inside.name()));
        QVERIFY2(qAbs(inside.blue() - qRound(background.blue() * a)) <= 3, qPrintable(inside.name()));
        QVERIFY(inside.alpha() >= 250);
        QCOMPARE(target.pixelColor(80, 50).alpha(), 0); // above the band
        QCOMPARE(target.pixelColor(2, 130).alpha(), 0); // left of it
    }
};

HALVANA_TEST_MAIN_GUI(tst_viewDelegateCache)
#include "tst_viewDelegateCache.moc"
