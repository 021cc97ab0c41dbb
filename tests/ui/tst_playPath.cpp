#include "PlayerBarTestUtil.h"
#include "PopupTestHost.h"

#include "audio/CAudioPlay.h"
#include "audio/audioPlayer.h"
#include "data/Database.h"
#include "data/ImageManager.h"
#include "data/kalvoroDataModel.h"
#include "data/podcastSeriesDataModel.h"
#include "data/settingsBase.h"
#include "kit/ScrollText.h"
#include "kit/contextMenu.h"
#include "kit/customButton.h"
#include "kit/kvSlider.h"
#include "models/localRecordingsMyDataModel.h"
#include "models/localRecordingsSequenceDataModel.h"
#include "shell/PlayPathCalls.h"
#include "shell/miniPlayer.h"
#include "shell/playerWidget.h"
#include "shell/splashScreen.h"
#include "support/TestEnv.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <thread>

namespace {
using Model = kalvoroDataModel;

// Ids of the store's rows by the names the tables use, and back.
QHash<QString, QString> g_names;

QString nameOf(const QString& id)
{
    return g_names.value(id, id);
}

// What the play path asks of the audio player, the downloads, the store and the portal, as text.
class RecordedCalls : public PlayPathCalls
{
public:
    QStringList calls;

    void stop() override { calls << QStringLiteral("stop"); }
    void playChannel(const QVariant& id) override { calls << QStringLiteral("station ") + id.toString(); }
    void playLocalRecording(const QVariant& id, int file) override
    {
        calls << QStringLiteral("%1/%2").arg(nameOf(id.toString())).arg(file);
    }
    void playCloudRecording(const QVariant& id) override { calls << QStringLiteral("cloud ") + id.toString(); }
    void playPodcast(const QModelIndex& episode) override
    {
        calls << QStringLiteral("episode ") + episode.data(Model::EpisodeTitleRole).toString();
    }
    void playExternUrl(const QModelIndex& row) override
    {
        calls << QStringLiteral("extern ") + row.data(Model::NameRole).toString();
    }
    void seek(int seconds) override { calls << QStringLiteral("seek %1").arg(seconds); }
    void startDownload(const QModelIndex& podcast, const QModelIndex& episode) override
    {
        calls << QStringLiteral("download %1 %2")
                     .arg(podcast.data(Model::IdRole).toString(), episode.data(Model::EpisodeTitleRole).toString());
    }
    void requestDetails(Details kind, const QString& id) override
    {
        static const char* const names[] = {"station", "cloud", "podcast", "localPodcast"};
        calls << QStringLiteral("details %1 %2").arg(QLatin1String(names[int(kind)]), id);
    }
    void post(const QJsonObject& request) override
    {
        calls
            << QStringLiteral("post %1 %2").arg(request.value("actionName").toString(), request.value("id").toString());
    }

    // The starts only, without stops, lookups and posts.
    QStringList starts() const
    {
        QStringList out;
        for (const QString& c : calls)
            if (c != QLatin1String("stop") && !c.startsWith(QLatin1String("details"))
                && !c.startsWith(QLatin1String("post")))
                out << c;
        return out;
    }
};

// The folder the recordings' files lie in.
QString g_folder;

// A recording of the table: "name:status:files", optionally ":parts" for the parts of one recording.
// The files are a number (all on disk) or one sign a file: "+" on disk, "-" gone.
struct Recording
{
    QString name;
    int status = 2;
    QString files = QStringLiteral("+");
    int parts = 0;
};

Recording parse(const QString& text)
{
    const QStringList f = text.split(QLatin1Char(':'));
    Recording r;
    r.name = f.value(0);
    r.status = f.value(1, QStringLiteral("2")).toInt();
    const QString files = f.value(2, QStringLiteral("1"));
    bool count = false;
    const int n = files.toInt(&count);
    r.files = count ? QString(n, QLatin1Char('+')) : files;
    r.parts = f.value(3, QStringLiteral("0")).toInt();
    return r;
}

// Stores the recordings, the first oldest, one hour apart; returns their ids in that order.
QStringList storeGroup(const QStringList& recordings)
{
    QStringList ids;
    const QDateTime first(QDate(2024, 3, 1), QTime(8, 0));
    int n = 0;
    for (const QString& text : recordings) {
        const Recording r = parse(text);
        const QDateTime start = first.addSecs(3600 * n);
        const QString id = FrontEnd::addRecording("-1", "Sender", r.name, start, start.addSecs(600), r.status,
                                                  r.parts ? n + 1 : 0, r.parts);
        for (int f = 0; f < r.files.size(); ++f) {
            const QString path = QStringLiteral("%1/%2_%3.mp3").arg(g_folder, r.name).arg(f);
            if (r.files.at(f) == QLatin1Char('+')) {
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(4096, '\0')) != 4096)
                    qFatal("cannot write %s", qPrintable(path));
            }
            FrontEnd::addFileRow(id, path, f);
        }
        g_names.insert(id, r.name);
        ids << id;
        ++n;
    }
    return ids;
}

QJsonObject episode(const QString& title)
{
    return QJsonObject{{"title", title}, {"url", QStringLiteral("http://127.0.0.1:1/%1.mp3").arg(title)}};
}

// Marks an episode as downloaded (to a path that need not exist).
void storeEpisodeFile(const QString& title, const QString& path = QString())
{
    QSqlQuery q;
    q.prepare(QStringLiteral("insert into podcasts_folgen (podcast_id,titel,enclosure_url,datei_pfad) values "
                             "(77,:t,:u,:p)"));
    q.bindValue(":t", title);
    q.bindValue(":u", episode(title).value("url").toString());
    q.bindValue(":p", path.isEmpty() ? QStringLiteral("/nowhere/%1.mp3").arg(title) : path);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}
}

