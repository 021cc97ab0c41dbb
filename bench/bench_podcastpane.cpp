// Opening the pane of a subscribed podcast with 1,000 episodes (its first 50 rows built and laid
// out) and adding each next 10 rows, with the memory the pane holds and the bytes each added row
// holds; beside it, in the same run, the same rows as plain QLabels in a QScrollArea: per row the
// texts a pane row shows (title, description, "mehr" and its two buttons' captions). Prints
// figures; asserts nothing. Runs on the offscreen platform unless QT_QPA_PLATFORM is set.
// With --shots DIR it instead saves pictures of the pane's rows (as shown, a function label
// hovered, one focused, an episode downloaded) to compare the looks of two builds.
#include "BenchSupport.h"

#include "base/ProgramFonts.h"
#include "data/Database.h"
#include "data/kalvoroDataModel.h"
#include "data/settingsBase.h"
#include "kit/Label.h"
#include "views/podcastDetails.h"
#include "views/podcastFolgeItem.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QPixmapCache>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kEpisodes = 1000;
constexpr int kPodcastId = 4242;
constexpr int kRuns = 7;
constexpr int kSteps = 20; // rows added ten at a time after the first 50

void fillStore()
{
    QSqlQuery q;
    q.exec(QStringLiteral("insert into podcasts (id, title, description) values (%1, 'Langer Podcast', "
                          "'Ein Podcast mit sehr vielen Folgen')")
               .arg(kPodcastId));
    QSqlDatabase::database().transaction();
    q.prepare(QStringLiteral("insert into podcasts_folgen (podcast_id, titel, description, enclosure_url, datei_pfad, "
                             "datum, listen_count) values (?, ?, ?, ?, '', ?, 0)"));
    const QDate newest(2030, 1, 1);
    for (int i = 0; i < kEpisodes; ++i) {
        q.addBindValue(kPodcastId);
        q.addBindValue(QStringLiteral("Folge %1: ein Titel, wie ihn Podcasts haben").arg(i));
        q.addBindValue(
            QStringLiteral("Worum es in dieser Folge geht, in zwei oder drei Saetzen erzaehlt. ").repeated(3));
        q.addBindValue(QStringLiteral("http://example.org/%1.mp3").arg(i));
        q.addBindValue(newest.addDays(-i).toString(QStringLiteral("yyyy-MM-dd")));
        q.exec();
    }
    QSqlDatabase::database().commit();
}

