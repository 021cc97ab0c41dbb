/*
 * Checks the bundled images against the manifest, the program's sources and the theme colours. The
 * manifest supplies the rows for the size, pixel and recolouring tests, while a scan of the source
 * text supplies the rows for images named in code. The pixel test looks at the files as bundled;
 * the theme test looks at what ImageManager makes of the templates after setTheme. The current
 * theme is shared by the whole process, so each theme row sets its own and the end of the run sets
 * Dark.
 */
#include "Resources/ResourceManifest.h"
#include "base/Globals.h"
#include "data/ImageManager.h"
#include "data/settingsBase.h"
#include "support/TestMain.h"

#include <QDirIterator>
#include <QIcon>
#include <QSet>

namespace {
// The opaque colour that marks the pixels of a template to be replaced by a theme colour.
constexpr QRgb kTemplate = 0xff8684a4;

// Every ":/Images/..." image that the program's own sources name literally.
QSet<QString> imagesNamedBySources(const QString& sourceDir)
{
    QSet<QString> found;
    // Also the short form ":Images/...", which the resource system resolves from its root.
    const QRegularExpression literal(QStringLiteral(":/?Images/[A-Za-z0-9_./-]+\\.png"));
    // The tests are left out because they name images too, and their literals must not count as
    // uses by the program.
    const QStringList skipped{QStringLiteral("/tests/"), QStringLiteral("/Resources/"), QStringLiteral("/.git/")};
    QDirIterator it(sourceDir, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // The leading slash stays, so "/tests/" also matches a folder at the top, and section 1 of
        // "/shell/a.cpp" is "shell".
        const QString rel = file.mid(sourceDir.size());
        // Build folders (any name) hold a CMakeCache.txt at their top.
        const QString top = sourceDir + QLatin1Char('/') + rel.section(QLatin1Char('/'), 1, 1);
        if (QFile::exists(top + QStringLiteral("/CMakeCache.txt")))
            continue;
        if (std::any_of(skipped.begin(), skipped.end(), [&](const QString& s) { return rel.contains(s); }))
            continue;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        auto matches = literal.globalMatch(QString::fromUtf8(f.readAll()));
        while (matches.hasNext())
            found.insert(matches.next().captured(0));
    }
    return found;
}

// Eight hex digits with leading zeros, alpha first: the template value prints as "ff8684a4" and a
// clear pixel as "00000000".
QString pixelText(int x, int y, QRgb px)
{
    return QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(px, 8, 16, QLatin1Char('0'));
}

// The setting changes first, so the image manager finds the new theme when it is told of the
// change.
void setTheme(const QString& theme)
{
    settingsBase::setTheme(theme);
    ImageManager::instance()->onThemeChanged();
}
}

class tst_resourceImages : public QObject
{
    Q_OBJECT
    QVector<ManifestEntry> manifest;

    // An unlisted path gives an entry with an empty path, which the caller has to test for.
    ManifestEntry entry(const QString& path) const
    {
        for (const ManifestEntry& e : manifest)
            if (e.path == path)
                return e;
        return {};
    }

private slots:
    void initTestCase()
    {
        manifest = readManifest(TestEnv::sourceDir());
        // With an empty manifest the data functions would produce no rows and nothing would be
        // compared, so this is checked before the other tests.
        QVERIFY2(manifest.size() > 50, "the image manifest is missing or nearly empty");
    }
    void cleanupTestCase() { setTheme(QStringLiteral("Dark")); }

