/*
 * Tests how ImageManager fetches logos from a local test server, recolours and scales icon files,
 * reads logos out of model rows and the database, and caches the results. A fetch is asynchronous:
 * getImage() answers with the default logo at once, and imageLoaded tells when the real one, or
 * the broken-link icon, can be had. The tests wait for that signal with a spy and ask the server
 * how many requests it saw. One manager serves the whole run, so its cache outlives each test;
 * file names and addresses are therefore kept distinct, and the theme test relies on a logo
 * fetched earlier.
 */
#include "base/Globals.h"
#include "data/Database.h"
#include "data/ImageManager.h"
#include "data/ImageManagerThread.h"
#include "data/settingsBase.h"
#include "support/StderrCapture.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTemporaryDir>

namespace {
// Icon files are drawn in templ, which the manager replaces by schriftSelect or schriftUnselect.
// initTestCase() sets those two to the other values here, so one pixel shows which state was
// painted.
constexpr QRgb templ = 0xff8684a4;
constexpr QRgb selColor = 0xfff5a774;
constexpr QRgb unselColor = 0xfffa7824;

QByteArray pngBytes(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// Rows as the list models answer them: item type (290), id (256) and logo text (262).
QStandardItemModel* rowsModel(QObject* parent, int count, int itemType)
{
    // The parent owns the model, so the tests never delete it and its indexes stay valid while a
    // fetch is under way.
    auto* model = new QStandardItemModel(count, 1, parent);
    for (int r = 0; r < count; ++r) {
        model->setData(model->index(r, 0), itemType, 290);
        // Row 0 gets id 1000, row 1 gets 1001 and so on. The logo text is left unset here; tests
        // that need it add it themselves.
        model->setData(model->index(r, 0), QString::number(1000 + r), 256);
    }
    return model;
}
}

class tst_imagemanager : public QObject
{
    Q_OBJECT
    TestServer server{QStringLiteral("file_server.py")};
    QTemporaryDir dir;
    // Borrowed from ImageManager::instance() in initTestCase() and not deleted by this class.
    ImageManager* im = nullptr;

    // Takes the path without its query, as the server counts it. A path that is not in the answer
    // reads as 0.
    int getCount(const QString& path)
    {
        return QJsonDocument::fromJson(server.get(QStringLiteral("/control/counts"))).object().value(path).toInt();
    }
    QImage brokenIcon(const QString& theme = QStringLiteral("Dark"))
    {
        return QImage(QStringLiteral(":/Images/icons/") + theme + QStringLiteral("-BrokenLink-1024px.png"));
    }
    QImage themeLogo(const QString& theme = QStringLiteral("Dark"))
    {
        return QImage(QStringLiteral(":/Images/") + theme + QStringLiteral("-DefaultLogo-1024px.png"));
    }
    // Both sides are brought to one pixel format, so only the picture counts. A null first image
    // never matches, otherwise two images that failed to load would pass as equal.
    static bool sameImage(const QImage& a, const QImage& b)
    {
        return !a.isNull() && a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
    }
    // An icon file drawn in the template colour with a few near-misses that must stay.
    QString writeIcon(const QString& name, int w, int h, QImage::Format format = QImage::Format_ARGB32)
    {
        // Drawing is done in ARGB32 because setPixel() takes a colour there but a table index in
        // an indexed image. The conversion therefore has to come last. The picture must be at
        // least three pixels wide for the near-misses.
        QImage img(w, h, QImage::Format_ARGB32);
        img.fill(templ);
        img.setPixel(0, 0, 0xff8684a5); // one bit off
        img.setPixel(1, 0, 0x808684a4); // same colour, half transparent
        img.setPixel(2, 0, 0xff000000);
        const QString path = dir.filePath(name);
        if (format == QImage::Format_Indexed8) {
            // A palette file: the pixels hold indexes into the colour table.
            img = img.convertToFormat(QImage::Format_Indexed8, QVector<QRgb>{templ, 0xff8684a5, 0x808684a4, 0xff000000},
                                      Qt::ThresholdDither | Qt::AvoidDither);
        }
        img.save(path, "PNG");
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        // Theme and text colours are set before any image is asked for, because recoloured icons
        // are cached with the colours valid at that moment.
        settingsBase::setTheme(QStringLiteral("Dark"));
        schriftSelect = QColor(selColor);
        schriftUnselect = QColor(unselColor);
        im = ImageManager::instance();
        QCOMPARE(ImageManager::instance(), im);
    }

