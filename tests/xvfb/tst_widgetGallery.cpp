/*
 * Checks how a gallery of widgets really looks on an X display, by counting pixels in a
 * screenshot. The gallery test runs once per theme: it applies the theme, shows the window, waits
 * until tooltip, spectrum and focus have settled, and only then grabs it. Each widget's rectangle
 * is cut out of that one image and judged by colour distance, so the waits must come before the
 * grab. A second test captures the whole screen and compares its size with Qt's.
 */
#include "WidgetGallery.h"

#include "data/settingsBase.h"
#include "support/Screenshot.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QScreen>
#include <QSignalSpy>

namespace {
const QColor kLavender(0x86, 0x84, 0xa4); // the template colour of recoloured icons
const QColor kGold(QStringLiteral("#DAB565"));

// Sum of the channel differences, from 0 to 765. kLavender (134, 132, 164) and kGold (218, 181,
// 101) are 84 + 49 + 63 = 196 apart, well beyond the limits used below.
int distance(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

// The limit itself counts as near, while countFar starts just above it. An empty image gives 0 in
// both, so a check for "== 0" alone proves nothing about it.
int countNear(const QImage& image, const QColor& colour, int within)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += distance(QColor(image.pixel(x, y)), colour) <= within;
    return n;
}

int countFar(const QImage& image, const QColor& colour, int beyond)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += distance(QColor(image.pixel(x, y)), colour) > beyond;
    return n;
}

// Needs a window image with one pixel per widget unit and the gallery's top left corner at its
// origin.
QImage part(const QImage& window, QWidget* gallery, QWidget* w)
{
    return window.copy(QRect(w->mapTo(gallery, QPoint(0, 0)), w->size()));
}
}

class tst_widgetGallery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        TestDatabase::fresh();
        settingsBase::setZoomFactor(100); // sizes as written at the stated DPI
    }

    // Runs after each data row too, also after a failed one, so the Light row can't leak into the
    // next test.
    void cleanup()
    {
        settingsBase::setTheme(QStringLiteral("Dark"));
        ImageManager::instance()->onThemeChanged();
    }

    void gallery_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("Dark") << "Dark";
        QTest::newRow("Light") << "Light";
    }

    void gallery()
    {
        QFETCH(QString, theme);
        settingsBase::setTheme(theme);
        ImageManager::instance()->onThemeChanged();

        WidgetGallery gallery;
        // Must exist before show(), or a tooltip signal sent during mapping would go uncounted.
        QSignalSpy tipShown(gallery.tooltip, &TooltipPopup::visible);
        gallery.move(0, 0);
        gallery.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gallery));
        QApplication::setActiveWindow(&gallery);
        gallery.buttons.first()->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(tipShown.size(), 1, 5000); // may come while the window maps
        QTRY_VERIFY(gallery.spectrum->decayRunning());       // the levels reached the screen
        QTRY_VERIFY(!gallery.emptyEdit->hasFocus());
        gallery.repaint(); // everything shown so far reaches the server before the grab

        QString error;
        const QString shot = Screenshot::ofWindow(&gallery, QString(), &error);
        QVERIFY2(!shot.isEmpty(), qPrintable(error));
        const QImage window = QImage(shot).convertToFormat(QImage::Format_RGB32);
        // Guards the assumption part() makes: at any other scale the cut-outs would miss their
        // widgets.
        QCOMPARE(window.size(), gallery.size());

        // Recoloured icons hold the theme's colours only, no trace of the template.
        for (animPicture* icon : qAsConst(gallery.icons)) {
            QVERIFY2(!icon->image.isNull(), qPrintable(icon->objectName() + " is missing from the bundle"));
            const QImage shown = part(window, &gallery, icon);
            const QColor want = icon->objectName().endsWith("-S") ? schriftSelect : schriftUnselect;
            // The wide limit of 40 also catches shades blended close to the template, whereas the
            // theme colour must be met within 12.
            QVERIFY2(countNear(shown, kLavender, 40) == 0,
                     qPrintable(icon->objectName() + " shows the template colour"));
            QVERIFY2(countNear(shown, want, 12) > 0, qPrintable(icon->objectName() + " lacks the theme colour"));
        }

        // Every image button shows its symbol on the gold box, and is named for screen readers.
        for (customButton* button : qAsConst(gallery.buttons)) {
            const QImage shown = part(window, &gallery, button);
            QVERIFY2(countNear(shown, kGold, 12) > 0, qPrintable(button->objectName() + ": no gold box"));
            // Pixels 13 to 60 away from gold count neither as box nor as symbol, so soft edges
            // can't pass for a symbol; at least 21 clearly different pixels are needed.
            QVERIFY2(countFar(shown, kGold, 60) > 20, qPrintable(button->objectName() + ": no symbol"));
            QVERIFY(!button->accessibleName().isEmpty());
            QCOMPARE(button->accessibleName(), button->toolTip());
        }

        // The empty field shows its hint in the unselected colour.
        QVERIFY(countNear(part(window, &gallery, gallery.emptyEdit), schriftUnselect, 6) > 0);
    }

    void wholeScreenFromOutside()
    {
        WidgetGallery gallery;
        gallery.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gallery));
        QString error;
        const QString shot = Screenshot::ofXScreen(QString(), &error);
        QVERIFY2(!shot.isEmpty(), qPrintable(error));
        QCOMPARE(QImage(shot).size(), QSize(1600, 1000));
        QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1600, 1000));
    }
};

HALVANA_TEST_MAIN_GUI(tst_widgetGallery)
#include "tst_widgetGallery.moc"
