// The whole window as a user meets it, at its smallest and at 1600x1000, in both themes: every
// page opened by a click on the navigation bar, the wide bar, every dialog, the detail panes and
// the equalizer. From the widgets' geometry: no two visible controls overlap, each lies inside
// the window, no label, button or combo box shows less than its text needs, and no label draws
// its text past its room or under its icon. The wide bar is checked over each main entry, at the
// start size too. Each state is kept as a screenshot under <build>/screenshots/tst_windowLayout.
#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "data/ImageManager.h"
#include "data/LocalRecordingColumns.h"
#include "data/kalvoroDataModel.h"
#include "data/settingsBase.h"
#include "dialogs/settings.h"
#include "kit/Label.h"
#include "kit/PopupFactory.h"
#include "kit/PopupRegistry.h"
#include "kit/ShellHooks.h"
#include "kit/customButton.h"
#include "kit/popupWnd.h"
#include "shell/ContentWidget.h"
#include "shell/Navi.h"
#include "shell/PlayerMain.h"
#include "shell/playerWidget.h"
#include "support/LayoutCheck.h"
#include "support/Screenshot.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestPortal.h"
#include "views/AbstractListView.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>

#include <memory>

namespace {
// Laid over the window on purpose: popups (checked on their own), the first-help card, the
// spinner, the wide navigation bar (checked on its own) and the current tile's menu control (it
// draws nothing, over the spot its tile draws).
bool overlay(const QWidget* w)
{
    return w->inherits("popupWnd") || w->inherits("FirstHelpPopup") || w->inherits("WaitingSpinnerWidget")
           || (w->inherits("Navi") && static_cast<const Navi*>(w)->isBig()) || w->inherits("TileMenuButton");
}

LayoutCheck::Options windowOptions()
{
    LayoutCheck::Options o;
    o.skip = overlay;
    return o;
}

QString faultText(const QStringList& faults)
{
    return faults.join(QLatin1Char('\n'));
}
}

class tst_windowLayout : public QObject
{
    Q_OBJECT

    TestServer m_portal{QStringLiteral("portal_sim.py")};
    std::unique_ptr<PlayerMain> m_window;

    ContentWidget* area() const { return m_window->contentArea; }

    void shoot(const QString& name)
    {
        // What the window paints, as Qt renders it: a grab from the X server may still hold part
        // of the picture from before the last resize.
        const QString path = Screenshot::pathFor(name);
        QVERIFY2(m_window->grab().save(path, "PNG"), qPrintable(path));
    }

    // A click where the user would click: the widget under the middle of label gets it.
    QWidget* hitAt(Label* label) const
    {
        return m_window->childAt(label->mapTo(m_window.get(), label->rect().center()));
    }

