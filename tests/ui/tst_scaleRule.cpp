#include "base/PlayerMainBase.h"
#include "data/settingsBase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QGuiApplication>
#include <QScreen>

// The scale rule read from a real screen: this test states 120 dpi, a quarter above Linux's
// standard, so every size comes out a quarter larger at zoom 100.
class tst_scaleRule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestDatabase::fresh();
        QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInch(), 120.0);
    }

    void cleanup() { settingsBase::setZoomFactor(100); }

    void followsScreenAndZoom_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("zoom 100") << 100 << 200 << 250;
        QTest::newRow("zoom 100, odd") << 100 << 30 << 38; // 37.5 rounds up
        QTest::newRow("zoom 80 undoes the screen") << 80 << 200 << 200;
        QTest::newRow("zoom 40, the smallest") << 40 << 100 << 50;
        QTest::newRow("zoom 200") << 200 << 20 << 50;
    }

    void followsScreenAndZoom()
    {
        QFETCH(int, zoom);
        QFETCH(int, value);
        QFETCH(int, expected);
        settingsBase::setZoomFactor(zoom);
        QCOMPARE(PlayerMainBase::scaleToSystem(value), expected);
        QCOMPARE(PlayerMainBase::scaleToSystem(value),
                 PlayerMainBase::scaleToSystem(value, PlayerMainBase::kStandardDpi * 1.25, zoom));
    }
};

HALVANA_TEST_MAIN_GUI_AT_DPI(tst_scaleRule, 120)
#include "tst_scaleRule.moc"
