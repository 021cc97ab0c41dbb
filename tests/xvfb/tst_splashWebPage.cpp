/*
 * Opens real splashes over a 1000 x 700 host window and checks how they look, react and end. A
 * test hands the simulator a page, openSplash() makes a splash due and waits for the load, then
 * the test acts by mouse, title, timer ticks or a killed page process and waits for the destroyed
 * signal. Three records tell the outcome: m_plays counts destroyed splashes, m_opened takes the
 * addresses meant for the browser, and the shell's commands list takes the command links. The
 * host, content and shell are made anew for each test, while the simulator and the link handler
 * last for the whole run.
 */
#include "app/gui/MyApplication.h"
#include "base/Clock.h"
#include "data/settingsBase.h"
#include "kit/Label.h"
#include "kit/LinkOpener.h"
#include "shell/splashScreen.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "support/TestMain.h"
#include "support/TestPortal.h"
#include "ui/PopupTestHost.h"
#include "ui/SplashTestShell.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QPointer>
#include <QSignalSpy>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtTest>

#include <csignal>
#include <memory>

// The shown start splash with its web view on a real X server, against the portal simulator's
// splash page: what it covers, how the page's title and links act, and that every way it ends
// deletes it, after which playback would start.
class tst_splashWebPage : public QObject
{
    Q_OBJECT

    TestServer m_portal{QStringLiteral("portal_sim.py")};
    // Parent of m_content, which the shell in turn is built on; cleanup() therefore drops the
    // shell first and the host last.
    std::unique_ptr<PopupTestHost> m_host;
    QWidget* m_content = nullptr;
    std::unique_ptr<SplashTestShell> m_shell;
    QList<QUrl> m_opened;
    // Goes up once per destroyed splash, shown or not, the moment at which playback would start.
    int m_plays = 0;

    void setPage(const QJsonObject& page)
    {
        m_portal.post("/_sim/splash", QJsonDocument(page).toJson(QJsonDocument::Compact));
    }

    // The splash's web view, made by the web module.
    static QWebEngineView* view(splashScreen* splash) { return qobject_cast<QWebEngineView*>(splash->view()); }

    // A splash that is due, shown over the host with its page loaded (null when it did not show).
    splashScreen* openSplash(const QJsonObject& page)
    {
        // The simulator must have the page before the new splash asks for it.
        setPage(page);
        // 800 seconds is more than the twelve minutes (720 seconds) that must lie between two
        // splashes, so this one is due.
        SplashTest::lastShownSecsAgo(Clock::now(), 800);
        auto* splash = new splashScreen(m_host.get());
        connect(splash, &QObject::destroyed, this, [this] { ++m_plays; });
        if (!splash->isShowing() || !view(splash))
            return nullptr;
        QSignalSpy loaded(view(splash), &QWebEngineView::loadFinished);
        // A load that failed also emits loadFinished; its bool argument tells the two apart, so
        // both the signal and a true value are needed.
        if (!loaded.wait(60000) || !loaded.first().first().toBool())
            return nullptr;
        return splash;
    }

