/*
 * Tests the splash without a web view: the decision whether to show, the side margins, the clock
 * with the page's title commands, and the sorting of navigations. Each test starts from a fresh
 * database, a frozen clock and an unset in-memory splash time, so that the outcome depends on its
 * data row alone. Tests of the widget itself need the event loop, because a splash that does not
 * show deletes itself only after its constructor has returned. The rest call the clock, the margin
 * calculation and the navigation rules directly, without creating a splash.
 */
#include "base/Clock.h"
#include "base/PortalUrl.h"
#include "data/settingsBase.h"
#include "kit/Label.h"
#include "kit/LinkOpener.h"
#include "shell/SplashClock.h"
#include "shell/SplashNavigation.h"
#include "shell/splashScreen.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include "PopupTestHost.h"
#include "SplashTestShell.h"

#include <QPointer>
#include <QSignalSpy>
#include <QUrlQuery>

#include <memory>

// QFETCH and addColumn() carry the action through Qt's meta-type system. The declaration has to
// stand outside any class and before the first use.
Q_DECLARE_METATYPE(SplashNavigation::Action)

// The start splash where no web view runs (offscreen): when it shows, its clock and the page's
// title commands, where the page's navigations go. The shown splash is tested under Xvfb.
class tst_splashScreen : public QObject
{
    Q_OBJECT

    const QDateTime m_now{QDate(2026, 3, 10), QTime(12, 0)};
    // Declared before the shell, which is built on a raw pointer to it, so that the host also
    // outlives the shell when the members are destroyed.
    std::unique_ptr<PopupTestHost> m_host;
    std::unique_ptr<SplashTestShell> m_shell;
    // Addresses that reached the link handler, in order. The handler is installed once for the
    // whole run, so init() has to empty the list for each test.
    QList<QUrl> m_opened;

private slots:
    void initTestCase()
    {
        LinkOpener::setHandler([this](const QUrl& url) {
            m_opened.append(url);
            return true;
        });
    }

    void init()
    {
        TestDatabase::fresh();
        PopupTest::standardZoom();
        Clock::freezeAt(m_now);
        // This time is global and would otherwise carry over from the previous test; an invalid
        // value means it has not been read yet.
        gLastSplashTime = QDateTime();
        m_opened.clear();
        m_host = std::make_unique<PopupTestHost>();
        m_shell = std::make_unique<SplashTestShell>(m_host.get());
        m_host->show();
    }

    void cleanup()
    {
        // The shell goes first, as it was given a raw pointer to the host.
        m_shell.reset();
        m_host.reset();
        Clock::freezeAt(QDateTime());
    }

    // Every path of a splash that does not show: deleted after the constructor returned, once,
    // with the store's time written only on first use.
    void notShown_data()
    {
        QTest::addColumn<int>("storedSecsAgo"); // -1: nothing stored
        QTest::addColumn<int>("memorySecsAgo"); // -1: not read yet
        QTest::addColumn<bool>("withParent");
        QTest::addColumn<int>("storedAfterSecsAgo"); // -1: nothing stored afterwards

        // The first use counts as a showing: the current time is stored, yet no splash appears.
        QTest::newRow("first use ever") << -1 << -1 << true << 0;
        // One second short of the 720 at which a splash is due; the stored time stays as it was.
        QTest::newRow("stored 719 s ago") << 719 << -1 << true << 719;
        // Negative values lie ahead of the clock: addSecs(10) stores a time ten seconds from now.
        // A time in the future is not due and is not corrected either.
        QTest::newRow("stored 10 s ago, in the future") << -10 << -1 << true << -10;
        // The time in memory wins over the stored one. By the store alone, 5000 s would be due.
        QTest::newRow("in memory 100 s ago, stored long ago") << 5000 << 100 << true << 5000;
        // Due, but no web view can run offscreen.
        QTest::newRow("stored 720 s ago") << 720 << -1 << true << 720;
        // A known time in memory rules out the first-use case, so nothing is written although the
        // store is empty.
        QTest::newRow("in memory an hour ago") << -1 << 3600 << true << -1;
        QTest::newRow("no window to cover") << 3600 << -1 << false << 3600;
    }