    void clickEntry(Label* label)
    {
        // A row that unfolds takes its place within 150 ms.
        QTRY_VERIFY(hitAt(label) && (hitAt(label) == label || label->isAncestorOf(hitAt(label))));
        const QPoint centre = label->mapTo(m_window.get(), label->rect().center());
        QWidget* hit = m_window->childAt(centre);
        QVERIFY2(hit && (hit == label || label->isAncestorOf(hit)),
                 qPrintable(QStringLiteral("%1 is covered by %2")
                                .arg(LayoutCheck::describe(label), hit ? LayoutCheck::describe(hit) : QString())));
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(m_window.get(), centre));
    }

    void checkWindow(const QString& shot)
    {
        // Folding and unfolding run for 150 ms; the list grid fits itself after a resize.
        QTRY_COMPARE_WITH_TIMEOUT(faultText(LayoutCheck::check(m_window.get(), windowOptions())), QString(), 3000);
        shoot(shot);
    }

    // The wide bar the resting mouse brings up, with its texts, over each main entry in turn: every
    // sub entry shows its text whole, with its icon beside it, and the bar lies inside the window.
    void checkWideBar()
    {
        for (int slot = 0; slot < Navi::kSlots; ++slot) {
            Navi* bar = m_window->navi;
            Label* main = bar->mainItem(slot);
            if (!main)
                continue;
            clickEntry(main);
            QTRY_COMPARE(bar->currentMainId(), main->itemId);
            QEvent enter(QEvent::Enter);
            QCoreApplication::sendEvent(bar, &enter);
            QTRY_VERIFY(bar->bigNavi());
            QPointer<Navi> wide = bar->bigNavi();
            // 200 px is the usual width at zoom 100; the program's own texts in its fonts need 215 px.
            QTRY_COMPARE(wide->width(), 215);
            QTRY_COMPARE(wide->currentMainId(), main->itemId);
            for (Label* sub : wide->subItems(slot)) {
                QTRY_VERIFY(sub->isVisible());
                QCOMPARE(sub->text(), sub->accessibleName());
            }
            const QRect inWindow(wide->mapTo(m_window.get(), QPoint(0, 0)), wide->size());
            QVERIFY2(m_window->rect().contains(inWindow),
                     qPrintable(QStringLiteral("the wide bar %1x%2 leaves the window")
                                    .arg(inWindow.width())
                                    .arg(inWindow.height())));
            QTRY_COMPARE_WITH_TIMEOUT(faultText(LayoutCheck::check(wide.data())), QString(), 3000);
            shoot(QStringLiteral("wide-bar-%1x%2-%3")
                      .arg(m_window->width())
                      .arg(m_window->height())
                      .arg(main->accessibleName()));
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(wide.data(), &leave);
            QTRY_VERIFY(!wide);
        }
    }

    // A popup, once open: its own controls, and the popup inside the window.
    void checkPopup(QWidget* popup, const QString& shot)
    {
        QVERIFY(popup);
        auto* frame = qobject_cast<popupWnd*>(popup);
        QTRY_VERIFY(popup->isVisible() && !popup->size().isEmpty());
        if (frame)
            QTRY_VERIFY(!frame->isAnimating());
        // A pane shows a spinner until its details came: then its rows.
        const auto loading = [popup] {
            for (QWidget* spinner : popup->findChildren<QWidget*>())
                if (spinner->inherits("WaitingSpinnerWidget") && spinner->isVisibleTo(popup))
                    return true;
            return LayoutCheck::controls(popup).size() < 2;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!loading(), 10000);
        const QRect inWindow(popup->mapTo(m_window.get(), QPoint(0, 0)), popup->size());
        QVERIFY2(m_window->rect().contains(inWindow), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 leaves the window")
                                                                     .arg(LayoutCheck::describe(popup))
                                                                     .arg(inWindow.x())
                                                                     .arg(inWindow.y())
                                                                     .arg(inWindow.width())
                                                                     .arg(inWindow.height())));
        QTRY_COMPARE_WITH_TIMEOUT(faultText(LayoutCheck::check(popup)), QString(), 3000);
        shoot(shot);
    }

    // The bar's buttons and sliders take the clicks where they show (the equalizer is set while the
    // sound plays: its seek, pause and volume stay at hand).
    void checkBarReachable()
    {
        for (QWidget* control : LayoutCheck::controls(m_window->playerBar)) {
            if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QAbstractSlider*>(control))
                continue;
            QWidget* hit = m_window->childAt(control->mapTo(m_window.get(), control->rect().center()));
            QVERIFY2(hit == control || control->isAncestorOf(hit),
                     qPrintable(LayoutCheck::describe(control) + QStringLiteral(" lies under ")
                                + (hit ? LayoutCheck::describe(hit) : QStringLiteral("nothing"))));
        }
    }

    void closePopups()
    {
        PopupRegistry::instance()->closeAll();
        QTRY_VERIFY(PopupRegistry::instance()->popups().isEmpty());
        QTRY_VERIFY(!settings::current());
    }

    // The portal answers the detail request of the row with its own id (its fixture names another).
    void answerDetailsFor(const QString& action, const QModelIndex& row)
    {
        QFile file(TestEnv::sourceDir() + QStringLiteral("/tools/portal_fixtures/") + action + QStringLiteral(".json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject reply = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("reply")).toObject();
        const QString id = row.data(kalvoroDataModel::IdRole).toString();
        if (reply.contains(QStringLiteral("broadcast"))) {
            QJsonObject broadcast = reply.value(QStringLiteral("broadcast")).toObject();
            broadcast.insert(QStringLiteral("id"), id);
            reply.insert(QStringLiteral("broadcast"), broadcast);
        } else {
            reply.insert(QStringLiteral("id"), id.toLongLong());
        }
        TestPortal::setReply(m_portal, action, reply);
    }

    // The first row of a page, shown through the navigation so that the view fetches it.
    QModelIndex firstRow(int mainId, int page)
    {
        ShellHooks::instance()->navigate(mainId, page);
        kalvoroDataModel* model = area()->model(page);
        [&] {
            QTRY_COMPARE(area()->listView->model(), model);
            QTRY_VERIFY_WITH_TIMEOUT(model->rowCount() > 0 && model->pendingRequests == 0, 10000);
        }();
        return model->index(0, 0);
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInch(), double(TestEnv::kStandardDpi));
        QVERIFY2(TestPortal::start(m_portal), qPrintable(m_portal.errorText()));
        PlayerMain::setTrayAvailability([] { return true; });
    }

    void cleanup()
    {
        if (m_window)
            closePopups();
        m_window.reset();
        settingsBase::setTheme(QStringLiteral("Dark"));
        ImageManager::instance()->onThemeChanged();
    }

    // Each theme and size is a test function of its own, so that the sanitizer pass can run them
    // as separate CTest tests side by side (one pass through every state takes a minute there).
    void darkMinimum() { everyState(QStringLiteral("Dark"), true); }
    void dark1600x1000() { everyState(QStringLiteral("Dark"), false); }
    void lightMinimum() { everyState(QStringLiteral("Light"), true); }
    void light1600x1000() { everyState(QStringLiteral("Light"), false); }

private:
    // Every page, pane and dialog of the window in one theme, at its minimum size or at 1600x1000.
    void everyState(const QString& theme, bool smallest)
    {
        m_portal.post("/_sim/reset", "{}");
        TestDatabase::freshForWindow();
        settingsBase::setTheme(theme);
        // A planned recording tomorrow evening, for its page, its pane and the periodic dialog.
        {
            LocalRecordingColumns row;
            row.channelId = QStringLiteral("4701");
            row.channelName = QStringLiteral("Wellenkamm Hamburg 1");
            const QDateTime start(QDate::currentDate().addDays(1), QTime(20, 0));
            row.startTime = start.toString(QStringLiteral("yyyyMMddHHmmss"));
            row.endTime = start.addSecs(3600).toString(QStringLiteral("yyyyMMddHHmmss"));
            row.title = QStringLiteral("Abendjazz");
            row.genreText = QStringLiteral("Jazz");
            row.genreIds = QStringLiteral("[9]");
            QImage logo(4, 4, QImage::Format_ARGB32);
            logo.fill(Qt::blue);
            QVERIFY(Database::addLocalRecordingRow(row, logo) > 0);
        }
        m_window = std::make_unique<PlayerMain>();
        m_window->setUsageUploadAtStart(false);
        m_window->move(0, 0);
        m_window->show();
        QSignalSpy started(m_window.get(), &PlayerMain::startupDone);
        QVERIFY(started.wait(10000));
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Start-up asks for 70 % of the screen, which the window takes; its minimum also fits a
        // 1366x768 laptop with a panel.
        QCOMPARE(m_window->size(), QSize(1600 * 70 / 100, 1000 * 70 / 100));
        QVERIFY2(m_window->minimumSize().width() <= 1366 && m_window->minimumSize().height() <= 768 - 48,
                 qPrintable(QStringLiteral("%1x%2").arg(m_window->minimumWidth()).arg(m_window->minimumHeight())));
        QTRY_COMPARE(area()->listView->model(), area()->model(39));
        // The wide bar at the size the window starts at; the minimum functions check it at the smallest.
        if (!smallest)
            checkWideBar();
        if (QTest::currentTestFailed())
            return;
        const QSize size = smallest ? m_window->minimumSize() : QSize(1600, 1000);
        m_window->resize(size);
        QTRY_COMPARE(m_window->size(), size);

        // Every page through the bar: each main entry, then each of its sub entries.
        for (int slot = 0; slot < Navi::kSlots; ++slot) {
            Navi* bar = m_window->navi;
            if (!bar->mainItem(slot))
                continue;
            clickEntry(bar->mainItem(slot));
            QTRY_COMPARE(bar->currentMainId(), bar->mainItem(slot)->itemId);
            for (Label* sub : bar->subItems(slot)) {
                QTRY_VERIFY(sub->isVisible());
                QTRY_VERIFY(QRect(QPoint(0, 0), bar->size()).contains(QRect(sub->mapTo(bar, QPoint()), sub->size())));
                clickEntry(sub);
                QTRY_COMPARE(area()->listView->model(), area()->model(sub->itemId));
                QTRY_COMPARE_WITH_TIMEOUT(area()->model(sub->itemId)->pendingRequests, 0, 10000);
                checkWindow(QStringLiteral("page-%1").arg(sub->itemId));
            }
        }

        checkWideBar();
        if (QTest::currentTestFailed())
            return;

        // Settings, every page.
        m_window->navi->settingsItem()->emulateClick();
        QPointer<settings> dialog = settings::current();
        QVERIFY(dialog);
        for (int page = 0; page < settings::PageCount; ++page) {
            dialog->pageList()->setCurrentIndex(dialog->pageList()->model()->index(page, 0));
            QTRY_COMPARE(dialog->pageStack()->currentIndex(), page);
            checkPopup(dialog, QStringLiteral("settings-%1").arg(page));
        }
        closePopups();

        // The equalizer, from its button on the bar.
        m_window->playerBar->findChild<customButton*>(QStringLiteral("eqBtn"))->click();
        QTRY_VERIFY(PopupRegistry::instance()->popups().size() == 1);
        checkPopup(PopupRegistry::instance()->popups().first(), QStringLiteral("equalizer"));
        checkBarReachable();
        closePopups();

        PopupFactory* factory = ShellHooks::instance()->popups();
        QWidget* host = ShellHooks::instance()->contentHost();
        QWidget* main = ShellHooks::instance()->mainWindow();
        const QModelIndex broadcast = firstRow(18, 40);
        const QModelIndex podcast = firstRow(7, 41);
        const QModelIndex planned = firstRow(11, 13);
        const QModelIndex station = firstRow(0, 39);
        answerDetailsFor(QStringLiteral("getStationDetailRaw"), station);
        answerDetailsFor(QStringLiteral("getBroadcastDetail"), broadcast);
        answerDetailsFor(QStringLiteral("getPodcastDetails"), podcast);

        struct Opening
        {
            const char* name;
            std::function<QWidget*()> open;
        };
        const QList<Opening> openings = {
            {"addStation", [&] { return factory->addStation(main); }},
            {"addPodcast", [&] { return factory->addPodcast(main); }},
            {"manualRecording", [&] { return factory->manualRecording(host, station); }},
            {"stationDetails", [&] { return factory->stationDetails(main, station); }},
            {"broadcastDetails", [&] { return factory->broadcastDetails(main, broadcast); }},
            {"podcastDetails", [&] { return factory->podcastDetails(main, podcast); }},
            {"localrecordingDetails", [&] { return factory->localrecordingDetails(main, planned); }},
            {"regularRecording", [&] { return factory->regularRecording(host, planned); }},
        };
        for (const Opening& o : openings) {
            QPointer<QWidget> popup = o.open();
            checkPopup(popup, QString::fromLatin1(o.name));
            closePopups();
        }
    }
};

HALVANA_TEST_MAIN_GUI(tst_windowLayout)
#include "tst_windowLayout.moc"
