// Scrolling a grid of 10,000 station tiles (logos already in memory) offscreen:
//  - by wheel notches (120 px each) and by a scroll-bar drag across the whole list;
//  - ms per frame (scroll step plus a synchronous repaint), median and 95th percentile, with a
//    cold tile cache (tiles not seen yet) and a warm one (the same frames again at once);
//  - peak bytes of the tile cache (beside its bound) and the process's resident memory;
//  - the cost of one cold tile (rendered for the first time), painted directly;
// beside a plain QListView with the default delegate on the same model and grid in the same run.
// Runs in a throw-away HOME with its own store. Prints figures; asserts nothing.
// Usage: bench_tilescroll [rows, default 10000] [wheel notches, default 400] [drag frames, default 300]
#include "base/ProgramFonts.h"
#include "data/kalvoroDataModel.h"
#include "data/settingsBase.h"
#include "views/AbstractListView.h"
#include "views/ChannelDelegate.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
constexpr int kCell = 180;
constexpr int kLogos = 64;
constexpr int kChunk = 40; // frames of one cold and warm pair, well inside a tile's life

// Station rows; logos come from a small set of distinct images already in memory.
class StationRows : public kalvoroDataModel
{
public:
    explicit StationRows(int rows)
        : m_rows(rows)
    {
        for (int i = 0; i < kLogos; ++i) {
            QImage logo(300, 300, QImage::Format_ARGB32);
            logo.fill(QColor::fromHsv(i * 360 / kLogos, 160, 220));
            QPainter p(&logo);
            p.setPen(Qt::black);
            p.drawEllipse(40, 40, 220, 220);
            p.end();
            // As the image cache hands them out.
            logos.push_back(logo.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows; }
    bool canFetchMore(const QModelIndex&) const override { return false; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return QVariant();
        const int r = index.row();
        switch (role) {
        case Qt::DisplayRole:
            return QStringLiteral("Sender Nummer %1").arg(r + 1);
        case Qt::DecorationRole:
            return logos[r % kLogos];
        case IdRole:
            return r + 1;
        case GenreRole:
            return QStringLiteral("Pop, Rock, Charts");
        case ImageRole:
            return QStringLiteral("logo-%1").arg(r % kLogos);
        default:
            return QVariant();
        }
    }
    std::vector<QImage> logos;

private:
    int m_rows;
};

class CachedLogoDelegate : public ChannelDelegate
{
public:
    CachedLogoDelegate(const StationRows* rows, QObject* parent)
        : ChannelDelegate(parent)
        , m_rows(rows)
    { }
    qint64 peakBytes = 0;
    void notePeak() { peakBytes = std::max(peakBytes, cachedBytes()); }

protected:
    QImage rowImage(const QString&, const QModelIndex& index) const override
    {
        return m_rows->logos[index.row() % kLogos];
    }

private:
    const StationRows* m_rows;
};

long statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

struct Figures
{
    double median = 0;
    double p95 = 0;
};

Figures summarize(std::vector<double> ms)
{
    Figures f;
    if (ms.empty())
        return f;
    std::sort(ms.begin(), ms.end());
    f.median = ms[ms.size() / 2];
    f.p95 = ms[std::min(ms.size() - 1, size_t(ms.size() * 0.95))];
    return f;
}

// One frame per step: the step moves the list, then the viewport repaints at once.
std::vector<double> run(QListView& view, int frames, const std::function<void(int)>& step,
                        const std::function<void()>& afterFrame)
{
    std::vector<double> ms;
    ms.reserve(frames);
    QElapsedTimer clock;
    for (int i = 0; i < frames; ++i) {
        clock.start();
        step(i);
        view.viewport()->repaint();
        ms.push_back(clock.nsecsElapsed() / 1e6);
        if (afterFrame)
            afterFrame();
        // Between frames the event loop runs, as in the program (tile expiry among it).
        QCoreApplication::processEvents();
    }
    return ms;
}

void wheelNotch(QListView& view)
{
    const QPointF at(view.viewport()->rect().center());
    QWheelEvent wheel(at, view.viewport()->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
}

void setUp(QListView& view, QAbstractItemModel* model)
{
    view.setViewMode(QListView::IconMode);
    view.setMovement(QListView::Static);
    view.setResizeMode(QListView::Adjust);
    view.setUniformItemSizes(true);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setGridSize(QSize(kCell, kCell));
    view.setIconSize(QSize(kCell - 10, kCell - 40));
    view.setModel(model);
    view.resize(4 * kCell + 20, 4 * kCell);
    view.show();
    QApplication::processEvents();
}

// Paints rows [0, n) once each into one cell; the median of rounds, per tile.
double perTileMs(QAbstractItemDelegate* delegate, const QListView& view, int n,
                 const std::function<void()>& beforeRound)
{
    QPixmap canvas(kCell, kCell);
    QStyleOptionViewItem option;
    option.initFrom(view.viewport());
    option.rect = QRect(0, 0, kCell, kCell);
    option.decorationSize = view.iconSize();
    option.decorationPosition = QStyleOptionViewItem::Top;
    option.displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
    option.features |= QStyleOptionViewItem::WrapText;
    std::vector<double> rounds;
    for (int r = 0; r < 5; ++r) {
        beforeRound();
        QPainter p(&canvas);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < n; ++i)
            delegate->paint(&p, option, view.model()->index(i, 0));
        rounds.push_back(clock.nsecsElapsed() / 1e6 / n);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

void print(const char* view, const char* mode, const char* cache, const Figures& f)
{
    std::printf("%-22s %-10s %-5s  median %7.3f ms  p95 %7.3f ms\n", view, mode, cache, f.median, f.p95);
}
}

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/halvana-bench-XXXXXX"));
    for (const char* sub : {".local/share", ".config", ".cache"})
        QDir(home.path()).mkpath(QLatin1String(sub));
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("HALVANA_KEYRING", "memory");

    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int notches = argc > 2 ? std::max(1, atoi(argv[2])) : 400;
    const int dragFrames = argc > 3 ? std::max(2, atoi(argv[3])) : 300;

    settingsBase::setTheme(QStringLiteral("Dark"));
    ProgramFonts::load();

    StationRows model(rows);
    std::printf("%d station tiles of %dx%d, %d wheel notches, a drag in %d frames\n", rows, kCell, kCell, notches,
                dragFrames);
    std::printf("RSS at start %ld kB\n", statusKb("VmRSS:"));

    struct Pass
    {
        const char* mode;
        int frames;
        std::function<void(QListView&, int)> step;
        std::function<void(QListView&)> reset;
    };
    auto dragTo = [dragFrames](QListView& v, int i) {
        QScrollBar* bar = v.verticalScrollBar();
        bar->setValue(int(qint64(bar->maximum()) * (i + 1) / dragFrames));
    };
    auto toTop = [](QListView& v) {
        v.verticalScrollBar()->setValue(0);
        v.viewport()->repaint();
    };

    // The peer: a plain list view with the default delegate, scrolled by the same distances.
    {
        QListView peer;
        setUp(peer, &model);
        const std::vector<Pass> passes{
            {"wheel", notches,
             [](QListView& v, int) { v.verticalScrollBar()->setValue(v.verticalScrollBar()->value() + 120); }, toTop},
            {"drag", dragFrames, dragTo, toTop}};
        for (const Pass& pass : passes) {
            for (const char* cache : {"cold", "warm"}) {
                pass.reset(peer);
                print("QListView (default)", pass.mode, cache,
                      summarize(run(
                          peer, pass.frames, [&](int i) { pass.step(peer, i); }, nullptr)));
            }
        }
        std::printf("RSS after the plain view %ld kB\n", statusKb("VmRSS:"));
        const int n = std::min(rows, 400);
        std::printf("%-22s one tile, first paint      %7.3f ms\n", "QListView (default)",
                    perTileMs(peer.itemDelegate(), peer, n, [] {}));
    }

    {
        AbstractListView view;
        auto* delegate = new CachedLogoDelegate(&model, &view);
        view.setItemDelegate(delegate);
        setUp(view, &model);
        // Tiles keep their real lifetime (5 s): each chunk of frames runs first on tiles never
        // seen (cold), then again right away from the same start (warm).
        const std::vector<Pass> passes{{"wheel", notches, [](QListView& v, int) { wheelNotch(v); }, toTop},
                                       {"drag", dragFrames, dragTo, toTop}};
        for (const Pass& pass : passes) {
            delegate->removeFromHash(QString());
            pass.reset(view);
            std::vector<double> cold, warm;
            for (int first = 0; first < pass.frames; first += kChunk) {
                const int frames = std::min(kChunk, pass.frames - first);
                const int start = view.verticalScrollBar()->value();
                auto step = [&](int i) { pass.step(view, first + i); };
                auto note = [delegate] { delegate->notePeak(); };
                const std::vector<double> c = run(view, frames, step, note);
                view.verticalScrollBar()->setValue(start);
                const std::vector<double> w = run(view, frames, step, note);
                cold.insert(cold.end(), c.begin(), c.end());
                warm.insert(warm.end(), w.begin(), w.end());
            }
            print("AbstractListView tiles", pass.mode, "cold", summarize(cold));
            print("AbstractListView tiles", pass.mode, "warm", summarize(warm));
        }
        std::printf("peak tile cache %.1f MB (%lld bytes), bound %.1f MB\n", delegate->peakBytes / 1048576.0,
                    static_cast<long long>(delegate->peakBytes), delegate->tileCacheLimit() / 1048576.0);
        const int n = std::min(rows, 400);
        std::printf("%-22s one tile, first paint      %7.3f ms (cold cache)\n", "AbstractListView tiles",
                    perTileMs(delegate, view, n, [delegate] { delegate->removeFromHash(QString()); }));
        std::printf("RSS after the tile view %ld kB\n", statusKb("VmRSS:"));
    }
    std::printf("peak RSS %ld kB\n", statusKb("VmHWM:"));
    return 0;
}
