#include "base/Globals.h"
#include "base/ProgramFonts.h"
#include "support/TestMain.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>

// The fonts without the resource bundle (this folder links the core alone, as a build whose bundle
// lost a face would run): the globals take the default font's family, never an empty name, which
// would take whatever family the machine lists first.
class tst_programFonts : public QObject
{
    Q_OBJECT

private slots:
    void missingFacesTakeTheDefaultFamily()
    {
        QVERIFY(!QFile::exists(":/Images/fonts/rotsan.ttf"));
        QVERIFY(QFontDatabase::applicationFontFamilies(0).isEmpty());
        const QString family = QFontInfo(QGuiApplication::font()).family();
        QVERIFY(!family.isEmpty());
        for (const QString* global : {&normalFont, &boldFont, &listeFont})
            QCOMPARE(*global, family);
        QCOMPARE(ProgramFonts::families(), QStringList{family});

        FontCheck::Capture capture;
        QLabel label("Sendung");
        label.setFont(QFont(normalFont));
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        QCOMPARE(capture.complaints, QStringList());
    }
};

HALVANA_TEST_MAIN_GUI(tst_programFonts)
#include "tst_programFonts.moc"