    void manifestImagesLoad_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        for (const ManifestEntry& e : readManifest(TestEnv::sourceDir()))
            QTest::newRow(qPrintable(e.path)) << e.path << e.size;
    }
    void manifestImagesLoad()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path + QStringLiteral(" is not in the bundle")));
        QCOMPARE(image.size(), size);
    }

    void sourceNamedImagesLoad_data()
    {
        QTest::addColumn<QString>("path");
        const QSet<QString> named = imagesNamedBySources(TestEnv::sourceDir());
        QStringList sorted(named.begin(), named.end());
        // A QSet has no fixed order; sorting keeps the rows in the same order from run to run.
        sorted.sort();
        for (const QString& path : sorted)
            QTest::newRow(qPrintable(path)) << path;
    }
    void sourceNamedImagesLoad()
    {
        QFETCH(QString, path);
        // Manifest paths have the slash after the colon. The short ":Images/a.png" is turned into
        // ":/Images/a.png" for the lookup; the long form does not contain ":Images/" and stays
        // unchanged.
        const ManifestEntry e = entry(QString(path).replace(QStringLiteral(":Images/"), QStringLiteral(":/Images/")));
        QVERIFY2(!e.path.isEmpty(),
                 qPrintable(path + QStringLiteral(" is named in the sources but not in the manifest")));
        // Loaded under the spelling used in the sources, so the short form is shown to resolve as
        // well.
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path + QStringLiteral(" is not in the bundle")));
        QCOMPARE(image.size(), e.size);
    }
    void sourceScanFindsImages()
    {
        // Guards the scan above: the filter panel's arrows are named literally.
        QVERIFY(imagesNamedBySources(TestEnv::sourceDir()).contains(QStringLiteral(":/Images/arrowUp.png")));
    }

    // Files as built: a template holds the template value or nothing; a colour image never
    // holds the template value (the cache would recolour it).
    void filePixels_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isTemplate");
        for (const ManifestEntry& e : readManifest(TestEnv::sourceDir()))
            QTest::newRow(qPrintable(e.path)) << e.path << e.isTemplate;
    }
    void filePixels()
    {
        QFETCH(QString, path);
        QFETCH(bool, isTemplate);
        // This format is not premultiplied, so a pixel can be compared with the template value
        // directly.
        const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb px = image.pixel(x, y);
                // A template has no soft edges: 0x808684a4, the same colour at half alpha, fails
                // here. A colour image may hold anything but the exact opaque value.
                const bool ok = isTemplate ? (px == kTemplate || px == 0) : px != kTemplate;
                if (!ok)
                    QFAIL(qPrintable(pixelText(x, y, px)));
                opaque += qAlpha(px) == 255;
            }
        // An image that fails to load has no pixels, so the loops above pass over it and it is
        // caught here.
        QVERIFY2(opaque > 0, "the drawing is empty");
    }

    void templatesTakeThemeColour_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("selected");
        for (const ManifestEntry& e : readManifest(TestEnv::sourceDir())) {
            if (!e.isTemplate)
                continue;
            // Four rows for each template: two themes, each selected and unselected.
            for (const char* theme : {"Dark", "Light"})
                for (bool selected : {true, false})
                    QTest::newRow(
                        qPrintable(QStringLiteral("%1 %2 %3")
                                       .arg(e.path, QLatin1String(theme), selected ? "selected" : "unselected")))
                        << e.path << QString::fromLatin1(theme) << selected;
        }
    }
    void templatesTakeThemeColour()
    {
        QFETCH(QString, path);
        QFETCH(QString, theme);
        QFETCH(bool, selected);
        setTheme(theme);
        // Read after setTheme, so that the expected colour belongs to this row's theme.
        const QRgb want = (selected ? schriftSelect : schriftUnselect).rgb();
        const QImage image =
            ImageManager::instance()->getResourceImage(path, selected).convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!image.isNull());
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb px = image.pixel(x, y);
                // The mask drops alpha, so a leftover template colour is found in half-transparent
                // pixels too.
                if ((px & 0xffffff) == (kTemplate & 0xffffff))
                    QFAIL(qPrintable(QStringLiteral("lavender kept: ") + pixelText(x, y, px)));
                // The exact colour is asked of opaque pixels alone; others count neither as wrong
                // nor as drawn.
                if (qAlpha(px) == 255) {
                    if (px != want)
                        QFAIL(qPrintable(pixelText(x, y, px) + QStringLiteral(", not the theme colour")));
                    ++opaque;
                }
            }
        QVERIFY(opaque > 0);
    }

    void appIconOffersEverySize()
    {
        QIcon icon(QStringLiteral(":/Images/appIcon/halvana/512.png"));
        for (int s : {256, 128, 48, 32, 16})
            icon.addFile(QStringLiteral(":/Images/appIcon/halvana/%1.png").arg(s));
        QList<QSize> sizes = icon.availableSizes();
        // Sorted by width so that the comparison does not depend on the order in which the files
        // were added, which starts with 512.
        std::sort(sizes.begin(), sizes.end(), [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
        const QList<QSize> want{QSize(16, 16),   QSize(32, 32),   QSize(48, 48),
                                QSize(128, 128), QSize(256, 256), QSize(512, 512)};
        QCOMPARE(sizes, want);
        for (const QSize& s : want)
            QCOMPARE(icon.pixmap(s).size(), s);
    }
};

HALVANA_TEST_MAIN_GUI(tst_resourceImages)
#include "tst_resourceImages.moc"
