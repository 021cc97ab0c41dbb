/*
 * Checks the detail pane of a recording held on the server: its buttons and pictures by status,
 * the download, removal and the periodic toggle. The portal holds back its detail answers, and the
 * tests emit the Database signal themselves, which decides when and with what data a pane is
 * filled. Download states are written into the shared cloudRecordingManager and announced by its
 * signals. That manager outlives each pane, so tests that put an entry into it take it out again.
 * Results are read from the pane, the shell's noted calls and the portal's received requests.
 */
#include "DetailPaneFixture.h"

#include "data/Database.h"
#include "data/cloudRecordingManager.h"
#include "kit/animPicture.h"
#include "support/TestMain.h"
#include "support/TestSql.h"
#include "views/cloudrecordingDetails.h"
#include "views/starRating.h"

#include <QPointer>

using R = kalvoroDataModel;
using PaneTest::buttons;
using PaneTest::click;
using PaneTest::isOpen;

class tst_cloudrecordingDetails : public QObject
{
    Q_OBJECT

    PaneFixture f;
    TestServer& portal = f.portal;
    PopupTestHost& host = f.host;
    PaneShell& shell = f.shell;
    RoleRows rows;
    // A model apart from the list's rows, so an index taken from the store's answer can be told
    // from one taken from the list.
    RoleRows answers;

    // Builds one row for the list or for the store's answer. A groupId of 0 means not periodic,
    // and 5400 seconds show as "01:30:00 Stunden".
    static QHash<int, QVariant> recording(const QString& id, int status, int groupId = 0)
    {
        return ViewTest::row({{R::IdRole, id},
                              {R::NameRole, "Mitschnitt"},
                              {R::RecordingStatusRole, status},
                              {R::DurationRole, 5400},
                              {R::GroupIdRole, groupId},
                              {R::ItemTypeRole, 2}});
    }

    // A pane for a list row of the recording, filled by the store's answer and open.
    cloudrecordingDetails* openPane(const QHash<int, QVariant>& record)
    {
        rows.replace({record});
        answers.replace({record});
        auto* pane = qobject_cast<cloudrecordingDetails*>(
            shell.factory.PopupFactory::cloudrecordingDetails(&host, rows.index(0, 0)));
        // Emitting the answer makes sense only for an existing pane. As in other helpers with a
        // return value, nullptr stands for failure and the caller checks it.
        if (!pane)
            return nullptr;
        // The signal is emitted by hand because init() holds the portal's reply. The pane must
        // already exist here, or nobody would receive it.
        emit Database::instance()->cloudrecordingsDetailResp(answers.index(0, 0));
        if (!PaneTest::waitOpen(pane))
            return nullptr;
        return pane;
    }

    // Joins the visible pictures in a fixed order, for example "ok periodic". The pane has to be
    // open, since a Qt widget counts as visible only when its parents are.
    static QString pictures(cloudrecordingDetails* pane)
    {
        QStringList shown;
        if (pane->okPicture()->isVisible())
            shown << "ok";
        if (pane->warningPicture()->isVisible())
            shown << "warning";
        if (pane->errorPicture()->isVisible())
            shown << "error";
        if (pane->periodicPicture()->isVisible())
            shown << "periodic";
        return shown.join(' ');
    }

    // Puts a download state into the manager as if a download had reported it. The signal carries
    // just the id, so the table must be changed before it is emitted, or receivers would look up
    // the old value.
    static void progress(const QString& id, int value)
    {
        cloudRecordingManager* manager = cloudRecordingManager::instance();
        // No download is expressed by a missing entry, not by a stored value.
        if (value == cloudRecordingManager::NoDownload)
            manager->progressTable.remove(id);
        else
            manager->progressTable.insert(id, value);
        emit manager->updateProgress(id);
    }

private slots:
    void initTestCase() { QVERIFY(f.setUp()); }

    void cleanupTestCase() { f.tearDown(); }

    void init()
    {
        // The fixture is reset first and the hold is set afterwards, so that it applies to the
        // test about to run.
        f.reset();
        // The store's own lookups stay unanswered; the tests answer for it.
        TestPortal::fault(portal, "getRecordingDetail", "hold");
        // A copy left by byStatus() for recording 55 would switch the buttons of later tests from
        // download to listen.
        TestSql::exec("delete from localRecordings");
    }

    void cleanup() { QVERIFY(PaneFixture::closeAll()); }

