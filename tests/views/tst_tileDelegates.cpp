/*
 * Checks the tile delegates one row at a time, without showing a list. Static helpers for icons,
 * titles, date lines and band positions are called directly with tables of values. Painting goes
 * through paintRow, which draws a row into a transparent image, and the tests then look at single
 * pixels, at the keys of cached tiles and at how often a row image was asked for. Counted supplies
 * that image, so its colour is known. The two local recordings inserted by initTestCase are needed
 * by statusThroughLocalRecording.
 */
#include "ViewTestUtil.h"

#include "support/TestMain.h"
#include "support/TestSql.h"
#include "views/AbstractListView.h"
#include "views/BroadcastDelegate.h"
#include "views/ChannelDelegate.h"
#include "views/WishlistDelegate.h"
#include "views/localrecordingSeqDelegate.h"
#include "views/podcastDelegate.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QPainter>

using R = kalvoroDataModel;
using ViewTest::row;

// A delegate whose row images come from the test: counts the asks and answers plain white.
template <class Delegate>
class Counted : public Delegate
{
public:
    using Delegate::Delegate;
    // Mutable because rowImage is const, yet has to count. Zero after a paint means that the
    // delegate found its picture elsewhere, as a subscribed podcast does.
    mutable int asks = 0;
    QImage image = solid(Qt::white);

    // The image is opaque and of one colour, so it looks the same at any scale and a single pixel
    // is enough to recognise it.
    static QImage solid(const QColor& c)
    {
        QImage img(20, 20, QImage::Format_ARGB32);
        img.fill(c);
        return img;
    }

protected:
    // Stands in for the delegate's own image source. The answer does not depend on key or row, so
    // a test that paints once can read asks as the number of requests for that row.
    QImage rowImage(const QString&, const QModelIndex&) const override
    {
        ++asks;
        return image;
    }
};

namespace {
// Selection is passed in as a style flag, as a view would do it. With the default cell of 180, an
// unselected tile comes out as 170x170 and a selected one as 180x180.
QImage paintRow(const QStyledItemDelegate& d, const QModelIndex& index, bool selected, int cell = 180)
{
    QImage img(cell, cell, QImage::Format_ARGB32);
    // A new QImage has undefined content. Starting from full transparency lets alpha 0 mean "not
    // painted" in the checks that follow.
    img.fill(Qt::transparent);
    QPainter p(&img);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, cell, cell);
    option.state = QStyle::State_Enabled;
    if (selected)
        option.state |= QStyle::State_Selected;
    d.paint(&p, option, index);
    // The painter has to release the image before the image leaves the function.
    p.end();
    return img;
}

// Looks at alpha, not at colour: an opaque black pixel counts as painted. One pixel with any alpha
// is enough to return false.
bool blank(const QImage& img)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).alpha() != 0)
                return false;
    return true;
}

// Builds a cover in the form that the subscribed podcast row carries in its ImageRole: a PNG file
// as base64 text.
QString pngBase64(const QColor& c)
{
    QImage img(8, 8, QImage::Format_ARGB32);
    img.fill(c);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes into bytes and must be open before save() is given the device; bytes is
    // declared first and so outlives it.
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// Where the count badge of an unselected tile sits.
const QPoint kBadge(26, 27);
// Inside the image area, above every band.
const QPoint kImage(90, 60);
}

