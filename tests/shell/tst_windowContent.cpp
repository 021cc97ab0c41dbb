// The main window's navigation and content area as the rest of the program reaches them: the
// core's hooks (jumps, row values, reloads) land on the live bar and content area, also after the
// bar was rebuilt, and the bar's settings entry opens the settings dialog.
#include "base/AppHooks.h"
#include "data/Database.h"
#include "data/kalvoroDataModel.h"
#include "data/settingsBase.h"
#include "dialogs/settings.h"
#include "kit/Label.h"
#include "kit/PopupRegistry.h"
#include "models/BroadcastWishlistFilterModel.h"
#include "shell/ContentWidget.h"
#include "shell/FirstHelpPopup.h"
#include "shell/Navi.h"
#include "shell/PlayerMain.h"
#include "support/AccessibleTree.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestPortal.h"
#include "support/TestSql.h"
#include "views/AbstractListView.h"
#include "views/AbstractViewDelegate.h"

#include <QAbstractItemModelTester>
#include <QJsonObject>
#include <QLayout>
#include <QMap>
#include <QPointer>
#include <QSharedPointer>
#include <QSignalSpy>
#include <QStandardItemModel>

#include <memory>

class tst_windowContent : public QObject
{
    Q_OBJECT

    TestServer m_portal{QStringLiteral("portal_sim.py")};
    std::unique_ptr<PlayerMain> m_window;

    ContentWidget* area() const { return m_window->contentArea; }

