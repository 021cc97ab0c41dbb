#include "app/gui/MyApplication.h"
#include "base/Clock.h"
#include "data/settingsBase.h"
#include "shell/splashScreen.h"
#include "splashweb/SplashWebLoader.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "support/TestMain.h"
#include "support/TestPortal.h"
#include "ui/PopupTestHost.h"
#include "ui/SplashTestShell.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The start splash's web module, loaded at run time (this program links no web engine, as the
// real one): where the module is missing or is none, a due splash is skipped with a warning and
// deleted like any splash that does not show (playback goes on); until a splash shows, no web
// engine is mapped, nor an OpenGL driver; then the module's view loads the page and its title
// closes the splash (the view draws through Qt Quick's software renderer in the raster window).
class tst_splashModule : public QObject
{
    Q_OBJECT

    TestServer m_portal{QStringLiteral("portal_sim.py")};
    std::unique_ptr<PopupTestHost> m_host;
    QWidget* m_content = nullptr;
    std::unique_ptr<SplashTestShell> m_shell;
    int m_plays = 0;

    static bool mapped(const char* library)
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
    }

    // An OpenGL driver: GLVND's vendor library, a Mesa DRI driver.
    static bool glDriverMapped() { return mapped("libGLX_") || mapped("_dri.so"); }

    splashScreen* dueSplash()
    {
        SplashTest::lastShownSecsAgo(Clock::now(), 800);
        auto* splash = new splashScreen(m_host.get());
        connect(splash, &QObject::destroyed, this, [this] { ++m_plays; });
        return splash;
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        QVERIFY(splashScreen::webEngineRunsHere());
        QVERIFY2(TestPortal::start(m_portal), qPrintable(m_portal.errorText()));
        TestDatabase::fresh();
        settingsBase::setZoomFactor(100);
    }

    void init()
    {
        m_plays = 0;
        m_host = std::make_unique<PopupTestHost>(QSize(1000, 700));
        m_content = new QWidget(m_host.get());
        m_content->setGeometry(0, 0, 1000, 700);
        m_shell = std::make_unique<SplashTestShell>(m_content);
        QVERIFY(m_host->showActive());
    }

    void cleanup()
    {
        SplashWebLoader::setSearchPath({});
        m_shell.reset();
        m_host.reset();
    }

    // Runs before the module is loaded: once loaded, it stays.
    void skippedWithoutModule_data()
    {
        QTest::addColumn<QString>("content"); // what lies where the module should be
        QTest::addColumn<QString>("reason");
        QTest::newRow("nothing") << QString() << "not found in";
        QTest::newRow("a text file") << "text"
                                     << "not an ELF object";
        QTest::newRow("a Qt plug-in of another kind") << "plugin"
                                                      << "not a splash module";
    }

    void skippedWithoutModule()
    {
        QFETCH(QString, content);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(SplashWebLoader::fileName());
        if (content == QLatin1String("text")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("no library\n");
        } else if (content == QLatin1String("plugin")) {
            const QString ico = QLibraryInfo::location(QLibraryInfo::PluginsPath) + "/imageformats/libqico.so";
            if (!QFile::exists(ico))
                QSKIP("no image format plug-in to stand in");
            QVERIFY(QFile::link(ico, path));
        }
        SplashWebLoader::setSearchPath({folder.path()});
        settingsBase::setLastSplashTime(Clock::now().addSecs(-800));
        const QDateTime stored = settingsBase::getLastSplashTime();

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("splash skipped: the web module did not load.*" + reason));
        QPointer<splashScreen> splash = dueSplash();
        QVERIFY(!splash->isShowing());
        QVERIFY(!splash->view());
        QTRY_VERIFY(splash.isNull());
        QCOMPARE(m_plays, 1);
        QVERIFY(m_content->updatesEnabled());
        QCOMPARE(settingsBase::getLastSplashTime(), stored);
        QVERIFY(!SplashWebLoader::loaded());
        QVERIFY(!mapped("libQt5WebEngineCore"));
    }

    void shownThroughTheModule()
    {
        // Nothing of the web engine, nor the Qml and Quick libraries behind it, before the splash.
        for (const char* library : {"libQt5WebEngineCore", "libQt5WebEngineWidgets", "libQt5Quick", "libQt5Qml"})
            QVERIFY2(!mapped(library), library);
        // The shown window draws without OpenGL.
        QCOMPARE(m_host->windowHandle()->surfaceType(), QSurface::RasterSurface);
        QVERIFY(!glDriverMapped());

        m_portal.post("/_sim/splash",
                      QJsonDocument(QJsonObject{{"titles", QJsonArray{"Start", "Werbung|x|0"}}, {"intervalMs", 200}})
                          .toJson(QJsonDocument::Compact));
        QPointer<splashScreen> splash = dueSplash();
        QVERIFY(splash->isShowing());
        QVERIFY(SplashWebLoader::loaded());
        QVERIFY(mapped("libQt5WebEngineCore"));
        QWidget* view = splash->view();
        QVERIFY(view);
        QVERIFY(view->inherits("QWebEngineView"));
        QCOMPARE(view->objectName(), QString("splashView"));
        QVERIFY(!m_content->updatesEnabled());

        // The page's title closes it; the content area paints again.
        QSignalSpy destroyed(splash.data(), &QObject::destroyed);
        QVERIFY(destroyed.wait(60000));
        QCOMPARE(m_plays, 1);
        QVERIFY(m_content->updatesEnabled());
    }
};

int main(int argc, char** argv)
{
    TestEnv::setUp();
    TestEnv::setLogicalDpi(TestEnv::kStandardDpi);
    // As in the program: raster windows, set before the application object.
    MyApplication::useRasterWindows();
    QApplication app(argc, argv);
    TestMain::useProgramFonts();
    tst_splashModule tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return FontCheck::exitCode(QTest::qExec(&tc, argc, argv));
}

#include "tst_splashModule.moc"