class tst_tileDelegates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ViewTest::setUpWindowLayer();
        // Ids 77 (status 0) and 78 (status 2) are what the rows of statusThroughLocalRecording
        // refer to. Id 4711 is not inserted here, as that test needs one that cannot be found.
        TestSql::exec("insert into localRecordings (id, status, startTime, endTime, title) "
                      "values (77, 0, '20300101100000', '20300101110000', 'Geplant')");
        TestSql::exec("insert into localRecordings (id, status, startTime, endTime, title) "
                      "values (78, 2, '20200101100000', '20200101110000', 'Fertig')");
    }

    // ---- broadcast and recording tiles

    void statusIcons_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("icon");
        const QString ok = ":/Images/Bubble/Status-OK-Gruen-512px.png";
        const QString running = ":/Images/Bubble/Aufnahme-Laeuft-512px.png";
        const QString warning = ":/Images/Bubble/Eingeplant-Warnung-Rot-512px.png";
        const QString error = ":/Images/Bubble/Fehler-bei-Aufnahme-512px.png";
        QTest::newRow("0 planned") << 0 << false << ok;
        QTest::newRow("1 running") << 1 << false << running;
        QTest::newRow("6 running") << 6 << false << running;
        QTest::newRow("5 warning") << 5 << false << warning;
        QTest::newRow("-7 warning") << -7 << false << warning;
        // -7 is absent from this run of numbers because it belongs to the warnings above.
        for (int s : {-2, -3, -4, -5, -6, -8})
            QTest::newRow(qPrintable(QString("%1 error").arg(s))) << s << false << error;
        for (int s : {2, 3, 4, 9, -50, -1})
            QTest::newRow(qPrintable(QString("%1 none").arg(s))) << s << false << QString();
        // -99 has no icon of its own: the second argument decides. With a local recording it
        // counts as planned, without one there is no icon.
        QTest::newRow("-99 with local") << -99 << true << ok;
        QTest::newRow("-99 without") << -99 << false << QString();
    }

    void statusIcons()
    {
        QFETCH(int, status);
        QFETCH(bool, local);
        QFETCH(QString, icon);
        QCOMPARE(BroadcastDelegate::statusIcon(status, local), icon);
        // Comparing paths would also succeed for a picture that does not exist, so the resource is
        // loaded as well.
        if (!icon.isEmpty())
            QVERIFY2(!QImage(icon).isNull(), qPrintable(icon));
    }

    void regularIcon_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("active");
        QTest::addColumn<bool>("shown");
        QTest::newRow("planned, active rule") << 0 << 12 << 1 << true;
        QTest::newRow("running, active rule") << 1 << 12 << 1 << true;
        QTest::newRow("planned, inactive rule") << 0 << 12 << 0 << false;
        QTest::newRow("planned, no rule") << 0 << 0 << 1 << false;
        // Three conditions must hold together: status 0 or 1, a group other than 0, and an active
        // rule. The sign of the group is irrelevant, so -12 counts like 12.
        QTest::newRow("list sign of the rule") << 0 << -12 << 1 << true;
        QTest::newRow("finished") << 2 << 12 << 1 << false;
        QTest::newRow("failed") << -3 << 12 << 1 << false;
    }

    void regularIcon()
    {
        QFETCH(int, status);
        QFETCH(int, group);
        QFETCH(int, active);
        QFETCH(bool, shown);
        QCOMPARE(BroadcastDelegate::showsRegularIcon(status, group, active), shown);
    }

    void titleFitting_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<int>("part");
        QTest::addColumn<int>("parts");
        QTest::addColumn<QString>("ending"); // "" : drawn unchanged
        // Eight repeats of 26 characters, less the trailing blank, give 207 characters, far more
        // than three lines of the box can take.
        const QString longText = QString("Sehr langer Sendungstitel ").repeated(8).trimmed();
        QTest::newRow("short") << "Nachrichten" << 1 << 1 << "";
        QTest::newRow("one part") << "Nachrichten" << 1 << 1 << "";
        QTest::newRow("part suffix") << "Nachrichten" << 2 << 3 << "";
        QTest::newRow("long") << longText << 1 << 1 << "...";
        QTest::newRow("long with parts") << longText << 2 << 3 << "... | Teil 2/3";
        // Here the part is within the display text itself and parts is 1. The cut must fall before
        // " | Teil 2" and keep it, just as it keeps a suffix made from the numbers.
        QTest::newRow("long with segment") << longText + " | Teil 2" << 1 << 1 << "... | Teil 2";
    }

    void titleFitting()
    {
        QFETCH(QString, display);
        QFETCH(int, part);
        QFETCH(int, parts);
        QFETCH(QString, ending);
        QFont font(listeFont);
        // A size in pixels keeps the measurement independent of the screen's resolution.
        font.setPixelSize(14);
        const QFontMetrics fm(font);
        const int box = 160;
        // Only recordings of several parts get a suffix: part 2 of 3 gives " | Teil 2/3", part 1
        // of 1 gives nothing.
        const QString suffix = parts > 1 ? QString(" | Teil %1/%2").arg(part).arg(parts) : QString();
        const QString title = BroadcastDelegate::fitTitle(display, part, parts, fm, box);
        // Measures the wrapped text at the box's width. The height of 100000 is merely large
        // enough not to limit the result.
        auto height = [&](const QString& t) {
            return fm.boundingRect(QRect(0, 0, box, 100000), Qt::AlignLeft | Qt::TextWordWrap, t).height();
        };
        // The limit is three lines, and it includes the suffix, so the ending must have been
        // allowed for when the title was cut.
        QVERIFY(height(title) <= 3 * (fm.height() + fm.leading()));
        if (ending.isEmpty()) {
            QCOMPARE(title, display + suffix);
            return;
        }
        QVERIFY2(title.endsWith(ending), qPrintable(title));
        // Shortened one character at a time: one more character would not fit.
        const QString kept = title.left(title.indexOf("..."));
        QVERIFY(display.startsWith(kept));
        // Puts the next character of the original back in front of the ending: if the title kept
        // "Sehr lang", this tries "Sehr lange" followed by the same "...". It must overflow, which
        // proves that fitTitle kept as much as possible.
        const QString longer = display.left(kept.size() + 1) + title.mid(kept.size());
        QVERIFY2(height(longer) > 3 * (fm.height() + fm.leading()), qPrintable(longer));
    }

    void progressTexts_data()
    {
        QTest::addColumn<int>("progress");
        QTest::addColumn<QString>("line");
        // -1 stands for no download and leaves the date line as it is. -5 is announced without a
        // percentage, whereas 0 is real progress and shows "0 %".
        QTest::newRow("-1 none") << -1 << "01.02. | 10:30 Uhr";
        QTest::newRow("-5 requested") << -5 << "Herunterladen ...";
        QTest::newRow("0") << 0 << "Herunterladen ... 0 %";
        QTest::newRow("42") << 42 << "Herunterladen ... 42 %";
        QTest::newRow("100") << 100 << "Herunterladen ... 100 %";
    }

    void progressTexts()
    {
        QFETCH(int, progress);
        QFETCH(QString, line);
        QCOMPARE(BroadcastDelegate::dateLineText(progress, "01.02. | 10:30 Uhr"), line);
    }

    void statusThroughLocalRecording_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("localId");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("icon");
        QTest::newRow("planned local") << -99 << "77" << true << 0 << ":/Images/Bubble/Status-OK-Gruen-512px.png";
        QTest::newRow("finished local") << -99 << "78" << true << 2 << "";
        // A row without a local id is no failure: the call returns true and the status stays -99.
        QTest::newRow("no local") << -99 << "" << true << -99 << "";
        // An id whose recording does not exist makes the call return false. The test then stops,
        // so the last two columns have no meaning in this row.
        QTest::newRow("local gone") << -99 << "4711" << false << 0 << "";
        // The detour through the local recording is taken for -99 alone. Status 1 stays 1 although
        // recording 77 exists and has status 0.
        QTest::newRow("server status") << 1 << "77" << true << 1 << ":/Images/Bubble/Aufnahme-Laeuft-512px.png";
    }

    void statusThroughLocalRecording()
    {
        QFETCH(int, status);
        QFETCH(QString, localId);
        QFETCH(bool, found);
        QFETCH(int, shown);
        QFETCH(QString, icon);
        RoleRows rows({row({{R::IdRole, "9###20300101100000"},
                            {R::RecordingStatusRole, status},
                            {R::LocalRecordingIdRole, localId}})});
        // A value that no row expects, so a call that returns true without writing the status is
        // noticed.
        int s = 12345;
        QModelIndex source;
        QCOMPARE(BroadcastDelegate::statusSource(rows.index(0, 0), &s, &source), found);
        if (!found)
            return;
        QCOMPARE(s, shown);
        // For -99 the index handed back must be that of the local recording, with id "77" or "78",
        // not the tile's own row.
        if (status == -99 && !localId.isEmpty())
            QCOMPARE(source.data(R::IdRole).toString(), localId);
        // The icon is chosen from the pair that statusSource returned, status and source row
        // together, the same pair being needed for -99.
        QCOMPARE(BroadcastDelegate::statusIcon(s, !source.data(R::LocalRecordingIdRole).toString().isEmpty()), icon);
    }

    void broadcastBadgeOnlyAboveOne_data()
    {
        QTest::addColumn<int>("groupSize");
        QTest::addColumn<bool>("badge");
        QTest::newRow("none") << 0 << false;
        QTest::newRow("1") << 1 << false;
        QTest::newRow("2") << 2 << true;
        QTest::newRow("12") << 12 << true;
    }

    void broadcastBadgeOnlyAboveOne()
    {
        QFETCH(int, groupSize);
        QFETCH(bool, badge);
        Counted<BroadcastDelegate> d;
        RoleRows rows({row({{R::IdRole, "31"},
                            {Qt::DisplayRole, "Jazz im Glashaus | Teil 1"},
                            {R::GenreRole, "Jazz"},
                            {R::StartTimeRole, QDateTime(QDate(2030, 2, 1), QTime(10, 30))},
                            {R::RecordingStatusRole, 0},
                            {R::CurrentPartRole, 1},
                            {R::NumberOfPartsRole, 2},
                            {R::GroupSizeRole, groupSize}})});
        const QImage tile = paintRow(d, rows.index(0, 0), false);
        // The image area shows fillLogo, as the next check confirms, so any other colour at kBadge
        // means that a badge was drawn. Sizes 0 and 1 must leave that spot alone.
        QCOMPARE(tile.pixelColor(kBadge) != fillLogo, badge);
        QCOMPARE(tile.pixelColor(kImage), fillLogo);
        // The key joins id and tile size: a cell of 180 less 5 pixels on either side gives 170.
        QCOMPARE(d.cachedKeys(), QStringList{"31-170x170"});
    }

    void seqRowRightText_data()
    {
        QTest::addColumn<int>("part");
        QTest::addColumn<int>("parts");
        QTest::addColumn<QString>("text");
        QTest::newRow("single") << 1 << 1 << "01.02. | 10:30 Uhr";
        // With several parts the part number takes the place of the date; a single recording keeps
        // the date.
        QTest::newRow("parts") << 2 << 4 << "Teil 2/4";
    }

    void seqRowRightText()
    {
        QFETCH(int, part);
        QFETCH(int, parts);
        QFETCH(QString, text);
        RoleRows rows({row({{R::StartTimeRole, QDateTime(QDate(2030, 2, 1), QTime(10, 30))},
                            {R::CurrentPartRole, part},
                            {R::NumberOfPartsRole, parts}})});
        QCOMPARE(localrecordingSeqDelegate::rightText(rows.index(0, 0)), text);
    }

    // ---- station, podcast and wish-list tiles

    void cacheKeys_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("id");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("station") << "station" << QVariant(7) << false << QStringList{"7-170x170"};
        QTest::newRow("station selected") << "station" << QVariant(7) << true << QStringList{"7-180x180"};
        QTest::newRow("own station") << "station" << QVariant(-3) << false << QStringList{"-3-170x170"};
        // A large number must appear in the key in plain digits, without grouping, since removal
        // by id looks for the same text.
        QTest::newRow("large id") << "station" << QVariant(1234567) << false << QStringList{"1234567-170x170"};
        QTest::newRow("id as text") << "station" << QVariant("42") << false << QStringList{"42-170x170"};
        QTest::newRow("podcast") << "podcast" << QVariant(8) << true << QStringList{"8-180x180"};
        QTest::newRow("broadcast") << "broadcast" << QVariant("5###20300101") << false
                                   << QStringList{"5###20300101-170x170"};
        // Wish-list tiles are painted like the others but leave nothing in the cache.
        QTest::newRow("wishlist uncached") << "wishlist" << QVariant("610") << false << QStringList{};
    }

    void cacheKeys()
    {
        QFETCH(QString, kind);
        QFETCH(QVariant, id);
        QFETCH(bool, selected);
        QFETCH(QStringList, keys);
        RoleRows rows({row({{R::IdRole, id}, {Qt::DisplayRole, "Name"}, {R::GenreRole, "Pop"}})});
        // Held by the base class, because painting, cachedKeys and removal are the same calls for
        // the four kinds.
        std::unique_ptr<AbstractViewDelegate> d;
        if (kind == "station")
            d.reset(new Counted<ChannelDelegate>);
        if (kind == "podcast")
            d.reset(new Counted<podcastDelegate>);
        if (kind == "broadcast")
            d.reset(new Counted<BroadcastDelegate>);
        if (kind == "wishlist")
            d.reset(new WishlistDelegate);
        const QImage tile = paintRow(*d, rows.index(0, 0), selected);
        QVERIFY(!blank(tile));
        // x = 2 lies in the 5 pixel margin, so it is painted on a selected tile and clear on an
        // unselected one.
        QCOMPARE(d->cachedKeys(), keys);
        // A selected tile fills the cell, others keep 5 pixels free.
        QCOMPARE(tile.pixelColor(2, 90).alpha() != 0, selected);
        // The id as text is the part of the key before the size: "7" has to remove "7-170x170".
        d->removeFromHashById(id.toString());
        QVERIFY(d->cachedKeys().isEmpty());
    }

    void emptyIdPaintsNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("id");
        QTest::newRow("station 0") << "station" << QVariant(0);
        // A row may also have no id at all; the invalid QVariant is treated like 0 and like empty
        // text.
        QTest::newRow("station none") << "station" << QVariant();
        QTest::newRow("podcast 0") << "podcast" << QVariant(0);
        QTest::newRow("broadcast empty") << "broadcast" << QVariant("");
        QTest::newRow("wishlist empty") << "wishlist" << QVariant("");
    }

    void emptyIdPaintsNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QVariant, id);
        // Name and episode count are filled in, so there would be something to draw. The missing
        // id alone has to keep the cell empty.
        RoleRows rows({row({{R::IdRole, id}, {Qt::DisplayRole, "Name"}, {R::EpisodeCountRole, 3}})});
        std::unique_ptr<AbstractViewDelegate> d;
        if (kind == "station")
            d.reset(new ChannelDelegate);
        if (kind == "podcast")
            d.reset(new podcastDelegate);
        if (kind == "broadcast")
            d.reset(new BroadcastDelegate);
        if (kind == "wishlist")
            d.reset(new WishlistDelegate);
        QVERIFY(blank(paintRow(*d, rows.index(0, 0), false)));
        QVERIFY(blank(paintRow(*d, rows.index(0, 0), true)));
        // An empty row must not leave a cached tile either, whether it was painted selected or
        // not.
        QVERIFY(d->cachedKeys().isEmpty());
    }

    void podcastCoverAndBadge_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("cover");
        QTest::addColumn<int>("episodes");
        QTest::addColumn<int>("asks");
        QTest::addColumn<QColor>("image");
        QTest::newRow("portal podcast") << 4 << "http://bilder/1.png" << 3 << 1 << QColor(Qt::white);
        QTest::newRow("portal podcast 0 episodes") << 4 << "" << 0 << 1 << QColor(Qt::white);
        // Type 5 brings its cover in the row, so rowImage is not asked. Type 4 has a web address
        // or nothing there and asks once.
        QTest::newRow("subscribed cover") << 5 << pngBase64(Qt::blue) << 12 << 0 << QColor(Qt::blue);
        // Text that cannot be decoded does not make the delegate fall back to rowImage: asks stays
        // 0 and the image area is white.
        QTest::newRow("subscribed bad cover") << 5 << "###kein base64###" << 0 << 0 << QColor(Qt::white);
    }

    void podcastCoverAndBadge()
    {
        QFETCH(int, type);
        QFETCH(QString, cover);
        QFETCH(int, episodes);
        QFETCH(int, asks);
        QFETCH(QColor, image);
        Counted<podcastDelegate> d;
        RoleRows rows({row({{R::IdRole, 8},
                            {Qt::DisplayRole, "Podcast"},
                            {R::ItemTypeRole, type},
                            {R::ImageRole, cover},
                            {R::EpisodeCountRole, episodes}})});
        const QImage tile = paintRow(d, rows.index(0, 0), false);
        QCOMPARE(d.asks, asks);
        QCOMPARE(tile.pixelColor(kImage), image);
        QVERIFY(tile.pixelColor(kBadge) != image); // the badge is there, also for 0 episodes
    }

    void stationHasNoBadge()
    {
        Counted<ChannelDelegate> d;
        RoleRows rows({row({{R::IdRole, 7}, {Qt::DisplayRole, "Sender"}, {R::GenreRole, "Pop"}})});
        const QImage tile = paintRow(d, rows.index(0, 0), false);
        // One paint, one request for the row image.
        QCOMPARE(d.asks, 1);
        QCOMPARE(tile.pixelColor(kBadge), fillLogo);
        QCOMPARE(tile.pixelColor(kImage), fillLogo);
    }

    void wishlistBandTop_data()
    {
        QTest::addColumn<int>("d");
        QTest::addColumn<QList<int>>("heights"); // genre label, genre, keyword label, keyword
        QTest::addColumn<int>("top");
        // Counted up from the bottom of a 180 cell: 180 - 5 - 46 - 49 - 5 = 75. The 46 is 14 + 17
        // plus 15, the 49 is 17 + 17 plus 15, and the last 5 appears only together with the
        // keyword band.
        QTest::newRow("genre and keyword") << 5 << QList<int>{14, 17, 17, 17} << 180 - 5 - 46 - 49 - 5;
        // A text height of 0 drops its whole band, label included: the keyword label's 17 no
        // longer counts, which leaves 129.
        QTest::newRow("genre only") << 5 << QList<int>{14, 17, 17, 0} << 180 - 5 - 46;
        QTest::newRow("keyword only") << 5 << QList<int>{14, 0, 17, 17} << 180 - 5 - 49 - 5;
        QTest::newRow("neither") << 5 << QList<int>{14, 0, 17, 0} << 175;
        // d is the tile's margin, 5 or, when selected, 0. With no band the result is the tile's
        // lower edge, 180 - d.
        QTest::newRow("neither, selected") << 0 << QList<int>{14, 0, 17, 0} << 180;
    }

    void wishlistBandTop()
    {
        QFETCH(int, d);
        QFETCH(QList<int>, heights);
        QFETCH(int, top);
        QCOMPARE(WishlistDelegate::bottomBandTop(180, d, heights[0], heights[1], heights[2], heights[3]), top);
    }

    void editModeMarksSelectedTiles()
    {
        AbstractListView view;
        // The delegate needs the view as its parent, since edit mode is switched on the view. The
        // view also deletes it, so there is no delete here.
        auto* d = new Counted<ChannelDelegate>(&view);
        RoleRows rows({row({{R::IdRole, 7}, {Qt::DisplayRole, "Sender"}})});
        const QModelIndex index = rows.index(0, 0);
        QStyleOptionViewItem cell;
        cell.rect = QRect(0, 0, 180, 180);
        // sizeHint also works out menuRect for the cell, so it has to come before the first paint
        // that shows the menu symbol.
        d->sizeHint(cell, index);
        // Draws a cached tile by itself, without what paint adds on top. It is placed at 0,0, so
        // the tile must already contain its margin to match a painted cell.
        auto bare = [d](const QString& key) {
            QPixmap tile;
            d->cachedTile(key, &tile);
            QImage img(180, 180, QImage::Format_ARGB32);
            img.fill(Qt::transparent);
            QPainter p(&img);
            p.drawPixmap(0, 0, tile);
            return img;
        };
        // bare() can find a tile only once it has been painted, so the paints come first and the
        // comparisons after them.
        const QImage withSymbol = paintRow(*d, index, false);
        view.setEditMode(true);
        const QImage editUnselected = paintRow(*d, index, false);
        const QImage editSelected = paintRow(*d, index, true);
        // The menu symbol is drawn over the tile and is not part of the cached picture; otherwise
        // it could not disappear in edit mode while the tile is reused.
        QVERIFY(withSymbol != bare("7-170x170"));
        QCOMPARE(editUnselected, bare("7-170x170")); // neither symbol nor mark
        QVERIFY(editSelected != bare("7-180x180"));  // the mark
    }
};

HALVANA_TEST_MAIN_GUI(tst_tileDelegates)
#include "tst_tileDelegates.moc"
