#include "base/Globals.h"
#include "support/FontCheck.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QProcess>
#include <QVBoxLayout>

namespace {
enum class Font
{
    Own, // no font of its own: the application's default
    Normal,
    Bold,
    Empty, // QFont(""): whatever the machine lists first
    Other  // a family on purpose that is not one of the program's
};

QFont make(Font which)
{
    switch (which) {
    case Font::Own:
        return QFont();
    case Font::Normal:
        return QFont(normalFont);
    case Font::Bold:
        return QFont(boldFont);
    case Font::Empty:
        return QFont(QString());
    case Font::Other:
        return QFont(QStringLiteral("DejaVu Sans Mono"));
    }
    return QFont();
}
}
Q_DECLARE_METATYPE(Font)

// A test whose widget draws in a font built from an empty family name: run by
// tst_fontCheck::failsTheTest as a process of its own, where the check must fail it.
class FontCheckDemo : public QObject
{
    Q_OBJECT

private slots:
    void emptyFamily()
    {
        QWidget window;
        window.setObjectName("demoWindow");
        auto* label = new QLabel("Sendung", &window);
        label->setObjectName("demoLabel");
        label->setFont(QFont(QString()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

// The test bed's font check (tests/support/FontCheck): what it says of which widget, and that a
// complaint fails the running test.
class tst_fontCheck : public QObject
{
    Q_OBJECT

private slots:
    void complaints_data()
    {
        QTest::addColumn<Font>("parentFont");
        QTest::addColumn<Font>("childFont");
        QTest::addColumn<bool>("changeWhileShown");  // the child's font is set after showing
        QTest::addColumn<QStringList>("complained"); // object names the complaints start with
        const QStringList none;
        const QStringList child{"QLabel#child \"Sendung\" in QWidget#parent in QWidget#window"};
        const QStringList both{child.first(), "QWidget#parent in QWidget#window"};
        QTest::newRow("program's faces") << Font::Normal << Font::Bold << false << none;
        QTest::newRow("application default") << Font::Own << Font::Own << false << none;
        QTest::newRow("empty family") << Font::Own << Font::Empty << false << child;
        QTest::newRow("another family") << Font::Normal << Font::Other << false << child;
        QTest::newRow("empty family from the parent") << Font::Empty << Font::Own << false << both;
        QTest::newRow("empty family set while shown") << Font::Own << Font::Empty << true << child;
    }

    void complaints()
    {
        QFETCH(Font, parentFont);
        QFETCH(Font, childFont);
        QFETCH(bool, changeWhileShown);
        QFETCH(QStringList, complained);

        FontCheck::Capture capture;
        QWidget window;
        window.setObjectName("window");
        auto* parent = new QWidget(&window);
        parent->setObjectName("parent");
        auto* child = new QLabel("Sendung", parent);
        child->setObjectName("child");
        (new QVBoxLayout(parent))->addWidget(child);
        if (parentFont != Font::Own)
            parent->setFont(make(parentFont));
        if (childFont != Font::Own && !changeWhileShown)
            child->setFont(make(childFont));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (changeWhileShown)
            child->setFont(make(childFont));

        QStringList starts;
        for (const QString& c : qAsConst(capture.complaints)) {
            QVERIFY2(c.contains("not one of the program's fonts (" + normalFont), qPrintable(c));
            const QString start = c.section(": ", 0, 0);
            if (!starts.contains(start))
                starts << start;
        }
        starts.sort();
        complained.sort();
        QCOMPARE(starts, complained);
        // The complaint names the family asked for and the one drawn.
        if (childFont == Font::Empty)
            QVERIFY2(capture.complaints.first().contains("asks for \"\" and draws in"),
                     qPrintable(capture.complaints.first()));
    }

    // Without a capture, the complaint fails the test that showed the widget, naming it.
    void failsTheTest()
    {
        QProcess demo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HALVANA_FONT_CHECK_DEMO", "1");
        demo.setProcessEnvironment(env);
        demo.setProcessChannelMode(QProcess::MergedChannels);
        demo.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(demo.waitForFinished(60000));
        const QString out = QString::fromUtf8(demo.readAll());
        QCOMPARE(demo.exitStatus(), QProcess::NormalExit);
        QVERIFY2(demo.exitCode() != 0, qPrintable(out));
        QVERIFY2(
            out.contains("FAIL!  : FontCheckDemo::emptyFamily() QLabel#demoLabel \"Sendung\" in QWidget#demoWindow: "
                         "its font asks for \"\""),
            qPrintable(out));
    }
};

int main(int argc, char** argv)
{
    TestEnv::setUp();
    TestEnv::setLogicalDpi(TestEnv::kStandardDpi);
    QApplication app(argc, argv);
    TestMain::useProgramFonts();
    QTEST_SET_MAIN_SOURCE_PATH
    if (qEnvironmentVariableIsSet("HALVANA_FONT_CHECK_DEMO")) {
        FontCheckDemo demo;
        return FontCheck::exitCode(QTest::qExec(&demo, argc, argv));
    }
    tst_fontCheck tc;
    return FontCheck::exitCode(QTest::qExec(&tc, TestEnv::arguments(tc, argc, argv)));
}
#include "tst_fontCheck.moc"