// The player bar's play path: what a play request starts by item type, how recording groups and
// podcasts are walked by skipping and at the end of a file, replays, and requests that outlive
// their rows. The audio player's calls are recorded, not played.
class tst_playPath : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<PopupTestHost> host;
    QPointer<playerWidget> bar;
    RecordedCalls* calls = nullptr;
    QStandardItemModel list;

    // The tester over the list the bar walks (it asks for more rows on its own, so at the end).
    void testBarSequence()
    {
        if (const QAbstractItemModel* m = bar->sequenceIndex().model())
            QAbstractItemModelTester tester(const_cast<QAbstractItemModel*>(m),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    template <typename T>
    T* child(const char* name)
    {
        return bar->findChild<T*>(QLatin1String(name));
    }

    // A play request, and the wait until the splash has gone and the start has run.
    bool play(const QModelIndex& index, const QModelIndex& seq = QModelIndex())
    {
        bar->playIndex(index, seq);
        auto* splash = host->findChild<splashScreen*>();
        if (!splash)
            return false;
        QSignalSpy gone(splash, &QObject::destroyed);
        return gone.wait(5000);
    }

    bool pressPlay()
    {
        bar->onPlayBtn();
        auto* splash = host->findChild<splashScreen*>();
        if (!splash)
            return false;
        QSignalSpy gone(splash, &QObject::destroyed);
        return gone.wait(5000);
    }

    QModelIndex addListRow(const QString& id, int type, const QString& name)
    {
        auto* item = new QStandardItem(name);
        item->setData(id, Model::IdRole);
        item->setData(name, Model::NameRole);
        item->setData(type, Model::ItemTypeRole);
        list.appendRow(item);
        return item->index();
    }

    QModelIndex groupRow(const QStringList& ids)
    {
        const QModelIndex row = addListRow(ids.value(0), Model::LocalRecordingItem, QStringLiteral("Gruppe"));
        list.setData(row, ids.join(QLatin1Char(',')), Model::GroupIdsRole);
        return row;
    }

    QModelIndex podcastRow(int type, const QStringList& titles)
    {
        const QModelIndex row = addListRow(QStringLiteral("77"), type, QStringLiteral("Podcast"));
        QJsonArray episodes;
        for (const QString& t : titles)
            episodes.append(episode(t));
        if (!titles.isEmpty())
            list.setData(row, episodes, Model::EpisodesRole);
        return row;
    }

    QString buttons()
    {
        return QStringLiteral("%1%2").arg(child<customButton>("skipBackBtn")->isEnabled() ? "<" : "-",
                                          child<customButton>("skipFrontBtn")->isEnabled() ? ">" : "-");
    }

    void setSlider(int seconds) { bar->onTimeChanged(seconds, 600); }

    // Runs one step of a table and returns the starts it made, joined by ",".
    QString step(const QString& what, const QModelIndex& row = QModelIndex(), const QModelIndex& picked = QModelIndex())
    {
        const int before = calls->starts().size();
        if (what == QLatin1String("play")) {
            if (!play(row, picked))
                return QStringLiteral("(the splash stayed)");
        } else if (what == QLatin1String("end"))
            bar->onEndOfFile(true);
        else if (what == QLatin1String("stopped"))
            bar->onEndOfFile(false);
        else if (what == QLatin1String("front"))
            bar->onSkipFrontBtn();
        else if (what == QLatin1String("back"))
            bar->onSkipBackBtn();
        return calls->starts().mid(before).join(QLatin1Char(','));
    }

    QStringList run(const QStringList& steps, const QModelIndex& row, const QModelIndex& picked)
    {
        QStringList made;
        for (const QString& s : steps)
            made << step(s, row, picked);
        return made;
    }

private slots:
    void initTestCase()
    {
        qputenv("HALVANA_AUDIO", "null");
        PopupTest::standardZoom();
    }

    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        FrontEnd::freshStore(dir->path(), QStringLiteral("WAV"));
        PopupTest::standardZoom();
        g_names.clear();
        g_folder = dir->path();
        list.clear();
        host = std::make_unique<PopupTestHost>(QSize(900, 400));
        bar = new playerWidget(host.get());
        auto recorder = std::make_unique<RecordedCalls>();
        calls = recorder.get();
        bar->setPlayPathCalls(std::move(recorder));
        bar->setGeometry(0, 0, 900, 240);
        host->show();
    }

    void cleanup()
    {
        host.reset();
        FrontEnd::settle();
        Database::destroyInstance();
    }

    // Recording groups: recordings oldest first as "name:status:files[:parts]"; the pane's pick by
    // name (empty: a click on the group's tile); then steps and the starts each of them makes.
    void recordingGroup_data()
    {
        QTest::addColumn<QStringList>("recordings");
        QTest::addColumn<QString>("pick");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("starts");
        QTest::addColumn<QString>("buttons");

        // Skip back would find only the planned one: it stays grey.
        QTest::newRow("newest still planned: the second newest plays")
            << QStringList{"A:2", "B:2", "C:0"} << "" << QStringList{"play"} << QStringList{"B/0"} << "->";
        QTest::newRow("parts of one recording: oldest first")
            << QStringList{"P1:2:1:3", "P2:2:1:3", "P3:2:1:3"} << "" << QStringList{"play", "end", "end", "end"}
            << QStringList{"P1/0", "P2/0", "P3/0", ""} << "<-";
        QTest::newRow("the entry a pane passes plays from its first file")
            << QStringList{"A:2:2", "B:2:3", "C:2"} << "B" << QStringList{"play"} << QStringList{"B/0"} << "<>";
        QTest::newRow("end of file: next file, then the next row, then over")
            << QStringList{"A:2", "B:2:2"} << "" << QStringList{"play", "end", "end", "end"}
            << QStringList{"B/0", "B/1", "A/0", ""} << "<-";
        QTest::newRow("a stop is no end")
            << QStringList{"A:2", "B:2"} << "" << QStringList{"play", "stopped"} << QStringList{"B/0", ""} << "->";
        QTest::newRow("end of file passes over failed rows")
            << QStringList{"A:2", "B:-2:-", "C:2"} << "" << QStringList{"play", "end"} << QStringList{"C/0", "A/0"}
            << "<-";
        QTest::newRow("skip back on file 0 of the first row does nothing")
            << QStringList{"A:2", "B:2"} << "" << QStringList{"play", "back"} << QStringList{"B/0", ""} << "->";
        QTest::newRow("skip back on file 2 plays file 1")
            << QStringList{"A:2:3"} << "" << QStringList{"play", "front", "front", "back"}
            << QStringList{"A/0", "A/1", "A/2", "A/1"} << "<>";
        QTest::newRow("skip forward at the last file of the last row does nothing")
            << QStringList{"A:2:2"} << "" << QStringList{"play", "front", "front"} << QStringList{"A/0", "A/1", ""}
            << "<-";
        QTest::newRow("skip back over a failed row starts the one before at its last file")
            << QStringList{"A:2", "B:-2:-", "C:2:3"} << "A" << QStringList{"play", "back"} << QStringList{"A/0", "C/2"}
            << "<>";
        QTest::newRow("skip forward over a failed row")
            << QStringList{"A:2", "B:-2:-", "C:2"} << "" << QStringList{"play", "front"} << QStringList{"C/0", "A/0"}
            << "<-";
        QTest::newRow("ended early counts as played")
            << QStringList{"A:3", "B:1"} << "" << QStringList{"play"} << QStringList{"A/0"} << "--";
        QTest::newRow("nothing finished: nothing plays")
            << QStringList{"A:0", "B:1"} << "" << QStringList{"play", "front", "end"} << QStringList{"", "", ""}
            << "--";
        QTest::newRow("first file gone: the second plays")
            << QStringList{"A:2:-+"} << "" << QStringList{"play", "end"} << QStringList{"A/1", ""} << "--";
        QTest::newRow("the pane's pick from its first file on disk")
            << QStringList{"A:2", "B:2:-+", "C:2"} << "B" << QStringList{"play"} << QStringList{"B/1"} << "<>";
        QTest::newRow("end of file passes over a missing file")
            << QStringList{"A:2", "B:2:+-+"} << "" << QStringList{"play", "end", "end"}
            << QStringList{"B/0", "B/2", "A/0"} << "<-";
        QTest::newRow("end of file passes over a row whose files are gone")
            << QStringList{"A:2", "B:2:--", "C:3"} << "" << QStringList{"play", "end", "end"}
            << QStringList{"C/0", "A/0", ""} << "<-";
        QTest::newRow("skipping passes over a missing file")
            << QStringList{"A:2:+-+"} << "" << QStringList{"play", "front", "back"} << QStringList{"A/0", "A/2", "A/0"}
            << "->";
        QTest::newRow("skip back to a row whose last file is gone")
            << QStringList{"A:2", "B:2:+-"} << "A" << QStringList{"play", "back"} << QStringList{"A/0", "B/0"} << "->";
        // A skip toward files that are all gone lands nowhere: the sequence stays where it was, so
        // the end of what plays still moves on, and the buttons light only where a skip would land.
        QTest::newRow("skip back toward files that are all gone")
            << QStringList{"A:2", "B:2", "C:2:-"} << "" << QStringList{"play", "back", "end"}
            << QStringList{"B/0", "", "A/0"} << "<-";
        QTest::newRow("skip forward toward files that are all gone")
            << QStringList{"A:2:-", "B:2:2"} << "" << QStringList{"play", "front", "front", "back"}
            << QStringList{"B/0", "B/1", "", "B/0"} << "->";
        QTest::newRow("skip back toward a recording still planned")
            << QStringList{"A:2", "B:2", "C:0"} << "" << QStringList{"play", "back", "end"}
            << QStringList{"B/0", "", "A/0"} << "<-";
        QTest::newRow("nothing to land on either side")
            << QStringList{"A:2:-", "B:2", "C:2:-"} << "" << QStringList{"play"} << QStringList{"B/0"} << "--";
        QTest::newRow("nothing on disk: tried, and says so")
            << QStringList{"A:2:--"} << "" << QStringList{"play", "end"} << QStringList{"A/0", ""} << "--";
    }
    void recordingGroup()
    {
        QFETCH(QStringList, recordings);
        QFETCH(QString, pick);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, starts);
        QFETCH(QString, buttons);
        const QStringList ids = storeGroup(recordings);
        const QModelIndex row = groupRow(ids);

        // A pane lists the group as the bar does; its pick is a row of its own list.
        localRecordingsSequenceDataModel pane;
        pane.itemIds = ids;
        pane.fetchMore(QModelIndex());
        QAbstractItemModelTester paneTester(&pane, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QModelIndex picked;
        for (int r = 0; r < pane.rowCount(); ++r)
            if (nameOf(pane.index(r, 0).data(Model::IdRole).toString()) == pick)
                picked = pane.index(r, 0);
        QCOMPARE(picked.isValid(), !pick.isEmpty());

        QCOMPARE(run(steps, row, picked), starts);
        QCOMPARE(this->buttons(), buttons);
        // A recording plays without the Rec button, with skip and fast buttons.
        QVERIFY(child<customButton>("recordBtn")->isHidden());
        QVERIFY(!child<customButton>("skipFrontBtn")->isHidden());
        QVERIFY(!child<customButton>("fastForwardBtn")->isHidden());
        testBarSequence();
    }

    // Whatever ended a recording, its files on disk play: the recorder's quit or a lost connection
    // (-3) leaves them whole. What is planned or still recording does not, nor what left nothing.
    void endedRecordingPlaysWhatIsOnDisk_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("files"); // "disk", "gone" (a row naming a missing file) or "none"
        QTest::addColumn<bool>("plays");
        QTest::newRow("cut by a quit, on disk") << -3 << "disk" << true;
        QTest::newRow("cut by a quit, gone") << -3 << "gone" << false;
        QTest::newRow("cut by a quit, no file rows") << -3 << "none" << false;
        QTest::newRow("end passed before the start, no files") << -4 << "none" << false;
        QTest::newRow("end passed before the start, gone") << -4 << "gone" << false;
        QTest::newRow("stream never delivered, on disk") << -2 << "disk" << true;
        QTest::newRow("unknown error, on disk") << -50 << "disk" << true;
        QTest::newRow("recorded, on disk") << 2 << "disk" << true;
        QTest::newRow("recorded, gone: tried as before") << 2 << "gone" << true;
        QTest::newRow("ended early, on disk") << 3 << "disk" << true;
        QTest::newRow("planned") << 0 << "disk" << false;
        QTest::newRow("still recording") << 1 << "disk" << false;
    }
    void endedRecordingPlaysWhatIsOnDisk()
    {
        QFETCH(int, status);
        QFETCH(QString, files);
        QFETCH(bool, plays);
        const QDateTime start(QDate(2024, 3, 1), QTime(8, 0));
        const QString id = FrontEnd::addRecording("-1", "Sender", "A", start, start.addSecs(600), status);
        g_names.insert(id, QStringLiteral("A"));
        const QString path = dir->filePath(QStringLiteral("A.wav"));
        if (files == QLatin1String("disk")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(QByteArray(4096, '\0')) == 4096);
        }
        if (files != QLatin1String("none"))
            FrontEnd::addFileRow(id, path, 0);
        const QModelIndex row = groupRow({id});
        QCOMPARE(step("play", row), plays ? QStringLiteral("A/0") : QString());
        QCOMPARE(bar->currentIndex().isValid(), plays);
        // The status stays what the recording's end made it.
        QSqlQuery stored;
        stored.prepare(QStringLiteral("select status from localRecordings where id = ?"));
        stored.addBindValue(id);
        QVERIFY(stored.exec() && stored.next());
        QCOMPARE(stored.value(0).toInt(), status);
    }

    // A group walks into a cut recording on disk as into a recorded one, and past one that left nothing.
    void groupWalksCutRecordingsOnDisk()
    {
        const QStringList ids = storeGroup({"A:2", "B:-3:0", "C:-3:0", "D:2"});
        // C was cut by the recorder's quit and its file is whole on disk; B left nothing.
        const QString path = dir->filePath(QStringLiteral("C.wav"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray(4096, '\0')) == 4096);
        file.close();
        FrontEnd::addFileRow(ids.at(2), path, 0);
        QCOMPARE(run({"play", "end", "end", "end"}, groupRow(ids), QModelIndex()),
                 QStringList({"D/0", "C/0", "A/0", ""}));
    }

    // The group's ids reach the sequence by start time whatever order the list row gives them in:
    // the earliest decides the direction (here a part of a recording: oldest first).
    void groupIdsInAnyOrder_data()
    {
        QTest::addColumn<QList<int>>("order"); // positions of the stored recordings in role 294
        QTest::newRow("oldest first") << QList<int>{0, 1, 2};
        QTest::newRow("newest first") << QList<int>{2, 1, 0};
        QTest::newRow("mixed") << QList<int>{1, 0, 2};
    }
    void groupIdsInAnyOrder()
    {
        QFETCH(QList<int>, order);
        const QStringList ids = storeGroup({"A:2:1:2", "B:2", "C:2"});
        QStringList listed;
        for (int i : order)
            listed << ids.at(i);
        const QModelIndex row = groupRow(listed);
        QCOMPARE(run({"play", "end", "end", "end"}, row, QModelIndex()), QStringList({"A/0", "B/0", "C/0", ""}));
        testBarSequence();
    }

    // Ids in the order of their start times; what is no integer or has no row is left out.
    void idsByStartTime()
    {
        const QStringList ids = storeGroup({"A:2", "B:2", "C:2"});
        const QString text = ids.at(2) + ",x, " + ids.at(0) + ",1 or 1=1,999999," + ids.at(1);
        QCOMPARE(localRecordingsSequenceDataModel::idsByStartTime(text), ids);
        QCOMPARE(localRecordingsSequenceDataModel::idsByStartTime(QString()), QStringList());
        QCOMPARE(localRecordingsSequenceDataModel::idsByStartTime("x,y"), QStringList());
    }

    // The end of the last file ends playback: the status says so and the slider is at the start.
    void endOfTheSequence()
    {
        const QModelIndex row = groupRow(storeGroup({"A:2"}));
        QVERIFY(play(row));
        setSlider(570);
        QCOMPARE(step("end"), QString());
        QCOMPARE(child<QLabel>("statusLabel")->text(), QString("Abspielen beendet"));
        QCOMPARE(child<kvSlider>("timeSlider")->value(), 0);
        QVERIFY(!bar->sequenceIndex().isValid());
        QVERIFY(!calls->calls.contains("seek 0")); // resetting the slider seeks nowhere
    }

    // A group larger than a page: the sequence holds the first 50 only, so skipping ends there.
    void groupOfMoreThanOnePage()
    {
        QStringList recordings;
        for (int i = 0; i < 52; ++i)
            recordings << QStringLiteral("R%1:2").arg(i, 2, 10, QLatin1Char('0'));
        const QModelIndex row = groupRow(storeGroup(recordings));
        QVERIFY(play(row));
        QCOMPARE(calls->starts(), QStringList{"R51/0"});
        QCOMPARE(bar->sequenceIndex().model()->rowCount(), 50);
        for (int i = 0; i < 49; ++i)
            bar->onSkipFrontBtn();
        QCOMPARE(calls->starts().last(), QString("R02/0"));
        QCOMPARE(buttons(), QString("<-"));
        QCOMPARE(step("front"), QString());
        QCOMPARE(step("end"), QString());
    }

    // Podcasts: the episodes ("+" marks one on disk), the pane's pick by row, the steps and their starts.
    void podcast_data()
    {
        QTest::addColumn<QStringList>("episodes");
        QTest::addColumn<int>("pick");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("starts");
        QTest::addColumn<bool>("downloadFlag");

        QTest::newRow("a downloaded episode plays")
            << QStringList{"+E1", "E2"} << -1 << QStringList{"play"} << QStringList{"episode E1"} << false;
        QTest::newRow("a missing file downloads first")
            << QStringList{"E1", "E2"} << -1 << QStringList{"play"} << QStringList{"download 77 E1"} << true;
        QTest::newRow("the pane's pick") << QStringList{"+E1", "+E2"} << 1 << QStringList{"play"}
                                         << QStringList{"episode E2"} << false;
        QTest::newRow("end of file: the successor on disk plays")
            << QStringList{"+E1", "+E2"} << -1 << QStringList{"play", "end"} << QStringList{"episode E1", "episode E2"}
            << false;
        QTest::newRow("end of file: the successor downloads")
            << QStringList{"+E1", "E2"} << -1 << QStringList{"play", "end"}
            << QStringList{"episode E1", "download 77 E2"} << true;
        QTest::newRow("the last episode ends it") << QStringList{"+E1"} << -1 << QStringList{"play", "end", "front"}
                                                  << QStringList{"episode E1", "", ""} << false;
        QTest::newRow("skip forward and back")
            << QStringList{"+E1", "+E2", "E3"} << -1 << QStringList{"play", "front", "front", "back", "back", "back"}
            << QStringList{"episode E1", "episode E2", "download 77 E3", "episode E2", "episode E1", ""} << true;
    }
    void podcast()
    {
        QFETCH(QStringList, episodes);
        QFETCH(int, pick);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, starts);
        QFETCH(bool, downloadFlag);
        QStringList titles;
        for (QString e : episodes) {
            if (e.startsWith('+')) {
                e.remove(0, 1);
                storeEpisodeFile(e);
            }
            titles << e;
        }
        const QModelIndex row = podcastRow(Model::SubscribedPodcastItem, titles);
        podcastSeriesDataModel pane;
        pane.podcastIndex = row;
        // The tester takes the episodes itself; the pane's own fetch then adds nothing.
        QAbstractItemModelTester paneTester(&pane, QAbstractItemModelTester::FailureReportingMode::QtTest);
        pane.fetchMore(QModelIndex());
        QCOMPARE(pane.rowCount(), titles.size());
        const QModelIndex picked = pick >= 0 ? pane.index(pick, 0) : QModelIndex();

        QCOMPARE(run(steps, row, picked), starts);
        QCOMPARE(bar->autoDownloadRunning(), downloadFlag);
        if (calls->starts().last().startsWith("download")) // the episode's title shows while it downloads
            QCOMPARE(child<ScrollText>("lowerLine")->text(), calls->starts().last().section(' ', 2));
        QVERIFY(child<customButton>("recordBtn")->isHidden());
        QVERIFY(!child<customButton>("skipBackBtn")->isHidden());
        // No lookup for a row that has its episodes.
        QVERIFY(bar->pendingDetailId().isEmpty());
        testBarSequence();
    }

    // A podcast row without episodes waits for its details, asked for 100 ms later; only the
    // answer for this podcast starts its first episode.
    void podcastWithoutEpisodes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("lookup");
        QTest::newRow("portal podcast") << int(Model::PodcastItem) << "details podcast 77";
        QTest::newRow("subscribed podcast") << int(Model::SubscribedPodcastItem) << "details localPodcast 77";
    }
    void podcastWithoutEpisodes()
    {
        QFETCH(int, type);
        QFETCH(QString, lookup);
        storeEpisodeFile("E1");
        const QModelIndex row = podcastRow(type, {});
        QVERIFY(play(row));
        QCOMPARE(calls->starts(), QStringList());
        QCOMPARE(bar->pendingDetailId(), QString("77"));
        QVERIFY(!calls->calls.contains(lookup));
        QTRY_VERIFY(calls->calls.contains(lookup));
        QCOMPARE(calls->calls.count(lookup), 1);

        QStandardItemModel details;
        auto* other = new QStandardItem;
        other->setData("78", Model::IdRole);
        other->setData(type, Model::ItemTypeRole);
        other->setData(QJsonArray{episode("X1")}, Model::EpisodesRole);
        auto* answer = new QStandardItem;
        answer->setData("77", Model::IdRole);
        answer->setData(type, Model::ItemTypeRole);
        answer->setData(QJsonArray{episode("E1"), episode("E2")}, Model::EpisodesRole);
        details.appendRow(other);
        details.appendRow(answer);
        emit Database::instance()->podcastDetailResp(other->index());
        QCOMPARE(calls->starts(), QStringList());
        emit Database::instance()->podcastDetailResp(answer->index());
        QCOMPARE(calls->starts(), QStringList{"episode E1"});
        QCOMPARE(bar->currentIndex(), answer->index());
        QVERIFY(bar->pendingDetailId().isEmpty());
    }

    // The play button on the row that plays resumes a file at the slider; a new row starts at 0;
    // a station restarts its stream.
    void replayAndNewRow_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("replay");
        QTest::newRow("station restarts")
            << int(Model::StationItem) << QStringList{"station 4701"} << QStringList{"station 4701"};
        QTest::newRow("recording resumes")
            << int(Model::LocalRecordingItem) << QStringList{"A/0"} << QStringList{"A/0", "seek 42"};
        QTest::newRow("episode resumes") << int(Model::PodcastItem) << QStringList{"episode E1"}
                                         << QStringList{"episode E1", "seek 42"};
        QTest::newRow("Funkwolke recording resumes")
            << int(Model::CloudRecordingItem) << QStringList{"cloud 4701"} << QStringList{"cloud 4701", "seek 42"};
        QTest::newRow("external address restarts")
            << int(Model::ExternUrlItem) << QStringList{"extern Adresse"} << QStringList{"extern Adresse"};
    }
    void replayAndNewRow()
    {
        QFETCH(int, type);
        QFETCH(QStringList, first);
        QFETCH(QStringList, replay);
        QModelIndex row;
        if (type == Model::LocalRecordingItem) {
            row = groupRow(storeGroup({"A:2:2"}));
        } else if (type == Model::PodcastItem) {
            storeEpisodeFile("E1");
            row = podcastRow(type, {"E1"});
        } else {
            row = addListRow("4701", type, "Adresse");
        }
        QVERIFY(play(row));
        QCOMPARE(calls->starts(), first);
        calls->calls.clear();
        setSlider(42);
        QVERIFY(pressPlay()); // pause is a stop; play takes up the same row
        QCOMPARE(calls->starts(), replay);
    }

    // A station: its id is the next start's, one "addToRecentSender" per play, Rec shown, skip
    // and fast buttons hidden, and its details asked for.
    void station()
    {
        const QModelIndex row = addListRow("4701", Model::StationItem, "Sender Eins");
        QVERIFY(play(row));
        QCOMPARE(calls->calls,
                 (QStringList{"stop", "stop", "details station 4701", "station 4701", "post addToRecentSender 4701"}));
        QCOMPARE(Database::GetDBSettings("recentChannel"), QString("4701"));
        QCOMPARE(bar->getTitle(), QString("Sender Eins"));
        QCOMPARE(bar->pendingDetailId(), QString("4701"));
        QVERIFY(!child<customButton>("recordBtn")->isHidden());
        for (const char* name : {"skipBackBtn", "skipFrontBtn", "fastBackwardBtn", "fastForwardBtn"})
            QVERIFY2(child<customButton>(name)->isHidden(), name);
        QVERIFY(play(row));
        QCOMPARE(calls->calls.count("post addToRecentSender 4701"), 2);
    }

    // A station shows Rec and neither skip nor wind buttons, however it starts: shown at start-up
    // and not played, started by the bar menu's "Anhoeren" or by Play; on a fresh bar and after
    // a recording showed them.
    void stationShowsNoWindButtons_data()
    {
        QTest::addColumn<bool>("afterRecording");
        QTest::addColumn<QString>("start");
        for (bool after : {false, true})
            for (const char* start : {"shown only", "Anhoeren", "Play"})
                QTest::addRow("%s, %s", after ? "after a recording" : "fresh bar", start)
                    << after << QString::fromLatin1(start);
    }
    void stationShowsNoWindButtons()
    {
        QFETCH(bool, afterRecording);
        QFETCH(QString, start);
        if (afterRecording) {
            QVERIFY(play(groupRow(storeGroup({"A:2"}))));
            QVERIFY(!child<customButton>("fastForwardBtn")->isHidden());
        }
        // As the start-up does with "play on start" off.
        bar->setIndex(addListRow("4701", Model::StationItem, "Sender"));
        if (start == QLatin1String("Anhoeren"))
            bar->onContextMenuClicked(bar->currentIndex(), contextMenu::LISTEN);
        else if (start == QLatin1String("Play"))
            QVERIFY(pressPlay());
        QCOMPARE(calls->starts().contains("station 4701"), start != QLatin1String("shown only"));
        QVERIFY(!child<customButton>("recordBtn")->isHidden());
        for (const char* name : {"skipBackBtn", "skipFrontBtn", "fastBackwardBtn", "fastForwardBtn"})
            QVERIFY2(child<customButton>(name)->isHidden(), name);
    }

    // A row without a sequence, played after a podcast, ends where it ends.
    void rowWithoutSequenceEndsThere_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("station") << int(Model::StationItem);
        QTest::newRow("Funkwolke recording") << int(Model::CloudRecordingItem);
        QTest::newRow("external address") << int(Model::ExternUrlItem);
    }
    void rowWithoutSequenceEndsThere()
    {
        QFETCH(int, type);
        storeEpisodeFile("E1");
        storeEpisodeFile("E2");
        QVERIFY(play(podcastRow(Model::PodcastItem, {"E1", "E2"})));
        QVERIFY(play(addListRow("4701", type, "Danach")));
        QVERIFY(!bar->sequenceIndex().isValid());
        calls->calls.clear();
        QCOMPARE(step("end"), QString());
        QCOMPARE(step("front"), QString());
        QCOMPARE(step("back"), QString());
    }

    // A play request starts once the splash object is gone, exactly once; a list reset while it
    // lives plays nothing.
    void startWaitsForTheSplash()
    {
        const QModelIndex row = addListRow("4701", Model::StationItem, "Sender");
        bar->playIndex(row, QModelIndex());
        auto* splash = host->findChild<splashScreen*>();
        QVERIFY(splash);
        QCOMPARE(calls->calls, QStringList{"stop"});
        QSignalSpy gone(splash, &QObject::destroyed);
        QVERIFY(gone.wait(5000));
        QCOMPARE(calls->starts(), QStringList{"station 4701"});
        FrontEnd::settle(50);
        QCOMPARE(calls->starts(), QStringList{"station 4701"});
    }

    // Plays asked for while others still wait for their splash, as text steps: "start-up" (the
    // start-up's play of the station shown), "row" (another station's row), "drop" (a command
    // that plays nothing), "listen" (the bar menu's "Anhoeren"), "stop" and "pause" (the bar's
    // buttons), "mini stop" (the mini player's). Only the last one asked starts, the start-up's
    // never over anything else, and nothing asked before a Stop or Pause.
    void newestPlayStarts_data()
    {
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QStringList>("starts");
        QTest::newRow("the start-up alone") << QStringList{"start-up"} << QStringList{"station 4701"};
        QTest::newRow("a row while the start-up's waits")
            << QStringList{"start-up", "row"} << QStringList{"station 4702"};
        QTest::newRow("a row, then the start-up's") << QStringList{"row", "start-up"} << QStringList{"station 4701"};
        QTest::newRow("a command that plays nothing") << QStringList{"start-up", "drop"} << QStringList{};
        QTest::newRow("a drop leaves a row's play") << QStringList{"row", "drop"} << QStringList{"station 4702"};
        QTest::newRow("the menu's Anhoeren") << QStringList{"start-up", "listen"} << QStringList{"station 4701"};
        QTest::newRow("two rows") << QStringList{"row", "row"} << QStringList{"station 4702"};
        QTest::newRow("a row, then Stop") << QStringList{"row", "stop"} << QStringList{};
        QTest::newRow("a row, then Pause") << QStringList{"row", "pause"} << QStringList{};
        QTest::newRow("a row, then the mini player's Stop") << QStringList{"row", "mini stop"} << QStringList{};
        QTest::newRow("the start-up's, then Stop") << QStringList{"start-up", "stop"} << QStringList{};
        QTest::newRow("the start-up's, then Pause") << QStringList{"start-up", "pause"} << QStringList{};
        QTest::newRow("a row after a Stop") << QStringList{"start-up", "stop", "row"} << QStringList{"station 4702"};
    }
    void newestPlayStarts()
    {
        QFETCH(QStringList, asked);
        QFETCH(QStringList, starts);
        const QModelIndex shown = addListRow("4701", Model::StationItem, "Erster");
        const QModelIndex other = addListRow("4702", Model::StationItem, "Zweiter");
        bar->setIndex(shown);
        // All asked before any splash has gone, as while a splash that shows lives.
        for (const QString& a : asked) {
            if (a == QLatin1String("start-up"))
                bar->playAtStartUp();
            else if (a == QLatin1String("row"))
                bar->playIndex(other);
            else if (a == QLatin1String("drop"))
                bar->dropStartUpPlay();
            else if (a == QLatin1String("listen"))
                bar->onContextMenuClicked(bar->currentIndex(), contextMenu::LISTEN);
            else if (a == QLatin1String("stop") || a == QLatin1String("pause"))
                child<customButton>(a == QLatin1String("stop") ? "stopBtn" : "pauseBtn")->click();
            else if (a == QLatin1String("mini stop"))
                miniPlayer(bar).findChild<customButton*>(QStringLiteral("miniStopBtn"))->click();
        }
        QTRY_VERIFY(!host->findChild<splashScreen*>());
        FrontEnd::settle(50);
        QCOMPARE(calls->starts(), starts);
    }

    void resetWhileTheSplashLives_data()
    {
        QTest::addColumn<bool>("withSeq");
        QTest::newRow("the row") << false;
        QTest::newRow("the pane's entry") << true;
    }
    void resetWhileTheSplashLives()
    {
        QFETCH(bool, withSeq);
        storeEpisodeFile("E1");
        const QModelIndex row = podcastRow(Model::PodcastItem, {"E1"});
        QStandardItemModel pane;
        pane.appendRow(new QStandardItem("E1"));
        QStandardItemModel* reset = withSeq ? &pane : &list;
        bar->playIndex(row, withSeq ? pane.index(0, 0) : QModelIndex());
        auto* splash = host->findChild<splashScreen*>();
        QVERIFY(splash);
        reset->clear();
        QSignalSpy gone(splash, &QObject::destroyed);
        QVERIFY(gone.wait(5000));
        QCOMPARE(calls->calls, QStringList{"stop"});
        QCOMPARE(bar->getTitle(), QString("kalvoro-Player"));
    }

    // A tile pressed plays its file, whatever the bar last did with that row: after its end, after
    // Stop, after Pause. Through the real audio player: the file is read and its time runs.
    void tilePressedAgainPlays_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("then");
        for (const auto& [type, name] : {std::pair<int, const char*>{Model::LocalRecordingItem, "recording"},
                                         {Model::PodcastItem, "episode"},
                                         {Model::CloudRecordingItem, "Funkwolke recording"}})
            for (const char* then : {"end", "stop", "pause"})
                QTest::addRow("%s after its %s", name, then) << type << QString::fromLatin1(then);
    }
    void tilePressedAgainPlays()
    {
        QFETCH(int, type);
        QFETCH(QString, then);
        localRecordingsMyDataModel done;
        bar->setPlayPathCalls(std::make_unique<AudioPlayPathCalls>(bar->player()));
        const QString file = dir->filePath(QStringLiteral("kurz.mp3"));
        QVERIFY(QFile::copy(TestEnv::fixture(QStringLiteral("sine440_128k_stereo.mp3")), file));
        QModelIndex row;
        if (type == Model::LocalRecordingItem) {
            PlayerBarTest::recordingOf(dir->path(), QStringLiteral("sine440_128k_stereo.mp3"));
            done.fetchMore(QModelIndex());
            QCOMPARE(done.rowCount(), 1);
            row = done.index(0, 0);
        } else if (type == Model::PodcastItem) {
            storeEpisodeFile(QStringLiteral("E1"), file);
            row = podcastRow(type, {QStringLiteral("E1")});
        } else {
            const QDateTime start(QDate(2024, 3, 1), QTime(8, 0));
            const QString id = FrontEnd::addRecording("4701", "Sender", "Wolke", start, start.addSecs(4), 2);
            QSqlQuery q;
            q.prepare(QStringLiteral("update localRecordings set recording_id = '51001' where id = :id"));
            q.bindValue(":id", id);
            QVERIFY(q.exec());
            FrontEnd::addFileRow(id, file, 1);
            row = addListRow(QStringLiteral("51001"), type, QStringLiteral("Wolke"));
        }
        // The portal's details of the Funkwolke recording, as they answer each play.
        QStandardItemModel cloudDetails;
        auto* cloud = new QStandardItem;
        cloud->setData(QStringLiteral("51001"), Model::IdRole);
        cloud->setData(QStringLiteral("Wolke"), Model::NameRole);
        cloudDetails.appendRow(cloud);
        auto press = [&] {
            if (!play(row))
                return false;
            if (type == Model::CloudRecordingItem)
                emit Database::instance()->cloudrecordingsDetailResp(cloud->index());
            return true;
        };
        audioPlayer* player = bar->player();
        QSignalSpy times(player, &audioPlayer::timeChanged);
        QSignalSpy ends(player, &audioPlayer::endOfFile);
        auto reading = [&] { return QTest::qWaitFor([&] { return player->player && player->player->isRunning(); }); };
        // Played on: a report past the first second of the file since the spy was cleared.
        auto playsOn = [&] {
            return QTest::qWaitFor([&] {
                return std::any_of(times.cbegin(), times.cend(), [](const QList<QVariant>& t) {
                    return t.at(0).toInt() >= 1 && t.at(1).toInt() > 0;
                });
            });
        };
        QVERIFY(press());
        QVERIFY2(reading(), "the first press plays nothing");
        if (then == QLatin1String("end")) {
            // Near its end, as after most of it was heard.
            QTRY_COMPARE(child<kvSlider>("timeSlider")->maximum(), 4);
            child<kvSlider>("timeSlider")->setValue(3);
            QVERIFY(QTest::qWaitFor([&] { return !ends.isEmpty() && ends.last().at(0).toBool(); }, 10000));
        } else {
            child<customButton>(then == QLatin1String("stop") ? "stopBtn" : "pauseBtn")->click();
            QVERIFY(!ends.isEmpty());
        }
        QVERIFY(!player->player);
        times.clear();
        QVERIFY(press());
        QVERIFY2(reading(), "the second press starts nothing");
        QVERIFY2(playsOn(), "the second press is not heard");
        player->stop();
    }

    // A file's end is posted from its player thread: one that a replaced player sent just before the
    // next press stopped it arrives after the new play has begun, and must not end that one.
    void anOldEndLeavesTheNewPlay()
    {
        localRecordingsMyDataModel done;
        bar->setPlayPathCalls(std::make_unique<AudioPlayPathCalls>(bar->player()));
        PlayerBarTest::recordingOf(dir->path(), QStringLiteral("sine440_128k_stereo.mp3"));
        done.fetchMore(QModelIndex());
        QCOMPARE(done.rowCount(), 1);
        const QModelIndex row = done.index(0, 0);
        audioPlayer* player = bar->player();
        auto reading = [&] { return QTest::qWaitFor([&] { return player->player && player->player->isRunning(); }); };
        QVERIFY(play(row));
        QVERIFY(reading());
        CAudioPlay* old = player->player;
        // Its end, sent from another thread while the window's thread is busy with the press, and the
        // press's start of the file before that thread's end comes through.
        std::thread([old] { emit old->endOfFile(); }).join();
        player->playlocalRecording(row.data(Model::IdRole), 0);
        QVERIFY(player->player != old);
        QVERIFY2(reading(), "the press after the old end starts nothing");
        QSignalSpy times(player, &audioPlayer::timeChanged);
        QVERIFY2(QTest::qWaitFor([&] {
                     return std::any_of(times.cbegin(), times.cend(),
                                        [](const QList<QVariant>& t) { return t.at(0).toInt() >= 1; });
                 }),
                 "the new play was ended by the old one's end");
        QVERIFY(player->player);
        player->stop();
    }

    // Nothing chosen: the play button and the skip buttons do nothing.
    void nothingChosen()
    {
        bar->onPlayBtn();
        QVERIFY(!host->findChild<splashScreen*>());
        bar->onSkipFrontBtn();
        bar->onSkipBackBtn();
        bar->onEndOfFile(true);
        QCOMPARE(calls->calls, QStringList());
    }
};

HALVANA_TEST_MAIN_GUI(tst_playPath)
#include "tst_playPath.moc"
