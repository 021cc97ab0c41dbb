#include "base/Globals.h"
#include "base/ProgramFonts.h"
#include "support/TestMain.h"

#include <QFontDatabase>
#include <QPainter>
#include <QRawFont>

namespace {
int darkPixels(const QString& family, const QString& text)
{
    QImage image(400, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font(family);
    font.setPixelSize(32);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(image.rect(), Qt::AlignCenter, text);
    p.end();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}
}

// The three bundled fonts, registered by the test main as the window's start registers them
// (ProgramFonts::load).
class tst_resourceFonts : public QObject
{
    Q_OBJECT

private slots:
    // Each global names the face registered from its file (in load's order), none the machine's
    // default; widgets without a font of their own draw in the normal face.
    void registeredAtStart()
    {
        const QString* globals[] = {&normalFont, &boldFont, &listeFont};
        for (int id = 0; id < 3; ++id) {
            QVERIFY(!globals[id]->isEmpty());
            QCOMPARE(QFontDatabase::applicationFontFamilies(id).value(0), *globals[id]);
        }
        QVERIFY(QFontDatabase::applicationFontFamilies(3).isEmpty());
        QCOMPARE(ProgramFonts::families(), QStringList({normalFont, boldFont}));
        QCOMPARE(QFontInfo(QGuiApplication::font()).family(), normalFont);
        // In the desktop's size.
        const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        QCOMPARE(QGuiApplication::font().pointSizeF(), system.pointSizeF());
        QCOMPARE(QGuiApplication::font().pixelSize(), system.pixelSize());
        // A second load registers nothing twice.
        ProgramFonts::load();
        QVERIFY(QFontDatabase::applicationFontFamilies(3).isEmpty());
    }

    void boldHasItsOwnFamilyAndDrawsBold()
    {
        QVERIFY(boldFont != normalFont);
        QCOMPARE(QFontInfo(QFont(boldFont)).family(), boldFont);
        QCOMPARE(QFontInfo(QFont(boldFont)).styleName(), QStringLiteral("Bold"));
        const QString text = QStringLiteral("Halvana Radio");
        const int regular = darkPixels(normalFont, text);
        const int bold = darkPixels(boldFont, text);
        QVERIFY2(bold > regular * 6 / 5, qPrintable(QStringLiteral("bold %1, regular %2").arg(bold).arg(regular)));
    }

    // The glyphs of German texts, read from each bundled file itself (a fallback font would
    // hide a gap); glyph 0 is the missing-glyph box.
    void germanGlyphs_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("rotsan") << QStringLiteral(":/Images/fonts/rotsan.ttf");
        QTest::newRow("rotsanb") << QStringLiteral(":/Images/fonts/rotsanb.ttf");
        QTest::newRow("verdana") << QStringLiteral(":/Images/fonts/verdana.ttf");
    }
    void germanGlyphs()
    {
        QFETCH(QString, file);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QRawFont raw(f.readAll(), 16);
        QVERIFY(raw.isValid());
        const QString text = QStringLiteral("ä ö ü ß € Ä Ö Ü");
        const QVector<quint32> glyphs = raw.glyphIndexesForString(text);
        QCOMPARE(glyphs.size(), text.size());
        for (int i = 0; i < text.size(); ++i)
            QVERIFY2(glyphs[i] != 0, qPrintable(QStringLiteral("no glyph for '%1'").arg(text[i])));
    }
};

HALVANA_TEST_MAIN_GUI(tst_resourceFonts)
#include "tst_resourceFonts.moc"