    void notShown()
    {
        QFETCH(int, storedSecsAgo);
        QFETCH(int, memorySecsAgo);
        QFETCH(bool, withParent);
        QFETCH(int, storedAfterSecsAgo);
        if (storedSecsAgo != -1)
            settingsBase::setLastSplashTime(m_now.addSecs(-storedSecsAgo));
        if (memorySecsAgo != -1)
            SplashTest::lastShownSecsAgo(m_now, memorySecsAgo);

        // What the play path does: connect to destroyed() once the constructor has returned.
        QPointer<splashScreen> splash = new splashScreen(withParent ? m_host.get() : nullptr);
        // The constructor must leave the object alive even when there is nothing to show. If it
        // deleted itself there, a caller connecting to destroyed() afterwards would wait for a
        // signal already gone.
        QVERIFY(splash);
        QVERIFY(!splash->isShowing());
        QVERIFY(!splash->isVisible());
        int plays = 0;
        connect(splash.data(), &QObject::destroyed, this, [&plays] { ++plays; });
        QSignalSpy destroyed(splash.data(), &QObject::destroyed);
        QVERIFY(destroyed.wait(5000));
        // Runs the deferred deletions still queued, so that a second destroyed() would be counted
        // before the check for exactly one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(plays, 1);
        QVERIFY(splash.isNull());
        // A splash that ended without showing must not leave the window it was to cover with
        // painting switched off.
        QVERIFY(m_host->updatesEnabled());

        const QDateTime stored = settingsBase::getLastSplashTime();
        // secsTo() is positive for a stored time in the past: 719 s before the frozen time gives
        // 719, ten seconds after it gives -10.
        if (storedAfterSecsAgo == -1)
            QVERIFY(!stored.isValid());
        else
            QCOMPARE(stored.secsTo(m_now), qint64(storedAfterSecsAgo));
    }