// Bytes the heap has handed out and not taken back: unlike RSS, it does not hide what a run
// allocates in memory an earlier run freed.
long heapKb()
{
    return long(mallinfo2().uordblks / 1024);
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// The heap once the pictures painting left in the pixmap cache (the pane's shadow and its
// blurred background, kept or dropped by the last paint) are gone: what the rows themselves hold.
long settledHeapKb()
{
    settle();
    QPixmapCache::clear();
    return heapKb();
}

struct Figures
{
    double openMs = 0;
    double moreMs = 0; // per step of ten rows
    long openKb = 0;
    long allKb = 0;      // with every step's rows
    double rowBytes = 0; // held per row the steps added
};

Figures paneOnce(QWidget* window, QStandardItemModel* list)
{
    Figures f;
    const long before = heapKb();
    QElapsedTimer clock;
    clock.start();
    auto* pane = new podcastDetails(window, list->index(0, 0));
    // Opening lays the pane out at its full size and renders it once (with the blurred window
    // behind it) before the grow animation starts.
    while (!pane->isAnimating())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    f.openMs = clock.nsecsElapsed() / 1e6;
    f.openKb = heapKb() - before;
    while (pane->isAnimating())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const long firstRowsKb = settledHeapKb();
    const int firstRows = pane->rows().size();

    clock.restart();
    for (int s = 0; s < kSteps; ++s) {
        pane->onScrollposChanged(pane->scrollArea()->verticalScrollBar()->maximum());
        settle();
    }
    f.moreMs = clock.nsecsElapsed() / 1e6 / kSteps;
    f.allKb = heapKb() - before;
    f.rowBytes = (settledHeapKb() - firstRowsKb) * 1024.0 / qMax(1, pane->rows().size() - firstRows);
    delete pane;
    settle();
    return f;
}

// Pictures of the first rows: as shown, with the first row's buttons hovered and focused, and a
// downloaded row (the delete button shown).
void saveShots(QWidget* window, QStandardItemModel* list, const QString& dir)
{
    auto* pane = new podcastDetails(window, list->index(0, 0));
    while (!pane->isAnimating())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    while (pane->isAnimating())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    settle();
    QDir().mkpath(dir);
    auto shoot = [&](const QString& name) {
        settle();
        QWidget* column = pane->scrollArea()->widget();
        QPixmap shot(column->width(), 4 * pane->rows().at(0)->height() + 60);
        shot.fill(Qt::darkCyan);
        column->render(&shot, QPoint(), QRegion(pane->rows().at(0)->geometry().united(pane->rows().at(3)->geometry())),
                       QWidget::DrawChildren);
        shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    };
    shoot(QStringLiteral("rows"));
    pane->grab().save(dir + QStringLiteral("/pane.png"));
    podcastFolgeItem* first = pane->rows().at(0);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(first->listenButton, &enter);
    shoot(QStringLiteral("hovered"));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(first->listenButton, &leave);
    first->downloadButton->setFocus();
    shoot(QStringLiteral("focused"));
    first->downloadButton->hide();
    first->deleteButton()->show();
    shoot(QStringLiteral("downloaded"));
    first->downloadButton->updateText(QStringLiteral("42 %"));
    first->downloadButton->show();
    first->deleteButton()->hide();
    shoot(QStringLiteral("progress"));
    first->downloadButton->updateText(QStringLiteral("lade..."));
    first->downloadButton->setEnabled(false);
    shoot(QStringLiteral("loading"));
    first->onToggle();
    shoot(QStringLiteral("expanded"));
    delete pane;
    settle();
}

// A pane row's texts as plain labels in a plain row widget, laid out as the pane's row lays them
// out: title over description, then "mehr", then the two button captions one over the other.
void addPlainRows(QVBoxLayout* layout, QWidget* parent, int from, int count)
{
    for (int i = from; i < from + count; ++i) {
        auto* row = new QWidget(parent);
        auto* line = new QHBoxLayout(row);
        auto* texts = new QVBoxLayout;
        texts->addWidget(
            new QLabel(QStringLiteral("01.01.2030 | Folge %1: ein Titel, wie ihn Podcasts haben").arg(i), row));
        texts->addWidget(new QLabel(
            QStringLiteral("Worum es in dieser Folge geht, in zwei oder drei Saetzen erzaehlt. ").repeated(3), row));
        line->addLayout(texts, 1);
        line->addWidget(new QLabel(QStringLiteral("mehr"), row));
        auto* buttons = new QVBoxLayout;
        buttons->addWidget(new QLabel(QStringLiteral("ANHOEREN"), row));
        buttons->addWidget(new QLabel(QStringLiteral("HERUNTERLADEN"), row));
        line->addLayout(buttons);
        layout->insertWidget(layout->count() - 1, row);
    }
}

Figures plainOnce(QWidget* window)
{
    Figures f;
    const long before = heapKb();
    QElapsedTimer clock;
    clock.start();
    auto* area = new QScrollArea(window);
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->addStretch();
    addPlainRows(layout, content, 0, 50);
    area->setWidgetResizable(true);
    area->setWidget(content);
    area->setGeometry(450, 225, 700, 550);
    area->show();
    layout->activate();
    settle();
    const QPixmap look = area->grab(); // the pane renders itself once as well
    Q_UNUSED(look)
    f.openMs = clock.nsecsElapsed() / 1e6;
    f.openKb = heapKb() - before;
    const long firstRowsKb = settledHeapKb();

    clock.restart();
    for (int s = 0; s < kSteps; ++s) {
        addPlainRows(layout, content, 50 + s * 10, 10);
        layout->activate();
        settle();
    }
    f.moreMs = clock.nsecsElapsed() / 1e6 / kSteps;
    f.allKb = heapKb() - before;
    f.rowBytes = (settledHeapKb() - firstRowsKb) * 1024.0 / (kSteps * 10);
    delete area;
    settle();
    return f;
}
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    bench::useThrowAwayHome(home);
    qputenv("HALVANA_KEYRING", "memory");
    // Linux's standard logical DPI: every size as written at zoom 100.
    qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    ProgramFonts::load();
    Database::instance();
    fillStore();

    QStandardItemModel list;
    auto* row = new QStandardItem();
    row->setData(QString::number(kPodcastId), kalvoroDataModel::IdRole);
    row->setData(int(kalvoroDataModel::SubscribedPodcastItem), kalvoroDataModel::ItemTypeRole);
    list.appendRow(row);

    QWidget window;
    window.resize(1600, 1000);
    window.show();
    settle();

    if (app.arguments().value(1) == QLatin1String("--shots")) {
        saveShots(&window, &list, app.arguments().value(2));
        return 0;
    }

    std::vector<double> po, pm, qo, qm;
    std::vector<double> pk, pa, qk, qa, pr, qr;
    for (int i = 0; i < kRuns; ++i) {
        // A fresh read each time, as a newly opened pane does after the cache expired.
        Database::instance()->clearLocalPodcastHash();
        const Figures p = paneOnce(&window, &list);
        const Figures q = plainOnce(&window);
        po.push_back(p.openMs);
        pm.push_back(p.moreMs);
        pk.push_back(p.openKb);
        pa.push_back(p.allKb);
        qo.push_back(q.openMs);
        qm.push_back(q.moreMs);
        qk.push_back(q.openKb);
        qa.push_back(q.allKb);
        pr.push_back(p.rowBytes);
        qr.push_back(q.rowBytes);
    }
    std::printf("%d episodes, 50 rows at first, then %d steps of 10\n", kEpisodes, kSteps);
    std::printf("%-28s %10s %14s %14s %17s %14s\n", "kind", "open ms", "next 10 ms", "open heap KiB",
                "250 rows heap KiB", "bytes per row");
    std::printf("%-28s %10.2f %14.2f %14.0f %17.0f %14.0f\n", "podcast pane", median(po), median(pm), median(pk),
                median(pa), median(pr));
    std::printf("%-28s %10.2f %14.2f %14.0f %17.0f %14.0f\n", "plain QLabels in QScrollArea", median(qo), median(qm),
                median(qk), median(qa), median(qr));
    std::printf("pane / plain: %.1f times the bytes per row, %.1f times the time per 10 rows\n",
                median(pr) / qMax(1.0, median(qr)), median(pm) / qMax(0.001, median(qm)));
    std::printf("(medians of %d runs; the pane's opening includes its blurred background; heap is what is "
                "held while the rows are shown; bytes per row: the heap the 200 added rows hold, without the "
                "pictures painting left in the pixmap cache)\n",
                kRuns);
    return 0;
}
