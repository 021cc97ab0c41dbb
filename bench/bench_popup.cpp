// Opening a popup over a full-size window: the snapshot of the window behind it, the blur, the
// prepared animation picture and the first frame on screen, with the memory the popup holds.
// Beside it, in the same run, the same content opened as a plain tinted widget without the blur.
// Prints figures; asserts nothing. Runs on the offscreen platform unless QT_QPA_PLATFORM is set.
#include "base/Globals.h"
#include "data/settingsBase.h"
#include "kit/popupWnd.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {
// A window full of widgets, like the main window with its tiles.
class BusyWindow : public QWidget
{
public:
    BusyWindow()
    {
        resize(1600, 1000);
        auto* grid = new QGridLayout(this);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 10; ++c) {
                auto* tile = new QLabel(QStringLiteral("Sender %1").arg(r * 10 + c), this);
                tile->setAlignment(Qt::AlignCenter);
                // Six digits with leading zeros keep this a full #rrggbb colour: r = 7, c = 9
                // gives 259 + 819 = 1078, written #000436, whereas an unpadded #436 would be read
                // as three-digit shorthand.
                tile->setStyleSheet(QStringLiteral("background-color: #%1; color: white;")
                                        .arg((r * 37 + c * 91) % 0xffffff, 6, 16, QLatin1Char('0')));
                grid->addWidget(tile, r, c);
            }
    }
};

// Adds a flag to a widget class and keeps its constructors. The flag is set once the base class
// has painted and is not reset, so it marks the first finished paintEvent, which waitPainted polls
// for.
template <typename Base>
class Painted : public Base
{
public:
    using Base::Base;
    bool painted = false;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        Base::paintEvent(e);
        painted = true;
    }
};

using PaintedPopup = Painted<popupWnd>;

class PlainPanel : public QWidget
{
public:
    using QWidget::QWidget;
    bool painted = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), background);
        painted = true;
    }
};

// Both kinds get the same labels, so their figures differ by the container alone. The widget
// passed in must not have a layout yet, as QVBoxLayout installs itself on it.
void fillContent(QWidget* content)
{
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(new QLabel(QStringLiteral("Neue Version"), content));
    layout->addWidget(new QLabel(QStringLiteral("Neue Version verfuegbar. Soll die neue Version jetzt "
                                                "installiert werden?"),
                                 content));
    layout->addStretch();
}

// Works for a W with a public painted flag. The widget must be visible: the loop has no time limit
// and would spin for ever if no paint event came.
template <typename W>
void waitPainted(W* w)
{
    while (!w->painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

long rssKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> parts = f.readAll().split(' ');
    // The second field of statm counts resident pages: with pages of 4096 bytes, 25000 pages times
    // 4 give 100000 KiB.
    return parts.size() > 1 ? parts.at(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

double median(std::vector<double> v)
{
    // Sorts the by-value copy, so the caller's order stays. 15 runs give index 7, the middle one;
    // an even count would give the upper of the two middle values.
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

struct Figures
{
    double openMs;
    // Counted from the same start as openMs, so it includes that time.
    double firstFrameMs;
    long rssKb;
};

Figures popupOnce(QWidget* window, const QRect& rect)
{
    const long before = rssKb();
    QElapsedTimer clock;
    clock.start();
    auto* popup = new PaintedPopup(window, nullptr, true, true);
    // The labels go in before growTo, so the timed opening already has them to lay out and draw.
    fillContent(popup->contentWidget());
    popup->growTo(rect.x(), rect.y(), rect.size()); // snapshot, blur, animation picture
    const double open = clock.nsecsElapsed() / 1e6;
    waitPainted(popup);
    const double first = clock.nsecsElapsed() / 1e6;
    // Read while the popup is still alive; after the delete its memory may be given back or reused
    // by the next run.
    const long grown = rssKb() - before;
    delete popup;
    QCoreApplication::processEvents();
    return {open, first, grown};
}

Figures plainOnce(QWidget* window, const QRect& rect)
{
    const long before = rssKb();
    QElapsedTimer clock;
    clock.start();
    auto* panel = new PlainPanel(window);
    fillContent(panel);
    // Geometry before show, so the first paint is already at the final size.
    panel->setGeometry(rect);
    panel->show();
    const double open = clock.nsecsElapsed() / 1e6;
    waitPainted(panel);
    const double first = clock.nsecsElapsed() / 1e6;
    const long grown = rssKb() - before;
    delete panel;
    QCoreApplication::processEvents();
    return {open, first, grown};
}
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing of the user's: the sizes read the zoom from a throw-away store.
    QTemporaryDir home;
    // Set before QApplication and the store can look up these folders. home is declared before
    // app, so it is removed after app is gone.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("HALVANA_KEYRING", "memory");
    QApplication app(argc, argv);
    BusyWindow window;
    window.show();
    QCoreApplication::processEvents();

    const int runs = 15;
    // Each rectangle is centred in the 1600x1000 window: (1600 - 350) / 2 = 625 and (1000 - 150) /
    // 2 = 425.
    const QList<QPair<const char*, QRect>> sizes = {
        {"request popup 350x150", QRect(625, 425, 350, 150)},
        {"detail pane 700x550", QRect(450, 225, 700, 550)},
        {"whole window 1600x1000", QRect(0, 0, 1600, 1000)},
    };
    std::printf("%-24s %-18s %10s %14s %12s %14s\n", "size", "kind", "open ms", "first frame ms", "RSS KiB",
                "pixmaps KiB");
    for (const auto& size : sizes) {
        std::vector<double> po, pf, qo, qf;
        std::vector<double> pm, qm;
        for (int i = 0; i < runs; ++i) {
            const Figures p = popupOnce(&window, size.second);
            const Figures q = plainOnce(&window, size.second);
            po.push_back(p.openMs);
            pf.push_back(p.firstFrameMs);
            pm.push_back(p.rssKb);
            qo.push_back(q.openMs);
            qf.push_back(q.firstFrameMs);
            qm.push_back(q.rssKb);
        }
        // Background and animation picture, 32 bits a pixel each.
        const long pixmaps = 2L * size.second.width() * size.second.height() * 4 / 1024;
        std::printf("%-24s %-18s %10.2f %14.2f %12.0f %14ld\n", size.first, "blurred popup", median(po), median(pf),
                    median(pm), pixmaps);
        std::printf("%-24s %-18s %10.2f %14.2f %12.0f %14d\n", size.first, "plain, no blur", median(qo), median(qf),
                    median(qm), 0);
    }
    std::printf("(medians of %d runs; RSS is the growth while the popup is open)\n", runs);
    return 0;
}