    // Shows a page through the navigation, as the core asks for it, and waits for its rows.
    void showPage(int mainId, int subId)
    {
        AppHooks::instance()->setCurrentNavSubItem(mainId, subId);
        QTRY_COMPARE(area()->listView->model(), area()->model(subId));
        QTRY_VERIFY(area()->model(subId)->rowCount() > 0);
        QTRY_COMPARE(area()->model(subId)->pendingRequests, 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(TestPortal::start(m_portal), qPrintable(m_portal.errorText()));
        PlayerMain::setTrayAvailability([] { return true; });
    }

    void init()
    {
        m_portal.post("/_sim/reset", "{}");
        TestDatabase::freshForWindow();
        m_window = std::make_unique<PlayerMain>();
        m_window->setUsageUploadAtStart(false);
        m_window->show();
        QSignalSpy started(m_window.get(), &PlayerMain::startupDone);
        QVERIFY(started.wait(10000));
        // The bar shows its restored page first.
        QTRY_COMPARE(area()->listView->model(), area()->model(39));
    }

    void cleanup()
    {
        PopupRegistry::instance()->closeAll();
        QTRY_VERIFY(PopupRegistry::instance()->popups().isEmpty());
        QTRY_VERIFY(!settings::current());
        m_window.reset();
    }

    void settingsEntryOpensTheDialog_data()
    {
        QTest::addColumn<bool>("rebuilt"); // a theme change made a new bar first
        QTest::addColumn<bool>("wide");    // clicked on the wide bar the mouse brought up
        QTest::newRow("narrow bar") << false << false;
        QTest::newRow("wide bar") << false << true;
        QTest::newRow("narrow bar after a theme change") << true << false;
        QTest::newRow("wide bar after a theme change") << true << true;
    }

    void settingsEntryOpensTheDialog()
    {
        QFETCH(bool, rebuilt);
        QFETCH(bool, wide);
        if (rebuilt) {
            QPointer<Navi> before = m_window->navi;
            m_window->onThemeChanged();
            // The new bar clicks its stored page itself, in later passes of the event loop: a jump
            // before that would be undone by it.
            QSignalSpy restored(m_window->navi, &Navi::itemChanged);
            QTRY_VERIFY(!before);
            QVERIFY(restored.count() > 0 || restored.wait(10000));
        }
        Navi* bar = m_window->navi;
        if (wide) {
            QEvent enter(QEvent::Enter);
            QCoreApplication::sendEvent(bar, &enter);
            QTRY_VERIFY(bar->bigNavi());
            bar = bar->bigNavi();
        }
        QVERIFY(!settings::current());
        QCOMPARE(bar->settingsItem()->accessibleName(), QStringLiteral("Einstellungen"));
        bar->settingsItem()->emulateClick();
        QVERIFY(settings::current());
        QCOMPARE(settings::current()->parentWidget(), m_window.get());
        // A second click keeps the one dialog.
        QPointer<settings> open = settings::current();
        bar->settingsItem()->emulateClick();
        QCOMPARE(settings::current(), open.data());
    }

    // The wish-list panel's click opens "Mein Programm" on whichever bar the window holds now.
    void wishListJumpReachesTheCurrentBar_data()
    {
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("first bar") << false;
        QTest::newRow("after a theme change") << true;
    }

    void wishListJumpReachesTheCurrentBar()
    {
        QFETCH(bool, rebuilt);
        if (rebuilt) {
            QPointer<Navi> before = m_window->navi;
            m_window->onThemeChanged();
            // The new bar clicks its stored page itself, in later passes of the event loop: a jump
            // before that would be undone by it.
            QSignalSpy restored(m_window->navi, &Navi::itemChanged);
            QTRY_VERIFY(!before);
            QVERIFY(restored.count() > 0 || restored.wait(10000));
        }
        kalvoroDataModel* wishes = area()->model(21);
        BroadcastWishlistFilterModel panel;
        QAbstractItemModelTester tester(&panel, QAbstractItemModelTester::FailureReportingMode::QtTest);
        panel.setSourceModel(wishes);
        QTRY_VERIFY(panel.rowCount() > 1);
        panel.clicked(panel.index(1, 0));
        QTRY_COMPARE(area()->listView->model(), area()->model(19));
        QCOMPARE(m_window->navi->currentMainId(), 18);
        QCOMPARE(m_window->navi->currentSubId(1), 19);
        QCOMPARE(area()->titleLabel->text(), QStringLiteral("Sendungen - Mein Programm"));
    }

    // Planning a broadcast of the shown list writes its local recording id into the row and
    // drops that row's cached tiles, and only that row's.
    void plannedBroadcastReachesItsRow()
    {
        showPage(18, 40);
        kalvoroDataModel* model = area()->model(40);
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(model->rowCount() >= 2);
        const QModelIndex row = model->index(0, 0);
        const QString id = row.data(kalvoroDataModel::IdRole).toString();
        const QString other = model->index(1, 0).data(kalvoroDataModel::IdRole).toString();
        auto* tiles = qobject_cast<AbstractViewDelegate*>(area()->listView->itemDelegate());
        QVERIFY(tiles);
        QPixmap tile(8, 8);
        tiles->imageToHash(id + "-180", &tile);
        tiles->imageToHash(other + "-180", &tile);
        QVERIFY(row.data(kalvoroDataModel::LocalRecordingIdRole).toString().isEmpty());

        const int planned = Database::instance()->_localRecordingFromBroadcast(row, row);
        QVERIFY(planned > 0);
        QCOMPARE(row.data(kalvoroDataModel::LocalRecordingIdRole).toString(), QString::number(planned));
        QVERIFY(!tiles->cachedKeys().contains(id + "-180"));
        QVERIFY(tiles->cachedKeys().contains(other + "-180"));
    }

    // The empty planned-recordings page shows its first help whole, over the list and inside
    // the window, at the window's start size and at its smallest; screen readers reach it.
    void firstHelpIsWholeInTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("start size (70 % of 1600x1000)") << QSize(1120, 700);
        QTest::newRow("smallest") << QSize(800, 500);
    }
    void firstHelpIsWholeInTheWindow()
    {
        QFETCH(QSize, size);
        m_window->resize(size.expandedTo(m_window->minimumSize()));
        AppHooks::instance()->setCurrentNavSubItem(11, 13);
        QTRY_COMPARE(area()->listView->model(), area()->model(13));
        QTRY_VERIFY(area()->findChild<FirstHelpPopup*>());
        auto* help = area()->findChild<FirstHelpPopup*>();
        QTRY_VERIFY(help->isVisible());
        QCOMPARE(help->area(), static_cast<QWidget*>(area()->listView));

        const QRect card(help->mapTo(m_window.get(), QPoint()), help->size());
        QVERIFY2(m_window->rect().contains(card), qPrintable(QString("%1,%2 %3x%4 in %5x%6")
                                                                 .arg(card.x())
                                                                 .arg(card.y())
                                                                 .arg(card.width())
                                                                 .arg(card.height())
                                                                 .arg(m_window->width())
                                                                 .arg(m_window->height())));
        QVERIFY(help->height() >= help->layout()->totalHeightForWidth(help->width()));
        for (QLabel* label : help->paragraphLabels()) {
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
            QVERIFY(help->rect().contains(label->geometry()));
        }
        // Over the list, not over the navigation or the filter panel.
        const QRect list(area()->listView->mapTo(m_window.get(), QPoint()), area()->listView->size());
        QVERIFY(card.left() >= list.left() && card.right() <= list.right());

        const QList<AccessibleTree::Node> nodes = AccessibleTree::nodes(m_window.get());
        QVERIFY(nodes.contains(AccessibleTree::Node(QAccessible::Heading, "Erste Schritte")));
        QVERIFY(nodes.contains(AccessibleTree::Node(
            QAccessible::Paragraph,
            "In Geplante Aufnahmen siehst du alle Sendungen, die in Zukunft aufgenommen werden sollen.")));
    }