    void bundledImagesExist_data()
    {
        QTest::addColumn<QString>("path");
        for (const char* theme : {"Dark", "Light"}) {
            QTest::newRow(theme) << QStringLiteral(":/Images/%1-DefaultLogo-1024px.png").arg(theme);
            QTest::newRow(QByteArray(theme) + " broken")
                << QStringLiteral(":/Images/icons/%1-BrokenLink-1024px.png").arg(theme);
        }
    }
    void bundledImagesExist()
    {
        QFETCH(QString, path);
        const QImage img(path);
        // A missing resource would load as a null image of size 0x0 and fail here, rather than in
        // the later tests that compare against these pictures.
        QCOMPARE(img.size(), QSize(1024, 1024));
    }

    void resourceIconRecolour_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<int>("format");
        QTest::newRow("selected") << true << int(QImage::Format_ARGB32);
        QTest::newRow("unselected") << false << int(QImage::Format_ARGB32);
        QTest::newRow("indexed file, selected") << true << int(QImage::Format_Indexed8);
    }
    void resourceIconRecolour()
    {
        QFETCH(bool, selected);
        QFETCH(int, format);
        // State and format are part of the file name because results are cached by path. At 40
        // pixels wide the icon is also not scaled, so single pixels can be checked.
        const QString path =
            writeIcon(QStringLiteral("icon_%1_%2.png").arg(selected).arg(format), 40, 20, QImage::Format(format));
        const QImage img = im->getResourceImage(path, selected);
        QCOMPARE(img.size(), QSize(40, 20));
        const QRgb want = selected ? selColor : unselColor;
        QCOMPARE(img.pixel(5, 5), want);
        // The far corner shows that the replacement covers the picture up to its last row and
        // column.
        QCOMPARE(img.pixel(39, 19), want);
        // Only the exact template value is replaced.
        QCOMPARE(img.pixel(0, 0), 0xff8684a5u);
        if (format != QImage::Format_Indexed8) // an 8-bit palette need not keep the half-transparent pixel exactly
            QCOMPARE(qAlpha(img.pixel(1, 0)), 0x80);
        QCOMPARE(img.pixel(2, 0), 0xff000000u);
    }

    void resourceIconCachedPerState()
    {
        const QString path = writeIcon(QStringLiteral("both.png"), 30, 30);
        // Both states have to be loaded before the file is overwritten with red below, as each is
        // cached separately.
        const QImage sel = im->getResourceImage(path, true);
        const QImage unsel = im->getResourceImage(path, false);
        QCOMPARE(sel.pixel(10, 10), selColor);
        QCOMPARE(unsel.pixel(10, 10), unselColor);
        // Both states are cached: the file changing on disk is not seen again.
        QImage other(30, 30, QImage::Format_ARGB32);
        other.fill(Qt::red);
        QVERIFY(other.save(path, "PNG"));
        QCOMPARE(im->getResourceImage(path, true).pixel(10, 10), selColor);
        QCOMPARE(im->getResourceImage(path, false).pixel(10, 10), unselColor);
        // Equal cache keys mean the very same image data, so the icon was neither read nor
        // recoloured again.
        QCOMPARE(im->getResourceImage(path, true).cacheKey(), sel.cacheKey());
    }