    // The centre of a page element, in the view's coordinates.
    QPoint centreOf(splashScreen* splash, const QString& id)
    {
        // The script answers through a callback, so the event loop has to run until done is set. A
        // left edge of 10 and a width of 41 give 30.5, rounded to 31. On a timeout, or when the id
        // does not exist and the script yields no pair, the result is (-1, -1), which callers
        // check before clicking.
        QVariant answer;
        bool done = false;
        view(splash)->page()->runJavaScript(
            QStringLiteral("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                           "return [Math.round(r.left+r.width/2), Math.round(r.top+r.height/2)];})()")
                .arg(id),
            [&answer, &done](const QVariant& v) {
                answer = v;
                done = true;
            });
        if (!QTest::qWaitFor([&done] { return done; }, 20000))
            return QPoint(-1, -1);
        const QVariantList xy = answer.toList();
        return xy.size() == 2 ? QPoint(xy.at(0).toInt(), xy.at(1).toInt()) : QPoint(-1, -1);
    }

    void click(splashScreen* splash, const QPoint& at)
    {
        // The web view takes its input through an inner child widget, its focus proxy; a click
        // sent to the view itself would not reach the page. The view is the fallback while there
        // is no proxy.
        QWidget* surface = view(splash)->focusProxy();
        QTest::mouseClick(surface ? surface : view(splash), Qt::LeftButton, Qt::NoModifier, at);
    }

    // Clicks the sentinel link (a new window to a web page) until the browser gets it: the
    // page takes clicks from then on, and what an earlier click did has happened.
    bool clickSentinel(splashScreen* splash, const QPoint& at)
    {
        const QUrl sentinel(QStringLiteral("http://sentinel.example/"));
        // Each round clicks once and gives the browser a second to get the link, for up to 30
        // seconds. An address still in m_opened from before would end this at once without a
        // click, so the list has to be cleared between two calls. Slow answers can leave the
        // sentinel in the list more than once.
        return QTest::qWaitFor(
            [&] {
                if (m_opened.contains(sentinel))
                    return true;
                click(splash, at);
                return QTest::qWaitFor([&] { return m_opened.contains(sentinel); }, 1000);
            },
            30000);
    }

    static QJsonObject link(const QString& id, const QString& href, bool newWindow = true)
    {
        // With newWindow the link gets target "_blank", which asks for a new window; without it
        // the page itself would navigate. The splash has to handle both ways.
        QJsonObject l{{"id", id}, {"href", href}};
        if (newWindow)
            l.insert("target", "_blank");
        return l;
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        QVERIFY(splashScreen::webEngineRunsHere());
        QVERIFY2(TestPortal::start(m_portal), qPrintable(m_portal.errorText()));
        TestDatabase::fresh();
        settingsBase::setZoomFactor(100); // sizes as written at the stated DPI
        // Catches the addresses here, so that a test can compare them and no browser is started.
        LinkOpener::setHandler([this](const QUrl& url) {
            m_opened.append(url);
            return true;
        });
    }

    void init()
    {
        m_portal.post("/_sim/reset", "{}");
        m_opened.clear();
        m_plays = 0;
        // The tests on geometry count on this size.
        m_host = std::make_unique<PopupTestHost>(QSize(1000, 700));
        m_content = new QWidget(m_host.get());
        m_content->setGeometry(0, 0, 1000, 700);
        m_shell = std::make_unique<SplashTestShell>(m_content);
        QVERIFY(m_host->showActive());
    }

    void cleanup()
    {
        // The shell goes before the host, since the content widget it was given dies with the
        // host.
        m_shell.reset();
        m_host.reset();
    }

    void shownOverTheWindow()
    {
        // A plain title such as "Start" carries no close request, so the splash stays open while
        // it is examined.
        QPointer<splashScreen> splash = openSplash(QJsonObject{{"titles", QJsonArray{"Start"}}});
        QVERIFY(splash);
        QCOMPARE(splash->geometry(), m_host->rect());
        QVERIFY(splash->isVisible());
        QVERIFY(splash->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(!m_content->updatesEnabled());
        // The stored time was 800 seconds back when the splash was made; being within five seconds
        // of now proves that showing it wrote a new one, in the settings and in the global alike.
        QVERIFY(qAbs(settingsBase::getLastSplashTime().secsTo(Clock::now())) <= 5);
        QCOMPARE(gLastSplashTime.secsTo(Clock::now()) <= 5, true);
        QCOMPARE(view(splash)->url().path(), QString::fromLatin1(splashScreen::pagePath));
        // The page was asked for exactly once.
        QCOMPARE(QJsonDocument::fromJson(m_portal.get("/_sim/requests?path=/desktop/splash_screen/")).array().size(),
                 1);

        // The page's own settings: scripts run, plug-ins and script-opened windows do not.
        QWebEngineSettings* s = view(splash)->page()->settings();
        QVERIFY(s->testAttribute(QWebEngineSettings::JavascriptEnabled));
        QVERIFY(!s->testAttribute(QWebEngineSettings::PluginsEnabled));
        QVERIFY(!s->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows));
        QCOMPARE(splash->linkLabel()->accessibleName(), splash->linkLabel()->text());

        // A second play request within twelve minutes shows none.
        QPointer<splashScreen> second = new splashScreen(m_host.get());
        connect(second.data(), &QObject::destroyed, this, [this] { ++m_plays; });
        QVERIFY(!second->isShowing());
        QTRY_VERIFY(second.isNull());
        QCOMPARE(m_plays, 1);

        // Esc closes it; the content area paints again.
        QSignalSpy destroyed(splash.data(), &QObject::destroyed);
        splash->closeByKey();
        // wait() only sees signals that come after it is called, so this relies on the close
        // deferring the deletion to the event loop.
        QVERIFY(destroyed.wait(10000));
        QCOMPARE(m_plays, 2);
        QVERIFY(m_content->updatesEnabled());
    }

    void titleCloses_data()
    {
        QTest::addColumn<QString>("title");
        // The last field of the title sets the delay: 1 stands for a second, 0 for 100 ms.
        QTest::newRow("close in a second") << "Werbung|x|1";
        QTest::newRow("close in 100 ms") << "Werbung|x|0";
    }

    void titleCloses()
    {
        QFETCH(QString, title);
        // "Start" comes first and must not close the splash; the title under test follows it.
        QPointer<splashScreen> splash =
            openSplash(QJsonObject{{"titles", QJsonArray{"Start", title}}, {"intervalMs", 100}});
        QVERIFY(splash);
        QSignalSpy destroyed(splash.data(), &QObject::destroyed);
        QVERIFY(destroyed.wait(30000));
        // Carries out deletions that are still queued, so that a surplus one would show in the
        // count.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(m_plays, 1);
        QVERIFY(m_content->updatesEnabled());
    }

    void marginsAndProgressLine()
    {
        QPointer<splashScreen> splash = openSplash(QJsonObject{});
        QVERIFY(splash);
        const int textHeight = splash->linkLabel()->getTextHeight();
        // The side margin depends on the window's size and the label's text height, so it is
        // computed rather than written as a number.
        const int side = splashScreen::sideMargin(m_host->width(), m_host->height(), textHeight);
        QCOMPARE(splash->contentWidget()->layout()->contentsMargins(), QMargins(side, 80, side, 80));
        // 160 is the top and bottom margin of 80 each. With a label 20 high the view would get 700
        // - 160 - 20 = 520. The layout settles in the event loop, so the height is polled.
        QTRY_COMPARE(splash->view()->height(), m_host->height() - 160 - splash->linkLabel()->height());
        QCOMPARE(splash->view()->width(), m_host->width() - 2 * side);

        // Half the display time (seconds the page took to load count): the line reaches half across.
        splash->tickTimer()->stop();
        while (splash->clock().progress() < 50)
            splash->tickCount();
        splash->tickTimer()->stop();
        // The loop ends at 50 or above, so this also checks that the ticks land exactly on the
        // half.
        QCOMPARE(splash->clock().progress(), 50);
        const QImage shot = splash->grab().toImage();
        const int y = splash->progressLineY();
        // In a window 1000 wide the line reaches x = 500; the samples at 250 and 750 lie on either
        // side of its end.
        const QColor drawn(shot.pixel(splash->width() / 4, y));
        const QColor beyond(shot.pixel(splash->width() * 3 / 4, y));
        QVERIFY2(drawn != beyond, qPrintable(drawn.name() + " " + beyond.name()));
        QVERIFY2(drawn.red() > drawn.blue(), qPrintable(drawn.name()));

        // Past the full time it closes by itself.
        QSignalSpy destroyed(splash.data(), &QObject::destroyed);
        // At exactly 100 one more tick is made, as the splash closes only past the full time. It
        // can still be asked for its progress after that, because its deletion waits for the event
        // loop.
        while (splash->clock().progress() <= 100)
            splash->tickCount();
        QVERIFY(destroyed.wait(10000));
        QCOMPARE(m_plays, 1);
    }

    void pageProcessDies()
    {
        QPointer<splashScreen> splash = openSplash(QJsonObject{});
        QVERIFY(splash);
        const qint64 pid = view(splash)->page()->renderProcessPid();
        // Has to come before the kill: the pid is 0 while no page process runs, and kill() with 0
        // would hit the test's own process group.
        QVERIFY(pid > 0);
        QSignalSpy destroyed(splash.data(), &QObject::destroyed);
        // SIGKILL cannot be caught, so the page process gets no chance to report its end; the
        // splash has to notice the loss by itself.
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QVERIFY(destroyed.wait(30000));
        QCOMPARE(m_plays, 1);
    }

    void navigations_data()
    {
        QTest::addColumn<QJsonObject>("page");
        QTest::addColumn<QString>("clicked"); // element to click; empty: none
        // What the shell must receive, and in the next column what the browser must; both empty
        // means that the request is dropped.
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QStringList>("browser");

        const QStringList none;
        // The bar is encoded twice: %257C becomes %7C and then "|". The rows with commands use
        // different numbers, 42 to 45, so a command left over from another row would not match.
        QTest::newRow("command link, new window")
            << QJsonObject{{"links", QJsonArray{link("go", "dazivid:%257Cchannelid%257C42")}}} << "go"
            << QStringList{"dazivid:|channelid|42"} << none;
        QTest::newRow("command link, same page")
            << QJsonObject{{"links", QJsonArray{link("go", "dazivid:%257Cchannelid%257C43", false)}}} << "go"
            << QStringList{"dazivid:|channelid|43"} << none;
        QTest::newRow("web link, new window") << QJsonObject{{"links", QJsonArray{link("go", "http://shop.example/a")}}}
                                              << "go" << none << QStringList{"http://shop.example/a"};
        // Neither ftp nor mailto is passed on: only http, https and the command scheme lead
        // anywhere in these rows.
        QTest::newRow("ftp link, new window")
            << QJsonObject{{"links", QJsonArray{link("go", "ftp://files.example/a")}}} << "go" << none << none;
        QTest::newRow("mail link, same page")
            << QJsonObject{{"links", QJsonArray{link("go", "mailto:x@y.example", false)}}} << "go" << none << none;
        QTest::newRow("script opens a web page on click")
            << QJsonObject{{"opens", QJsonArray{QJsonObject{{"id", "go"}, {"url", "https://shop.example/b"}}}}} << "go"
            << none << QStringList{"https://shop.example/b"};
        QTest::newRow("script opens a command on click")
            << QJsonObject{{"opens", QJsonArray{QJsonObject{{"id", "go"}, {"url", "dazivid:%257Cchannelid%257C44"}}}}}
            << "go" << QStringList{"dazivid:|channelid|44"} << none;
        // Opened by the script on load, without a click: the same kinds of address that pass when
        // clicked must go nowhere here.
        QTest::newRow("script opens a web page unasked")
            << QJsonObject{{"openOnLoad", "https://popup.example/"}} << "" << none << none;
        QTest::newRow("script opens a command unasked")
            << QJsonObject{{"openOnLoad", "dazivid:%257Cchannelid%257C45"}} << "" << none << none;
    }

    void navigations()
    {
        QFETCH(QJsonObject, page);
        QFETCH(QString, clicked);
        QFETCH(QStringList, commands);
        QFETCH(QStringList, browser);
        // Adds the sentinel to the links the row already has; a page without links gives an empty
        // array, so it then holds the sentinel alone.
        QJsonArray links = page.value("links").toArray();
        links.append(link("done", "http://sentinel.example/"));
        page.insert("links", links);
        QPointer<splashScreen> splash = openSplash(page);
        QVERIFY(splash);
        const QPoint sentinel = centreOf(splash, QStringLiteral("done"));
        QVERIFY(sentinel.x() >= 0);
        QVERIFY(clickSentinel(splash, sentinel));
        // The first sentinel proved that the page takes clicks; both records start empty again, so
        // that what follows comes from the click under test.
        m_opened.clear();
        m_shell->commands.clear();

        if (!clicked.isEmpty()) {
            const QPoint at = centreOf(splash, clicked);
            QVERIFY(at.x() >= 0);
            click(splash, at);
        }
        // The second sentinel marks the end: once it has arrived, the click before it has been
        // dealt with, which makes an empty result meaningful without a fixed pause.
        QVERIFY(clickSentinel(splash, sentinel));
        // Removes every copy, as the sentinel may have been clicked several times.
        m_opened.removeAll(QUrl(QStringLiteral("http://sentinel.example/")));
        QStringList opened;
        for (const QUrl& url : qAsConst(m_opened))
            opened.append(url.toString());
        // The lists are compared whole, so a link handled twice fails as well as one that is
        // missing.
        QCOMPARE(m_shell->commands, commands);
        QCOMPARE(opened, browser);
        // Nothing loaded in the splash itself.
        QCOMPARE(view(splash)->url().path(), QString::fromLatin1(splashScreen::pagePath));

        QSignalSpy destroyed(splash.data(), &QObject::destroyed);
        splash->closeByKey();
        QVERIFY(destroyed.wait(10000));
    }
};

int main(int argc, char** argv)
{
    // The environment and the DPI have to be settled before the application object, which reads
    // them when it is made.
    TestEnv::setUp();
    TestEnv::setLogicalDpi(TestEnv::kStandardDpi);
    // Raster windows, as in the program (the view draws in software).
    MyApplication::useRasterWindows();
    QApplication app(argc, argv);
    // Fonts can be registered only once the application object exists.
    TestMain::useProgramFonts();
    // Made after the application, since its member m_portal is constructed along with it.
    tst_splashWebPage tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return FontCheck::exitCode(QTest::qExec(&tc, argc, argv));
}

#include "tst_splashWebPage.moc"