    // Which lists reload when the core reports a change (pages by id; the shown page is 41).
    void coreReloadsReachTheLists_data()
    {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QList<int>>("reloaded");
        QTest::addColumn<QList<int>>("kept");
        QTest::newRow("favourite added") << "favourite" << QList<int>{1} << QList<int>{12, 13, 41};
        QTest::newRow("timer recording planned") << "timer" << QList<int>{12, 13, 41} << QList<int>{1};
        QTest::newRow("recording deleted") << "deleted" << QList<int>{12, 13} << QList<int>{1, 41};
    }

    void coreReloadsReachTheLists()
    {
        QFETCH(QString, caller);
        QFETCH(QList<int>, reloaded);
        QFETCH(QList<int>, kept);
        showPage(7, 41);
        QMap<int, QSharedPointer<QSignalSpy>> resets;
        for (int page : reloaded + kept)
            resets.insert(page,
                          QSharedPointer<QSignalSpy>::create(area()->model(page), &QAbstractItemModel::modelReset));

        if (caller == "favourite") {
            Database::instance()->onFavChanged(true, area()->model(41)->index(0, 0));
        } else if (caller == "timer") {
            TestPortal::setReply(m_portal, "sucheSendung", QJsonObject{{"status", 0}});
            Database::instance()->findBroadcast("4702", "20240102120000", "20240102130000",
                                                "dazivid|timer|T|4702|20240102120000|20240102130000");
        } else {
            QVERIFY(TestSql::exec("insert into localRecordings (recording_id,status,channelId,channelName,startTime,"
                                  "endTime,preTime,postTime,title,description,format) values "
                                  "('',2,'4701','S','20240101100000','20240101110000',0,0,'T','','')"));
            const QString id = TestSql::scalar("select max(id) from localRecordings").toString();
            QStandardItemModel rows;
            rows.appendRow(new QStandardItem(QStringLiteral("T")));
            rows.setData(rows.index(0, 0), id, kalvoroDataModel::IdRole);
            Database::instance()->deleteLocalRecording(rows.index(0, 0));
        }
        for (int page : reloaded)
            QTRY_VERIFY2(resets.value(page)->size() > 0, qPrintable(QString::number(page)));
        for (int page : kept)
            QCOMPARE(resets.value(page)->size(), 0);
    }
};

HALVANA_TEST_MAIN_GUI(tst_windowContent)
#include "tst_windowContent.moc"