    void advertLink()
    {
        // A splash shown zero seconds ago is not due, so this one stays hidden. Its deletion waits
        // for the event loop, which leaves time to call the slot directly.
        settingsBase::setLastSplashTime(m_now);
        QPointer<splashScreen> splash = new splashScreen(m_host.get());
        splash->onLinkClicked();
        QCOMPARE(m_opened.size(), 1);
        const QUrl url = m_opened.first();
        // With path and query removed, what remains to compare is scheme, host and port: the link
        // must lead to the configured portal.
        QCOMPARE(url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery), PortalUrl::base().adjusted(QUrl::RemovePath));
        QCOMPARE(url.path(), QStringLiteral("/kick_me_to"));
        QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("site")), QStringLiteral("cloudinfo"));
        QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("skin_id")), QStringLiteral("2019101"));
        QTRY_VERIFY(splash.isNull());
    }

    void webEngineRunsOn_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("root");
        QTest::addColumn<bool>("sandboxDisabled");
        QTest::addColumn<bool>("runs");
        QTest::newRow("xcb") << "xcb" << false << false << true;
        QTest::newRow("wayland") << "wayland" << false << false << true;
        QTest::newRow("wayland-egl") << "wayland-egl" << false << false << true;
        QTest::newRow("offscreen") << "offscreen" << false << false << false;
        // Switching the sandbox off does not help a platform that is not supported; it matters
        // only for root, as the last two rows show.
        QTest::newRow("minimal") << "minimal" << false << true << false;
        QTest::newRow("eglfs") << "eglfs" << false << false << false;
        QTest::newRow("xcb as root, sandbox on") << "xcb" << true << false << false;
        QTest::newRow("xcb as root, sandbox off") << "xcb" << true << true << true;
    }

    void webEngineRunsOn()
    {
        QFETCH(QString, platform);
        QFETCH(bool, root);
        QFETCH(bool, sandboxDisabled);
        QFETCH(bool, runs);
        QCOMPARE(splashScreen::webEngineRunsOn(platform, root, sandboxDisabled), runs);
    }

    // The picture gets the window height less the text and 160, at 16:9, and the margin is half of
    // the width left over. For 1000 high with 30 of text: 1000 - 30 - 160 = 810, 810 * 16 / 9 =
    // 1440, and (1600 - 1440) / 2 = 80.
    void sideMargin_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("text");
        QTest::addColumn<int>("margin");
        QTest::newRow("wide window") << 1600 << 1000 << 30 << 80; // (1600 - 810 * 16 / 9) / 2
        // Both divisions round down: 6704 / 9 gives 744, and (1001 - 744) / 2 gives 128.
        QTest::newRow("truncated") << 1001 << 600 << 21 << 128;   // 419 * 16 / 9 = 744
        QTest::newRow("narrow window") << 800 << 1000 << 30 << 0; // negative: 0
        QTest::newRow("exactly 16:9") << 1440 << 970 << 0 << 0;
        // The height left is 100 - 30 - 160 = -90, which makes the picture width -160. Subtracting
        // that widens the margin instead of bringing it to 0.
        QTest::newRow("lower than the margins") << 500 << 100 << 30 << 330; // (500 + 160) / 2
    }

    void sideMargin()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, text);
        QFETCH(int, margin);
        QCOMPARE(splashScreen::sideMargin(width, height, text), margin);
    }

    // A fresh clock shows for 50 s, so each tick adds 2 percent. Reaching 100 does not close yet:
    // the close comes with tick 51, in 500 ms, and the progress is not capped at 100.
    void clockTicks_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("progress");
        QTest::addColumn<int>("closeInMs");
        QTest::newRow("one second") << 1 << 2 << -1;
        QTest::newRow("half") << 25 << 50 << -1;
        QTest::newRow("full") << 50 << 100 << -1;
        QTest::newRow("past full") << 51 << 102 << 500;
    }

    void clockTicks()
    {
        QFETCH(int, ticks);
        QFETCH(int, progress);
        QFETCH(int, closeInMs);
        SplashClock clock;
        SplashClock::Step last;
        for (int i = 0; i < ticks; ++i)
            last = clock.tick();
        QCOMPARE(clock.elapsed(), ticks);
        QCOMPARE(clock.progress(), progress);
        QCOMPARE(last.closeInMs, closeInMs);
    }

    // The page's title commands, applied after some ticks of a fresh clock (50 s to show).
    void titleCommands_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("closeInMs"); // of the last title; -1: stays
        QTest::addColumn<int>("display");
        QTest::addColumn<QStringList>("opened");

        const QStringList none;
        // A number in the third part sets the display to the seconds elapsed, this title included,
        // plus that number: 0 + 1 + 1 = 2. The values 1 and 0 also ask for a close, after 1000 and
        // 100 ms.
        QTest::newRow("close in a second") << 0 << QStringList{"a|b|1"} << 1000 << 2 << none;
        QTest::newRow("close in 100 ms") << 0 << QStringList{"a|b|0"} << 100 << 1 << none;
        // Five ticks and the title itself make 6 elapsed, plus 20 is 26.
        QTest::newRow("20 more seconds") << 5 << QStringList{"x|y|20"} << -1 << 26 << none;
        QTest::newRow("parts beyond the third") << 0 << QStringList{"a|b|0|7"} << 100 << 1 << none;
        QTest::newRow("capped at 120") << 3 << QStringList{"a|b|500"} << -1 << 120 << none;
        // 3 + 1 - 40 would be -36; the lower limit of 1 keeps the progress from being divided by
        // zero or less.
        QTest::newRow("negative: one second") << 3 << QStringList{"a|b|-40"} << -1 << 1 << none;
        // The first title sets 1 + 5 = 6. The second would give 2 + 30 = 32, but a display already
        // this short is not extended.
        QTest::newRow("short display stays") << 0 << QStringList{"a|b|5", "a|b|30"} << -1 << 6 << none;
        QTest::newRow("two parts") << 0 << QStringList{"a|20"} << -1 << 50 << none;
        QTest::newRow("one part") << 0 << QStringList{"Werbung"} << -1 << 50 << none;
        QTest::newRow("empty title") << 0 << QStringList{""} << -1 << 50 << none;
        QTest::newRow("web address") << 0 << QStringList{"a|b|https://x.example/p"} << -1 << 50
                                     << QStringList{"https://x.example/p"};
        // The address decides, not the other parts: a repeat is not reported again, even when the
        // first two parts differ.
        QTest::newRow("same address twice") << 0 << QStringList{"a|b|https://x.example/p", "c|d|https://x.example/p"}
                                            << -1 << 50 << QStringList{"https://x.example/p"};
        QTest::newRow("two addresses") << 0 << QStringList{"a|b|http://x.example/1", "a|b|http://x.example/2"} << -1
                                       << 50 << QStringList{"http://x.example/1", "http://x.example/2"};
        // Of the addresses in these rows, only http and https ones come back for opening; file,
        // script and mail addresses are ignored and leave the display at 50.
        QTest::newRow("file address") << 0 << QStringList{"a|b|file:///etc/passwd"} << -1 << 50 << none;
        QTest::newRow("script address") << 0 << QStringList{"a|b|javascript:alert(1)"} << -1 << 50 << none;
        QTest::newRow("mail address") << 0 << QStringList{"a|b|mailto:x@y.example"} << -1 << 50 << none;
        QTest::newRow("six characters, no host") << 0 << QStringList{"a|b|http:/"} << -1 << 50 << none;
        // Text that is no number must not pass for 0, which would set the display to 1 and close
        // in 100 ms.
        QTest::newRow("five characters") << 0 << QStringList{"a|b|abcde"} << -1 << 50 << none;
    }

    void titleCommands()
    {
        QFETCH(int, ticks);
        QFETCH(QStringList, titles);
        QFETCH(int, closeInMs);
        QFETCH(int, display);
        QFETCH(QStringList, opened);
        SplashClock clock;
        for (int i = 0; i < ticks; ++i)
            clock.tick();
        SplashClock::Step last;
        QStringList urls;
        for (const QString& title : qAsConst(titles)) {
            last = clock.title(title);
            // An invalid address in the step means that the title asked for nothing to be opened.
            if (last.openUrl.isValid())
                urls.append(last.openUrl.toString());
        }
        // Every title counts as a second shown.
        QCOMPARE(clock.elapsed(), ticks + titles.size());
        QCOMPARE(last.closeInMs, closeInMs);
        QCOMPARE(clock.displaySeconds(), display);
        QCOMPARE(urls, opened);
        // However the page set it, the clock keeps counting (no division by zero) and ends.
        SplashClock::Step step;
        // The clock closes on the first tick past its display time, so one tick more than the
        // longest display is enough to see it end. The loop stops at that step, leaving it for the
        // check below.
        for (int i = 0; i < SplashClock::maxSeconds + 1 && step.closeInMs < 0; ++i)
            step = clock.tick();
        QCOMPARE(step.closeInMs, 500);
    }

    // Navigations in place may load web, about and data addresses. Those for a new window never
    // load here: http and https go to the browser, and most others are dropped. Command links are
    // handed off, but from a window request only if the user clicked and the page is the portal's.
    void navigation_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<bool>("clicked");
        QTest::addColumn<QString>("page"); // "portal": the splash page on the portal
        QTest::addColumn<SplashNavigation::Action>("action");
        QTest::addColumn<QString>("command");

        using A = SplashNavigation::Action;
        const QString portal = QStringLiteral("portal");
        const QString elsewhere = QStringLiteral("https://elsewhere.example/page");
        QTest::newRow("splash page loads") << "portal" << true << false << "" << A::Load << "";
        QTest::newRow("in place: web page") << "http://other.example/" << true << true << portal << A::Load << "";
        QTest::newRow("in place: frame") << "about:blank" << true << false << portal << A::Load << "";
        QTest::newRow("in place: data") << "data:text/html,x" << true << false << portal << A::Load << "";
        // The bar is encoded twice: %257C decodes to %7C and that to |. The command passed on is
        // fully decoded.
        QTest::newRow("in place: command link")
            << "dazivid:%257Cchannelid%257C42" << true << true << portal << A::HandOff << "dazivid:|channelid|42";
        QTest::newRow("in place: mail") << "mailto:x@y.example" << true << true << portal << A::Drop << "";
        QTest::newRow("in place: file") << "file:///etc/passwd" << true << true << portal << A::Drop << "";
        QTest::newRow("window: http") << "http://x.example/a" << false << true << portal << A::Browser << "";
        // Plain web links need neither a click nor the portal page to reach the browser.
        QTest::newRow("window: https, scripted")
            << "https://x.example/a" << false << false << elsewhere << A::Browser << "";
        QTest::newRow("window: ftp") << "ftp://x.example/a" << false << true << portal << A::Drop << "";
        QTest::newRow("window: file") << "file:///etc/passwd" << false << true << portal << A::Drop << "";
        QTest::newRow("window: script") << "javascript:alert(1)" << false << true << portal << A::Drop << "";
        QTest::newRow("window: command, clicked")
            << "dazivid:%257Cchannelid%257C42" << false << true << portal << A::HandOff << "dazivid:|channelid|42";
        QTest::newRow("window: command, lower case code")
            << "dazivid:%257cpodcast%257chttps://f.example/f" << false << true << portal << A::HandOff
            << "dazivid:|podcast|https://f.example/f";
        QTest::newRow("window: command, not clicked")
            << "dazivid:%257Cchannelid%257C42" << false << false << portal << A::Drop << "";
        QTest::newRow("window: command, page elsewhere")
            << "dazivid:%257Cchannelid%257C42" << false << true << elsewhere << A::Drop << "";
        // The command is also recognised inside the query of a web address. Such a link is handed
        // off whole, in decoded form, instead of going to the browser.
        QTest::newRow("window: command in a web address")
            << "https://x.example/go?l=dazivid%257Cchannelid%257C7" << false << true << portal << A::HandOff
            << "https://x.example/go?l=dazivid|channelid|7";
        // URL schemes know no case: the link arrives with the scheme in small letters.
        QTest::newRow("window: scheme in capitals")
            << "DAZIVID:%257Cchannelid%257C42" << false << true << portal << A::HandOff << "dazivid:|channelid|42";
    }

    void navigation()
    {
        QFETCH(QString, url);
        QFETCH(bool, inPlace);
        QFETCH(bool, clicked);
        QFETCH(QString, page);
        QFETCH(SplashNavigation::Action, action);
        QFETCH(QString, command);
        const QUrl splashPage = PortalUrl::page(QString::fromLatin1(splashScreen::pagePath));
        // The portal's address comes from PortalUrl at run time, so the rows carry the word
        // "portal" and it is replaced here. The empty page of the first row becomes an empty QUrl,
        // as before anything has loaded.
        const QUrl target = url == QLatin1String("portal") ? splashPage : QUrl(url);
        const QUrl pageUrl = page == QLatin1String("portal") ? splashPage : QUrl(page);
        const SplashNavigation::Decision decision = SplashNavigation::decide(target, inPlace, clicked, pageUrl);
        QCOMPARE(decision.action, action);
        QCOMPARE(decision.command, command);
    }

    // Scheme, host and port must all match for a page to count as the portal's; only the case of
    // the host is ignored.
    void portalHost_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("onPortal");
        QTest::newRow("same") << "" << true;
        QTest::newRow("other port") << "port" << false;
        QTest::newRow("other host") << "host" << false;
        QTest::newRow("other scheme") << "scheme" << false;
        QTest::newRow("host in capitals") << "upper" << true;
    }

    void portalHost()
    {
        QFETCH(QString, change);
        QFETCH(bool, onPortal);
        QUrl page = PortalUrl::page(QStringLiteral("/desktop/splash_screen/"));
        // Each change starts from a true portal page and alters one part. Without an explicit
        // port, port(443) gives 443 and the page gets 444; the scheme is swapped for whichever of
        // the two it is not. Capitals in the host are parsed anew, and QUrl turns them back into
        // small letters.
        if (change == QLatin1String("port"))
            page.setPort(page.port(443) + 1);
        else if (change == QLatin1String("host"))
            page.setHost(QStringLiteral("portal.example"));
        else if (change == QLatin1String("scheme"))
            page.setScheme(page.scheme() == QLatin1String("https") ? QStringLiteral("http") : QStringLiteral("https"));
        else if (change == QLatin1String("upper"))
            page = QUrl(page.toString().replace(page.host(), page.host().toUpper()));
        QCOMPARE(SplashNavigation::onPortal(page), onPortal);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included below,
// after the class.
HALVANA_TEST_MAIN_GUI(tst_splashScreen)
#include "tst_splashScreen.moc"