    void resourceIconScaling_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("100 wide stays") << 100 << 40 << QSize(100, 40);
        // Only the width decides whether an icon is scaled; the height then becomes 100 and the
        // proportions stay. 101x50 grows by 100/50 to 202x100, 400x200 shrinks to 200x100, but
        // 20x300 is left alone although it is taller than 100.
        QTest::newRow("101 wide to height 100") << 101 << 50 << QSize(202, 100);
        QTest::newRow("wide and flat") << 400 << 200 << QSize(200, 100);
        QTest::newRow("narrow and tall stays") << 20 << 300 << QSize(20, 300);
    }
    void resourceIconScaling()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QSize, expected);
        const QString path = writeIcon(QStringLiteral("scale_%1x%2.png").arg(w).arg(h), w, h);
        const QImage img = im->getResourceImage(path, false);
        QCOMPARE(img.size(), expected);
        // The middle is sampled because scaling may blend the near-miss pixels in the top left
        // corner with their neighbours.
        QCOMPARE(img.pixel(img.width() / 2, img.height() / 2), unselColor);
    }

    void emptyUrlGivesDefaultLogo()
    {
        QStandardItemModel* model = rowsModel(this, 1, 0);
        QSignalSpy loaded(im, &ImageManager::imageLoaded);
        const QImage img = im->getImage(QString(), model->index(0, 0));
        QVERIFY(sameImage(img, themeLogo()));
        // An empty address and an unknown key share one default logo, not two equal copies.
        QCOMPARE(img.cacheKey(), im->getImageFromHash(QStringLiteral("no such key")).cacheKey());
        // A signal that must not come cannot be waited for, so the event loop gets some time to
        // deliver a wrong one.
        QTest::qWait(100);
        QCOMPARE(loaded.count(), 0);
    }

    void oneFetchPerUrl()
    {
        server.get(QStringLiteral("/control/reset"));
        QStandardItemModel* model = rowsModel(this, 6, 0);
        // The slow answer keeps the fetch pending while all six rows ask for the same address.
        const QString url = server.url(QStringLiteral("/image/33x17.png?slow=0.2&chunk=40")).toString();
        QSignalSpy loaded(im, &ImageManager::imageLoaded);
        for (int r = 0; r < 6; ++r)
            QVERIFY(sameImage(im->getImage(url, model->index(r, 0)), themeLogo()));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);
        // The signal names the row that asked first; the other five rows get none of their own.
        QCOMPARE(loaded.at(0).at(0).value<QModelIndex>(), model->index(0, 0));
        const QImage logo = im->getImage(url, model->index(3, 0));
        QCOMPARE(logo.size(), QSize(33, 17));
        // The full address, query included, is the key under which a fetched logo is found.
        QCOMPARE(im->getImageFromHash(url).cacheKey(), logo.cacheKey());
        QTest::qWait(200);
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(getCount(QStringLiteral("/image/33x17.png")), 1);
    }

    // Each leaves the broken-link icon; a logo dropped for its size also leaves the line a
    // dropped portal answer leaves.
    void brokenLinks_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("countedPath");
        QTest::addColumn<bool>("tooLarge");
        QTest::newRow("404") << "/status/404"
                             << "/status/404" << false;
        QTest::newRow("500") << "/status/500"
                             << "/status/500" << false;
        QTest::newRow("not a picture") << "/image/broken.png?kind=garbage"
                                       << "/image/broken.png" << false;
        // The target is a picture the server could deliver. That its count stays at 0 shows the
        // redirect was not followed.
        QTest::newRow("redirect not followed") << "/redirect?to=/image/21x21.png"
                                               << "/redirect" << false;
        QTest::newRow("body over the cap") << "/gen/11000000.png"
                                           << "/gen/11000000.png" << true;
        // 10600000 bytes exceed the limit of 10485760, but no length is announced, so the excess
        // can only show while the body arrives.
        QTest::newRow("body over the cap, no length") << "/gen/10600000.png?nolength=1"
                                                      << "/gen/10600000.png" << true;
    }
    void brokenLinks()
    {
        QFETCH(QString, path);
        QFETCH(QString, countedPath);
        QFETCH(bool, tooLarge);
        server.get(QStringLiteral("/control/reset"));
        QStandardItemModel* model = rowsModel(this, 2, 3);
        const QString url = server.url(path).toString();
        QSignalSpy loaded(im, &ImageManager::imageLoaded);
        QByteArray err;
        {
            // Captures only the time of the fetch; the text has to be taken before the block ends
            // and the capture with it.
            StderrCapture capture;
            im->getImage(url, model->index(0, 0));
            im->getImage(url, model->index(1, 0));
            QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
            err = capture.text();
        }
        // A failure is cached like a logo: this later call gets the icon at once. The checks after
        // the wait show that it started no second request.
        QVERIFY(sameImage(im->getImage(url, model->index(1, 0)), brokenIcon()));
        QTest::qWait(100);
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(getCount(countedPath), 1);
        QCOMPARE(getCount(QStringLiteral("/image/21x21.png")), 0);
        // The address is part of the line, so a message about another download would not be
        // counted. Failures for other reasons must not print it.
        const QByteArray line = "Download of " + url.toUtf8() + " failed: answer larger than 10485760 bytes\n";
        QCOMPARE(err.count(line), tooLarge ? 1 : 0);
    }

    // A logo address of another scheme is never read, not even a picture that exists.
    void onlyHttpLogosFetched_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << QStringLiteral("file://%1");
        QTest::newRow("qrc") << QStringLiteral("qrc:/Images/Dark-DefaultLogo-1024px.png");
        QTest::newRow("data") << QStringLiteral("data:image/png;base64,%2");
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/x.png");
    }
    void onlyHttpLogosFetched()
    {
        QFETCH(QString, url);
        QImage pic(13, 13, QImage::Format_ARGB32);
        pic.fill(0xff336699);
        const QString file = dir.filePath(QStringLiteral("local.png"));
        QVERIFY(pic.save(file, "PNG"));
        // arg() fills the lowest-numbered marker it finds, which in the data address would be %2.
        // It is therefore used only where %1 is present, and %2 is replaced by name.
        url = url.contains(QLatin1String("%1")) ? url.arg(file) : url;
        url.replace(QLatin1String("%2"), QString::fromLatin1(pngBytes(pic).toBase64()));
        QStandardItemModel* model = rowsModel(this, 1, 0);
        QSignalSpy loaded(im, &ImageManager::imageLoaded);
        // Unlike a failed download, a refused scheme gives the broken-link icon on the very first
        // call, and no signal follows.
        QVERIFY(sameImage(im->getImage(url, model->index(0, 0)), brokenIcon()));
        QVERIFY(sameImage(im->getImageFromHash(url), brokenIcon()));
        QTest::qWait(100);
        QCOMPARE(loaded.count(), 0);
    }

    void hugePictureNotDecoded()
    {
        // A valid, well-compressed picture just above the pixel cap (as many a small file can claim).
        QImage big(5000, 3400, QImage::Format_Grayscale8);
        big.fill(0x80);
        QVERIFY(big.save(dir.filePath(QStringLiteral("huge.png")), "PNG"));
        // Guards the test itself: 5000 x 3400 is 17000000 pixels, and if maxPixels were raised
        // above that, the picture would no longer be a case for refusal.
        QVERIFY(qint64(big.width()) * big.height() > ImageManagerThread::maxPixels);
        // A server of its own, as this one needs the temporary directory as its root to deliver
        // the file just written.
        TestServer own(QStringLiteral("file_server.py"), {QStringLiteral("--root"), dir.path()});
        QVERIFY2(own.start(), qPrintable(own.errorText()));
        QStandardItemModel* model = rowsModel(this, 1, 0);
        QSignalSpy loaded(im, &ImageManager::imageLoaded);
        const QString url = own.url(QStringLiteral("/file/huge.png")).toString();
        im->getImage(url, model->index(0, 0));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);
        QVERIFY(sameImage(im->getImageFromHash(url), brokenIcon()));
    }

    void fewFetchesAtOnce()
    {
        server.get(QStringLiteral("/control/reset"));
        const int n = 10;
        QStandardItemModel* model = rowsModel(this, n, 0);
        QSignalSpy loaded(im, &ImageManager::imageLoaded);
        // Each logo takes at least 1.5 s to arrive.
        const QString query = QStringLiteral("?slow=1.5&chunk=60");
        // Widths from 50 to 59 make ten different addresses, so no request is merged with another,
        // and let the finished logos be told apart at the end.
        for (int r = 0; r < n; ++r)
            im->getImage(server.url(QStringLiteral("/image/%1x9.png").arg(50 + r) + query).toString(),
                         model->index(r, 0));
        // Adds up the requests of all paths since the reset, which gives the number of fetches
        // that have reached the server so far.
        auto started = [this] {
            int sum = 0;
            const QJsonObject counts = QJsonDocument::fromJson(server.get(QStringLiteral("/control/counts"))).object();
            for (auto it = counts.begin(); it != counts.end(); ++it)
                sum += it.value().toInt();
            return sum;
        };
        QTRY_VERIFY_WITH_TIMEOUT(started() >= 1, 5000);
        // Leaves time for surplus requests to show up, yet is well below the 1.5 s of an answer,
        // so no finished fetch has made room for the next one.
        QTest::qWait(300);
        QVERIFY2(started() <= ImageManager::maxParallelFetches, qPrintable(QString::number(started())));
        // The fetches held back must follow as earlier ones finish, until all ten rows have had
        // their signal.
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), n, 30000);
        for (int r = 0; r < n; ++r)
            QCOMPARE(im->getImageFromHash(server.url(QStringLiteral("/image/%1x9.png").arg(50 + r) + query).toString())
                         .width(),
                     50 + r);
    }

    void subscribedPodcastLogoFromRow()
    {
        QStandardItemModel* model = rowsModel(this, 1, 5);
        QImage pic(12, 7, QImage::Format_ARGB32);
        pic.fill(0xff112233);
        model->setData(model->index(0, 0), QString::fromLatin1(pngBytes(pic).toBase64()), 262);
        // For item type 5 the logo comes from the row's base64 text. The address is ignored, and
        // the image is kept under the row's id, here 1000.
        const QImage img = im->getImage(QStringLiteral("http://unused.invalid/x.png"), model->index(0, 0));
        QCOMPARE(img.size(), QSize(12, 7));
        QCOMPARE(img.pixel(3, 3), 0xff112233u);
        QCOMPARE(im->getImageFromHash(QStringLiteral("1000")).cacheKey(), img.cacheKey());
        // Decoded again on every call: a changed row gives the new logo.
        pic.fill(0xff445566);
        model->setData(model->index(0, 0), QString::fromLatin1(pngBytes(pic).toBase64()), 262);
        QCOMPARE(im->getImage(QString(), model->index(0, 0)).pixel(3, 3), 0xff445566u);
    }

    void localRecordingLogoAndThemeChange()
    {
        // Opens the database first, since the query below is built without a connection and so
        // uses the default one.
        Database::instance();
        QImage pic(9, 9, QImage::Format_ARGB32);
        pic.fill(0xff00ff00);
        QSqlQuery q;
        QVERIFY(q.prepare(QStringLiteral("insert into localRecordingLogos (localRecordingId, logo) values (?, ?)")));
        q.addBindValue(4711);
        q.addBindValue(pngBytes(pic));
        QVERIFY(q.exec());

        auto* model = new QStandardItemModel(2, 1, this);
        // For item type 1 the id leads to the logo in localRecordingLogos. 4711 has one there;
        // 4712 has none and gets the default logo.
        model->setData(model->index(0, 0), 1, 290);
        model->setData(model->index(0, 0), QStringLiteral("4711"), 256);
        model->setData(model->index(1, 0), 1, 290);
        model->setData(model->index(1, 0), QStringLiteral("4712"), 256);

        QCOMPARE(im->getImage(QString(), model->index(0, 0)).pixel(4, 4), 0xff00ff00u);
        const QImage none = im->getImage(QString(), model->index(1, 0));
        QVERIFY(sameImage(none, themeLogo(QStringLiteral("Dark"))));

        // A logo fetched before the theme change stays; the default logo and the icons follow the theme.
        const QString fetched = server.url(QStringLiteral("/image/33x17.png?slow=0.2&chunk=40")).toString();
        // This logo was loaded by oneFetchPerUrl(), which has to run before. Were it not cached,
        // the key would belong to the default logo, and that one is replaced with the theme.
        const qint64 fetchedKey = im->getImageFromHash(fetched).cacheKey();
        const QString iconPath = writeIcon(QStringLiteral("theme.png"), 10, 10);
        QCOMPARE(im->getResourceImage(iconPath, true).pixel(5, 5), selColor);

        settingsBase::setTheme(QStringLiteral("Light"));
        schriftSelect = QColor(0xff1080f0);
        // Called after theme and colour are both set, so that icons and default logo are made anew
        // from the new values.
        im->onThemeChanged();
        QCOMPARE(im->getResourceImage(iconPath, true).pixel(5, 5), 0xff1080f0u);
        QCOMPARE(im->getImageFromHash(fetched).cacheKey(), fetchedKey);
        QVERIFY(sameImage(im->getImageFromHash(QStringLiteral("unknown")), themeLogo(QStringLiteral("Light"))));
        // Recording 4712 keeps the Dark logo it was given before the change, while an unknown key
        // already answers with the Light one.
        QVERIFY(sameImage(im->getImage(QString(), model->index(1, 0)), themeLogo(QStringLiteral("Dark"))));

        // Puts the shared state back, as the next test compares with the Dark default logo.
        settingsBase::setTheme(QStringLiteral("Dark"));
        schriftSelect = QColor(selColor);
        im->onThemeChanged();
    }

    // The decoded logos stay within the cache's bytes however many podcasts there are; the
    // newest stays, the oldest went and is decoded again when asked.
    void cacheKeepsToItsBytes()
    {
        const int n = 20;
        QStandardItemModel* model = rowsModel(this, n, 5);
        for (int r = 0; r < n; ++r) {
            // Decoded, each cover takes 1400 x 1400 x 4 = 7840000 bytes, so twenty need 156800000.
            // The single colour keeps the encoded text small.
            QImage cover(1400, 1400, QImage::Format_ARGB32);
            cover.fill(qRgb(r, 2 * r, 3 * r));
            // Replaces the ids from rowsModel(), as 1000 is already in the cache from the podcast
            // test.
            model->setData(model->index(r, 0), QString::number(9000 + r), 256);
            model->setData(model->index(r, 0), QString::fromLatin1(pngBytes(cover).toBase64()), 262);
        }
        for (int r = 0; r < n; ++r)
            QCOMPARE(im->getImage(QString(), model->index(r, 0)).size(), QSize(1400, 1400));
        QVERIFY2(im->cachedBytes() <= ImageManager::maxCacheBytes, qPrintable(QString::number(im->cachedBytes())));
        // Makes sure the covers together really exceed the limit; otherwise the check above would
        // hold without anything being dropped.
        QVERIFY(qint64(n) * 1400 * 1400 * 4 > ImageManager::maxCacheBytes);
        QCOMPARE(im->getImageFromHash(QString::number(9000 + n - 1)).size(), QSize(1400, 1400));
        // A lookup by key alone cannot decode again, so the dropped cover shows as the default
        // logo. The call with the row below has the text at hand and restores it.
        QVERIFY(sameImage(im->getImageFromHash(QStringLiteral("9000")), themeLogo()));
        QCOMPARE(im->getImage(QString(), model->index(0, 0)).pixel(1, 1), qRgb(0, 0, 0));
    }
};

HALVANA_TEST_MAIN_CORE(tst_imagemanager)
#include "tst_imagemanager.moc"
