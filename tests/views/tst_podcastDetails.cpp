#include "PaneTestUtil.h"

#include "data/Database.h"
#include "data/podcastManager.h"
#include "kit/Label.h"
#include "kit/LinkOpener.h"
#include "kit/PlayerPopup.h"
#include "kit/elideLabel.h"
#include "kit/serverResponseFeedback.h"
#include "support/StoreLock.h"
#include "support/TestMain.h"
#include "support/TestPortal.h"
#include "support/TestSql.h"
#include "views/podcastDetails.h"
#include "views/podcastFolgeItem.h"
#include "views/starRating.h"

#include <QDir>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

using R = kalvoroDataModel;
using Item = contextMenu::CONTEXT_MENU_ITEM;
using PaneTest::button;
using PaneTest::captions;

namespace {

// What a row's download and delete buttons show: "download:<text>[:off]" or "delete".
QString downloadState(podcastFolgeItem* row)
{
    QStringList out;
    if (row->downloadButton->isVisibleTo(row))
        out << "download:" + row->downloadButton->text() + (row->downloadButton->isEnabled() ? "" : ":off");
    if (row->deleteButton()->isVisibleTo(row))
        out << "delete";
    return out.join(',');
}

// A subscribed podcast with episodes; episode i (0 newest) is downloaded to files[i] when given.
void subscribe(int id, const QString& title, int episodes, const QStringList& files = {})
{
    QVERIFY(TestSql::exec("insert into podcasts (id, title, description) values (?, ?, 'Worum es geht')", {id, title}));
    const QDateTime newest(QDate(2030, 5, 31), QTime(0, 0));
    for (int i = 0; i < episodes; ++i) {
        QVERIFY(TestSql::exec("insert into podcasts_folgen (podcast_id, titel, description, enclosure_url, datei_pfad, "
                              "datum, listen_count) values (?, ?, 'Inhalt', ?, ?, ?, 0)",
                              {id, QStringLiteral("Folge %1").arg(i),
                               QStringLiteral("http://example.org/%1/%2.mp3").arg(id).arg(i), files.value(i),
                               newest.addDays(-i).toString("yyyy-MM-dd")}));
    }
}
}

class tst_podcastDetails : public PaneTest::Base
{
    Q_OBJECT

    TestServer portal{"portal_sim.py"};
    RoleRows list;

    QPointer<podcastDetails> open(const QString& id, int type = R::SubscribedPodcastItem)
    {
        list.replace({ViewTest::row({{R::IdRole, id}, {R::ItemTypeRole, type}})});
        return new podcastDetails(&host, list.index(0, 0));
    }

    // What the portal has received of the action so far.
    QList<QJsonObject> sent(const QString& action)
    {
        QList<QJsonObject> out;
        for (const QJsonValue& v : TestPortal::requests(portal, action))
            out << v.toObject().value("json").toObject();
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(TestPortal::start(portal), qPrintable(portal.errorText()));
        QVERIFY(setUpPanes());
    }
    void cleanupTestCase() { tearDownPanes(); }
    void init()
    {
        TestSql::exec("delete from podcasts");
        TestSql::exec("delete from podcasts_folgen");
        Database::instance()->clearLocalPodcastHash();
        Database::instance()->clearPodcastHash();
        forget();
    }
    void cleanup() { closePanes(); }

