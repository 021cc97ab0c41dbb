#pragma once
#include "kit/popupWnd.h"
#include "shell/SplashClock.h"

#include <QDateTime>
#include <QPointer>

class Label;
class QTimer;
class QVBoxLayout;
class SplashWeb;

// When the splash was last shown (invalid until read from the settings).
extern QDateTime gLastSplashTime;

// The portal's advert page over the whole main window before playback starts, at most once in
// twelve minutes. The play path waits for the splash's destroyed() signal, so every path ends in
// its deletion: at once when it does not show (first use, too soon, no web view here, the web module
// missing), else when its time runs out, the page's title asks, a key closes it or the page's process
// dies. The web view comes from a module loaded only when a splash shows (splashweb/).
class splashScreen : public popupWnd
{
    Q_OBJECT
public:
    explicit splashScreen(QWidget* parent);
    ~splashScreen() override;

    static constexpr int minGapSecs = 720;
    static constexpr int verticalMargin = 80;
    static const char* const pagePath; // "/desktop/splash_screen/"

    // Left and right margin that leaves the page a centred 16:9 area of height H - 160 - T in a
    // splash of width W (T: the advert line's height); never negative.
    static int sideMargin(int width, int parentHeight, int textHeight);
    // Whether a web view can run in this process: on xcb or Wayland, and not as root while
    // Chromium's sandbox is on (whether the web module loads is asked only when a splash is due).
    static bool webEngineRunsHere();
    static bool webEngineRunsOn(const QString& platform, bool root, bool sandboxDisabled);

    bool isShowing() const { return m_showing; }
    const SplashClock& clock() const { return m_clock; }
    Label* linkLabel() const { return m_link; }
    // The web view (a QWebEngineView of the web module) while shown.
    QWidget* view() const { return m_view; }
    QTimer* tickTimer() const { return m_tick; }
    // The y of the progress line.
    int progressLineY() const;

public slots:
    void onTitleChanged(QString string);
    void tickCount();
    void onLinkClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool shouldShow();
    void showSplash();
    void closeIn(int ms);
    void follow(const SplashClock::Step& step);
    // Where a navigation of the page goes (SplashNavigation); true: it loads in the view.
    bool navigate(const QUrl& url, bool inPlace, bool clicked, const QUrl& pageUrl);

    Label* m_link = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QTimer* m_tick = nullptr;
    SplashClock m_clock;
    bool m_showing = false;
    bool m_mainWindowShown = false;
    QPointer<QWidget> m_contentHost;
    QPointer<QWidget> m_mainWindow;
    SplashWeb* m_web = nullptr;
    QPointer<QWidget> m_view;
    // Parent of the view's page and of the pages it opens as new windows.
    QPointer<QObject> m_pages;
};