    // Status -> buttons and picture.
    void byStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("groupId");
        QTest::addColumn<bool>("copied"); // a local copy exists
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("pictures");
        // Hidden buttons are listed too, marked with "hidden". The listen and download buttons
        // both exist in a finished recording's pane, and only one of them is visible.
        const QStringList notCopied{"Anhoeren 11 hidden", "Herunterladen 8", "Loeschen 10"};
        QTest::newRow("finished, no local copy") << 2 << 0 << false << notCopied << "ok";
        QTest::newRow("finished, local copy")
            << 2 << 0 << true << QStringList{"Anhoeren 11", "Herunterladen 8 hidden", "Loeschen 10"} << "ok";
        QTest::newRow("finished, disk full") << 3 << 0 << false << notCopied << "ok";
        // Status 4 gets the buttons of a finished recording but the error picture, so buttons and
        // picture have to be chosen separately.
        QTest::newRow("finished with status 4") << 4 << 0 << false << notCopied << "error";
        QTest::newRow("failed, no stream") << -2 << 0 << false << notCopied << "error";
        QTest::newRow("running") << 1 << 0 << false << QStringList{"Abbrechen 9", "Regelmaessig 12"} << "ok";
        QTest::newRow("planned") << 0 << 0 << false << QStringList{"Loeschen 10", "Regelmaessig 12"} << "ok";
        // A warning replaces the "ok" picture but leaves the buttons of a planned recording
        // unchanged. The overlapping case behaves the same.
        QTest::newRow("planned, disk low")
            << 5 << 0 << false << QStringList{"Loeschen 10", "Regelmaessig 12"} << "warning";
        QTest::newRow("planned, overlapping")
            << -7 << 0 << false << QStringList{"Loeschen 10", "Regelmaessig 12"} << "warning";
        // Any group id other than 0 would do. The periodic picture is shown in addition to the
        // status picture, not in its place.
        QTest::newRow("planned, periodic")
            << 0 << 7 << false << QStringList{"Loeschen 10", "nicht mehr Regelmaessig 13"} << "ok periodic";
    }

    void byStatus()
    {
        QFETCH(int, status);
        QFETCH(int, groupId);
        QFETCH(bool, copied);
        QFETCH(QStringList, buttons);
        QFETCH(QString, pictures);
        // The copy is found by recording_id, which matches the server's id 55. Its own id, 301,
        // plays no part in the result. It must be inserted before the pane opens.
        if (copied)
            QVERIFY(TestSql::exec("insert into localRecordings (id, recording_id, status) values (301, '55', 2)"));
        QPointer<cloudrecordingDetails> pane = openPane(recording("55", status, groupId));
        QVERIFY(pane);
        QCOMPARE(PaneTest::buttons(pane), buttons);
        // The fetched string hides the member function of the same name, so this-> is needed here,
        // as it is for progress() further down.
        QCOMPARE(this->pictures(pane), pictures);
        QCOMPARE(pane->statusText()->text(), Database::getRecordingStatusText(status));
        QVERIFY(pane->statusText()->isVisible());
        QCOMPARE(pane->durationLine()->text(), QStringLiteral("01:30:00 Stunden"));
        QVERIFY(!pane->rating()->isVisible());
    }

    // Download progress and its end show on the pane's own buttons; other ids change nothing.
    void download_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("progress");
        // Three outcomes share one number: -1 reports no end, 0 a failed download and 1 a
        // successful one.
        QTest::addColumn<int>("done"); // -1: no end reported, else ok
        QTest::addColumn<QString>("downloadText");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("message");
        const QStringList waiting{"Anhoeren 11 hidden", "Herunterladen 8", "Loeschen 10"};
        const QStringList copied{"Anhoeren 11", "Herunterladen 8 hidden", "Loeschen 10"};
        QTest::newRow("42 %") << "55" << 42 << -1 << "42 %"
                              << QStringList{"Anhoeren 11 hidden", "42 % 8", "Loeschen 10"} << "";
        // A negative value is a state and not a percentage, so the button must keep its normal
        // text and not show "-5 %".
        QTest::newRow("details asked") << "55" << -5 << -1 << "Herunterladen" << waiting << "";
        // The listen button appears here although localRecordings holds no copy, so the change
        // comes from the manager's signal alone.
        QTest::newRow("no download any more") << "55" << -1 << -1 << "Herunterladen" << copied << "";
        // Both the progress and the successful end belong to recording 56, so the pane of
        // recording 55 must stay as it was opened.
        QTest::newRow("another recording") << "56" << 42 << 1 << "Herunterladen" << waiting << "";
        // The download button keeps its last text, "42 %", because it is hidden once the copy
        // exists. After a failure it stays visible and so gets "Herunterladen" back.
        QTest::newRow("done") << "55" << 42 << 1 << "42 %" << QStringList{"Anhoeren 11", "42 % 8 hidden", "Loeschen 10"}
                              << "";
        QTest::newRow("failed") << "55" << 42 << 0 << "Herunterladen" << waiting
                                << "Fehler: Datei konnte nicht heruntergeladen werden";
    }

    void download()
    {
        QFETCH(QString, id);
        QFETCH(int, progress);
        QFETCH(int, done);
        QFETCH(QString, downloadText);
        QFETCH(QStringList, buttons);
        QFETCH(QString, message);
        QPointer<cloudrecordingDetails> pane = openPane(recording("55", 2));
        QVERIFY(pane);
        this->progress(id, progress);
        if (done >= 0)
            emit cloudRecordingManager::instance()->done(id, done == 1);
        // The manager is shared by all rows, so the entry is removed before a check can leave the
        // function early. No signal follows, so the pane keeps what it shows.
        cloudRecordingManager::instance()->progressTable.remove(id);
        QCOMPARE(pane->downloadButton()->text(), downloadText);
        QCOMPARE(PaneTest::buttons(pane), buttons);
        PlayerPopup* popup = PaneTest::message();
        // Title and text are joined into one string, and a missing popup counts as an empty one.
        // One comparison thus covers both the failing row and those that expect no message.
        QCOMPARE(popup ? popup->titleLabel()->text() + ": " + popup->textLabel()->text() : QString(), message);
        if (popup)
            QCOMPARE(popup->parentWidget(), pane.data());
    }

    // "Herunterladen" starts the download; "Anhoeren" plays the recording and keeps the pane.
    void downloadAndListen()
    {
        QPointer<cloudrecordingDetails> pane = openPane(recording("77", 2));
        QVERIFY(pane);
        click(pane, contextMenu::DOWNLOAD);
        // Right after the click the manager has only asked for the recording's details; no
        // percentage exists yet.
        QCOMPARE(cloudRecordingManager::instance()->getProgress("77"), int(cloudRecordingManager::DetailsRequested));
        // Taken out at once, so that the entry does not stay in the shared manager after this
        // test.
        cloudRecordingManager::instance()->progressTable.remove("77");
        shell.calls.clear();
        click(pane, contextMenu::LISTEN_RECORDING);
        QCOMPARE(shell.calls, QStringList{"play id 77"});
        QVERIFY(isOpen(pane));
    }

    // Deleting and cancelling send the same request and close the pane at once.
    void remove_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        // Code 9 cancels and code 10 deletes. The request carries only the id, so the portal
        // cannot tell the two apart.
        QTest::newRow("cancel a running recording") << 1 << 9;
        QTest::newRow("delete a planned one") << 0 << 10;
        QTest::newRow("delete a finished one") << 2 << 10;
    }

    void remove()
    {
        QFETCH(int, status);
        QFETCH(int, code);
        QPointer<cloudrecordingDetails> pane = openPane(recording("55", status));
        QVERIFY(pane);
        click(pane, code);
        // The pane goes first and the feedback popup is read afterwards, so the popup must not be
        // deleted along with the pane.
        QTRY_VERIFY(pane.isNull());
        QVERIFY(PaneTest::feedback());
        QTRY_COMPARE(PaneTest::feedback()->textLabel()->text(), QStringLiteral("Aufnahme erfolgreich entfernt"));
        // The outer parentheses are needed because the preprocessor would otherwise split the
        // macro's arguments at the comma inside the braces.
        QCOMPARE(PaneTest::sent(portal, "removeRecording"), (QList<QJsonObject>{QJsonObject{{"id", "55"}}}));
    }

    // The periodic toggle flips only when the server took the change; id "0" sends nothing.
    void periodicToggle_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("groupId");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("periodic"); // sent; empty: nothing
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("pictures");
        QTest::newRow("make periodic") << "55" << 0 << false << "SERIES"
                                       << "nicht mehr Regelmaessig 13"
                                       << "ok periodic";
        // After an error the button and pictures must match the state before the click, which
        // shows that the pane does not flip ahead of the answer.
        QTest::newRow("make periodic fails") << "55" << 0 << true << "SERIES"
                                             << "Regelmaessig 12"
                                             << "ok";
        QTest::newRow("stop periodic") << "55" << 7 << false << "NONE"
                                       << "Regelmaessig 12"
                                       << "ok";
        QTest::newRow("stop periodic fails") << "55" << 7 << true << "NONE"
                                             << "nicht mehr Regelmaessig 13"
                                             << "ok periodic";
        QTest::newRow("recording id 0") << "0" << 0 << false << ""
                                        << "Regelmaessig 12"
                                        << "ok";
    }

    void periodicToggle()
    {
        QFETCH(QString, id);
        QFETCH(int, groupId);
        QFETCH(bool, fails);
        QFETCH(QString, periodic);
        QFETCH(QString, button);
        QFETCH(QString, pictures);
        // The fault has to be in place before the click sends the request. It makes the portal
        // answer with an HTTP error.
        if (fails)
            TestPortal::fault(portal, "changeRecording", "http500");
        QPointer<cloudrecordingDetails> pane = openPane(recording(id, 0, groupId));
        QVERIFY(pane);
        shell.calls.clear();
        // The pane offers just one of the two codes: 13 when the group id is set, 12 when it is 0.
        click(pane, groupId ? contextMenu::STOP_REGULAR : contextMenu::MAKE_REGULAR);
        if (periodic.isEmpty()) {
            QVERIFY(!PaneTest::feedback());
            QCOMPARE(PaneTest::sent(portal, "changeRecording"), QList<QJsonObject>{});
        } else {
            QPointer<serverResponseFeedback> feedback = PaneTest::feedback();
            QVERIFY(feedback);
            // The spy is attached right after the click, before the event loop runs again, so the
            // portal's answer cannot arrive unnoticed.
            QSignalSpy done(feedback.data(), &serverResponseFeedback::done);
            QVERIFY(done.wait(PaneTest::kPaneMs));
            QCOMPARE(PaneTest::sent(portal, "changeRecording"),
                     (QList<QJsonObject>{QJsonObject{{"id", id}, {"periodic", periodic}}}));
            // The list is reloaded only after a successful change. A failed one has altered
            // nothing that the list would show.
            QCOMPARE(shell.calls.contains("reload"), !fails);
        }
        // The toggle is the last button of a planned recording, so its text and code tell which
        // way it now points.
        QCOMPARE(PaneTest::buttons(pane).last(), button);
        QCOMPARE(this->pictures(pane), pictures);
        QVERIFY(isOpen(pane));
    }

    // Opened by id, the pane asks for that recording afresh and takes only its answer, once.
    void openedById()
    {
        // No list row is involved here, so the pane has nothing but the id until an answer
        // arrives.
        QPointer<cloudrecordingDetails> pane = qobject_cast<cloudrecordingDetails*>(
            shell.factory.PopupFactory::cloudrecordingDetailsById(&host, QStringLiteral("55")));
        QVERIFY(pane);
        QTRY_COMPARE(PaneTest::sent(portal, "getRecordingDetail"), (QList<QJsonObject>{QJsonObject{{"id", "55"}}}));
        // A foreign recording, the wanted one as finished, and the wanted one again as running.
        // The different statuses reveal which answer was taken.
        answers.replace({recording("56", 1), recording("55", 2), recording("55", 1)});
        Database* db = Database::instance();
        emit db->cloudrecordingsDetailResp(answers.index(0, 0));
        // An invalid index carries no id and must be ignored like the foreign recording. The pane
        // stays unfilled and goes on waiting.
        emit db->cloudrecordingsDetailResp(QModelIndex());
        QVERIFY(!pane->detailsShown());
        emit db->cloudrecordingsDetailResp(answers.index(1, 0));
        emit db->cloudrecordingsDetailResp(answers.index(2, 0));
        QVERIFY(pane->detailsShown());
        // The pane keeps the index of the first match, row 1. Had it taken the later answer, the
        // buttons below would be "Abbrechen 9" and "Regelmaessig 12".
        QCOMPARE(pane->paneIndex(), answers.index(1, 0));
        QTRY_VERIFY(isOpen(pane));
        QCOMPARE(PaneTest::buttons(pane), (QStringList{"Anhoeren 11 hidden", "Herunterladen 8", "Loeschen 10"}));
    }
};

HALVANA_TEST_MAIN_GUI(tst_cloudrecordingDetails)
#include "tst_cloudrecordingDetails.moc"