    // Buttons by subscription; without episodes nothing to play.
    void buttonsBySubscription_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("episodes"); // -1: not in the store
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("subscribed") << 5 << 3 << QStringList{"Anhoeren", "Favoriten-", "Ordner"};
        QTest::newRow("subscribed, no episodes") << 5 << 0 << QStringList{"Favoriten-", "Ordner"};
        QTest::newRow("portal, not subscribed") << 4 << -1 << QStringList{"Anhoeren", "Favoriten+"};
        QTest::newRow("portal, also subscribed") << 4 << 0 << QStringList{"Anhoeren", "Favoriten-", "Ordner"};
    }
    void buttonsBySubscription()
    {
        QFETCH(int, type);
        QFETCH(int, episodes);
        QFETCH(QStringList, buttons);
        if (episodes >= 0)
            subscribe(3301, "Wissen", episodes);
        QPointer<podcastDetails> pane = open("3301", type);
        QTRY_VERIFY(pane->detailsShown());
        QCOMPARE(captions(pane), buttons);
        for (const Label* b : pane->functionButtons())
            QCOMPARE(b->accessibleName(), b->text());
        QVERIFY(!pane->title()->text().isEmpty());
        QVERIFY(!pane->rating()->isHidden());

        // "Anhoeren" plays the first episode of the list.
        if (Label* listen = button(pane, "Anhoeren")) {
            listen->emulateClick();
            QCOMPARE(shell.calls.filter("play").size(), 1);
            QVERIFY(shell.calls.filter("play").first().startsWith("play 3301 Folge"));
        }
    }

    // Rows: 50 at first, ten more each time the view nears its end, up to the last episode;
    // every row titled with its date.
    void rowsGrowNearTheEnd_data()
    {
        QTest::addColumn<int>("episodes");
        QTest::addColumn<QList<int>>("counts"); // rows at first, then after each scroll to the end
        QTest::newRow("none") << 0 << QList<int>{0};
        QTest::newRow("50") << 50 << QList<int>{50, 50};
        QTest::newRow("51") << 51 << QList<int>{50, 51};
        QTest::newRow("75") << 75 << QList<int>{50, 60, 70, 75};
    }
    void rowsGrowNearTheEnd()
    {
        QFETCH(int, episodes);
        QFETCH(QList<int>, counts);
        subscribe(77, "Pod", episodes);
        QPointer<podcastDetails> pane = open("77");
        QCOMPARE(pane->rows().size(), counts.first());
        QTRY_VERIFY(!pane->isAnimating() && pane->isVisible());
        QScrollBar* bar = pane->scrollArea()->verticalScrollBar();
        for (int i = 1; i < counts.size(); ++i) {
            // The new rows first lengthen the column, then the view moves to its new end.
            QTRY_VERIFY(bar->maximum() > bar->value());
            bar->setValue(bar->maximum());
            QTRY_COMPARE(pane->rows().size(), counts.at(i));
        }
        const QList<podcastFolgeItem*> rows = pane->rows();
        for (int r = 0; r < rows.size(); ++r) {
            const QString expected =
                QDate(2030, 5, 31).addDays(-r).toString("dd.MM.yyyy") + QString(" | Folge %1").arg(r);
            QCOMPARE(rows.at(r)->titleLabel->fullText(), expected);
        }
    }

    // An episode without a readable date shows its title alone.
    void undatedEpisodeShowsTitle()
    {
        subscribe(78, "Pod", 1);
        QVERIFY(TestSql::exec("update podcasts_folgen set datum = 'irgendwann'"));
        QPointer<podcastDetails> pane = open("78");
        QCOMPARE(pane->rows().size(), 1);
        QCOMPARE(pane->rows().first()->titleLabel->fullText(), QString("Folge 0"));
    }

    // A download through its states, as the manager reports them; reports for other podcasts,
    // unreadable keys and rows not built change nothing.
    void downloadStates()
    {
        subscribe(79, "Pod", 3);
        QPointer<podcastDetails> pane = open("79");
        podcastFolgeItem* row = pane->rows().at(1);
        QCOMPARE(downloadState(row), QString("download:Herunterladen"));

        // The manager holds the key already, so no download leaves the test.
        podcastManager* manager = podcastManager::instance();
        const QString key = "79|1";
        manager->progressTable.insert(key, cloudRecordingManager::DetailsRequested);
        row->downloadButton->emulateClick();
        QCOMPARE(downloadState(row), QString("download:lade...:off"));
        emit manager->updateProgress(key);
        QCOMPARE(downloadState(row), QString("download:lade...:off"));

        manager->progressTable.insert(key, 42);
        for (const QString& other : QStringList{"80|1", "79", "79|1|2", "x|1", "79|7", "79|-1"}) {
            manager->progressTable.insert(other, 13);
            emit manager->updateProgress(other);
            emit manager->done(other, false);
        }
        QCOMPARE(downloadState(row), QString("download:lade...:off"));
        QVERIFY(pane->findChildren<PlayerPopup*>().isEmpty());

        emit manager->updateProgress(key);
        QCOMPARE(downloadState(row), QString("download:42 %:off"));
        emit manager->done(key, true);
        QCOMPARE(downloadState(row), QString("delete"));
        manager->progressTable.clear();
    }

    void downloadFailure()
    {
        subscribe(81, "Pod", 1);
        QPointer<podcastDetails> pane = open("81");
        podcastFolgeItem* row = pane->rows().first();
        podcastManager::instance()->progressTable.insert("81|0", 0);
        row->downloadButton->emulateClick();
        QCOMPARE(downloadState(row), QString("download:lade...:off"));
        emit podcastManager::instance()->done("81|0", false);
        QCOMPARE(downloadState(row), QString("download:Herunterladen"));
        const QList<PlayerPopup*> popups = pane->findChildren<PlayerPopup*>();
        QCOMPARE(popups.size(), 1);
        podcastManager::instance()->progressTable.clear();
    }

    // Deleting an episode's file brings back "Herunterladen"; while the other process holds the
    // store nothing is deleted, and the row stays as it was.
    void deleteBringsBackDownload_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::newRow("store free") << false;
        QTest::newRow("store busy") << true;
    }
    void deleteBringsBackDownload()
    {
        QFETCH(bool, busy);
        QTemporaryDir dir;
        const QString file = dir.path() + "/folge.mp3";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("ID3");
        f.close();
        settingsBase::setPodcastFolder(dir.path());
        subscribe(82, "Pod", 2, {file});
        QPointer<podcastDetails> pane = open("82");
        podcastFolgeItem* row = pane->rows().first();
        QCOMPARE(downloadState(row), QString("delete"));
        StoreLock other;
        if (busy)
            QVERIFY(other.lock());
        row->deleteButton()->emulateClick();
        QVERIFY(other.release());
        QCOMPARE(downloadState(row), QString(busy ? "delete" : "download:Herunterladen"));
        QCOMPARE(TestSql::scalar("select datei_pfad from podcasts_folgen where titel = 'Folge 0'").toString(),
                 busy ? file : QString());
        QCOMPARE(QFile::exists(file), busy);
    }

    // "Favoriten+" sends the subscription and copies the podcast into the store.
    void subscribeSendsAndCopies()
    {
        QPointer<podcastDetails> pane = open("3301", R::PodcastItem);
        QTRY_VERIFY(pane->detailsShown());
        button(pane, "Favoriten+")->emulateClick();
        QTRY_COMPARE(TestSql::count("podcasts", "id = 3301"), 1);
        // The request travels beside the store's copy: it arrives when it arrives.
        QTRY_COMPARE(sent("addToFavoritePodcasts").size(), 1);
        const QList<QJsonObject> requests = sent("addToFavoritePodcasts");
        QCOMPARE(requests.first().value("id").toString(), QString("3301"));
        QVERIFY(!pane->isClosing());
    }

    // "Ordner": the downloaded newest episode's folder, else the podcast folder setting plus the
    // cleaned title; a folder that does not exist gets the "Fehler" popup.
    void folder_data()
    {
        QTest::addColumn<QString>("setting"); // below the temp folder
        QTest::addColumn<bool>("downloaded");
        QTest::addColumn<QString>("make");   // folder to create below the temp folder
        QTest::addColumn<QString>("folder"); // opened below the temp folder; empty: popup
        QTest::newRow("downloaded file") << "Podcasts" << true << "dl"
                                         << "dl";
        QTest::newRow("setting and title") << "Podcasts" << false << "Podcasts/Zwei_Welten (neu)"
                                           << "Podcasts/Zwei_Welten (neu)";
        QTest::newRow("setting ends in a slash") << "Podcasts/" << false << "Podcasts/Zwei_Welten (neu)"
                                                 << "Podcasts/Zwei_Welten (neu)";
        QTest::newRow("setting ends in a backslash") << "Podcasts\\" << false << "Podcasts\\Zwei_Welten (neu)"
                                                     << "Podcasts\\Zwei_Welten (neu)";
        QTest::newRow("missing folder") << "Podcasts" << false << ""
                                        << "";
    }
    void folder()
    {
        QFETCH(QString, setting);
        QFETCH(bool, downloaded);
        QFETCH(QString, make);
        QFETCH(QString, folder);
        QTemporaryDir root;
        if (!make.isEmpty())
            QVERIFY(QDir(root.path()).mkpath(make));
        settingsBase::setPodcastFolder(root.path() + "/" + setting);
        subscribe(83, "../Zwei/Welten (neu)", 2, downloaded ? QStringList{root.path() + "/dl/f.mp3"} : QStringList{});
        QPointer<podcastDetails> pane = open("83");
        button(pane, "Ordner")->emulateClick();
        if (folder.isEmpty()) {
            QVERIFY(opened.isEmpty());
            QCOMPARE(pane->findChildren<PlayerPopup*>().size(), 1);
        } else {
            QCOMPARE(opened.size(), 1);
            QCOMPARE(QDir::cleanPath(opened.first().toLocalFile()), QDir::cleanPath(root.path() + "/" + folder));
        }
    }
};

HALVANA_TEST_MAIN_GUI(tst_podcastDetails)
#include "tst_podcastDetails.moc"
