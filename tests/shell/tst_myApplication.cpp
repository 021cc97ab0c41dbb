#include "app/gui/MyApplication.h"
#include "base/Globals.h"
#include "shell/PlayerMain.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "support/TestMain.h"

#include <QFile>
#include <QFileOpenEvent>
#include <QResource>
#include <QSignalSpy>
#include <QtTest>

class tst_myApplication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestDatabase::fresh(); }
    void cleanupTestCase() { delete PlayerMain::instance(); }

    void fileOpenGivesCommand_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("command");
        // What the desktop delivered comes back when it does not parse; a URL that parses has none.
        QTest::newRow("blank and bars") << "dazivid:|channelid|42 x"
                                        << "dazivid:\\dazivid:|channelid|42 x";
        QTest::newRow("umlaut") << "dazivid:|podcast| http://h/ä"
                                << "dazivid:\\dazivid:|podcast| http://h/ä";
        QTest::newRow("parses") << "dazivid:abc"
                                << "dazivid:\\";
    }

    // Posted like the desktop's event: the text goes to the window as a command.
    void fileOpenGivesCommand()
    {
        QFETCH(QString, text);
        QFETCH(QString, command);
        auto* app = qobject_cast<MyApplication*>(qApp);
        QVERIFY(app);
        QSignalSpy calls(app, &MyApplication::externCall);
        QCoreApplication::postEvent(app, new QFileOpenEvent(QUrl(text, QUrl::StrictMode)));
        QVERIFY(calls.wait(5000));
        QCOMPARE(calls.first().first().toString(), command);
        QVERIFY(PlayerMain::exists());
    }

    void fontsAndIcon()
    {
        // Stored uncompressed, so the fonts are registered in place rather than copied.
        for (const char* font :
             {":/Images/fonts/rotsan.ttf", ":/Images/fonts/rotsanb.ttf", ":/Images/fonts/verdana.ttf"})
            QCOMPARE(QResource(QString::fromLatin1(font)).compressionAlgorithm(), QResource::NoCompression);
        // Loaded by the test main, as by the window's start.
        QVERIFY(!normalFont.isEmpty());
        QVERIFY(!boldFont.isEmpty());
        QVERIFY(!listeFont.isEmpty());
        QVERIFY(normalFont != boldFont);
        const QIcon icon = MyApplication::applicationIcon();
        // Every size the bundle renders, smallest first (the order of X11's _NET_WM_ICON).
        const QList<QSize> sizes{{16, 16}, {32, 32}, {48, 48}, {128, 128}, {256, 256}, {512, 512}};
        QCOMPARE(icon.availableSizes(), sizes);
        for (const QSize& size : sizes) {
            const QImage image = icon.pixmap(size).toImage();
            QCOMPARE(image.size(), size);
            QVERIFY(image.pixelColor(size.width() / 2, size.height() / 2).alpha() > 0);
        }
    }

    // Every window takes the icon; the desktop entry that carries the icon's name is the
    // application's own, as Wayland desktops look it up.
    void iconForEveryWindow()
    {
        MyApplication::installIcon(MyApplication::applicationIcon());
        QCOMPARE(QGuiApplication::desktopFileName(), QString("halvana-recorder"));
        QCOMPARE(QApplication::windowIcon().availableSizes().size(), 6);
        QWidget window;
        QCOMPARE(window.windowIcon().availableSizes(), QApplication::windowIcon().availableSizes());

        QFile entry(TestEnv::sourceDir() + "/Resources/desktop/" + QGuiApplication::desktopFileName() + ".desktop");
        QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(entry.readAll()).split('\n');
        QVERIFY(lines.contains("Icon=halvana-recorder"));
        QVERIFY(lines.contains("StartupWMClass=halvanaRecorder"));
    }
};

int main(int argc, char** argv)
{
    TestEnv::setUp();
    MyApplication app(argc, argv);
    TestMain::useProgramFonts();
    tst_myApplication tc;
    return FontCheck::exitCode(QTest::qExec(&tc, argc, argv));
}
#include "tst_myApplication.moc"
