/*
 * Puts the cloud account page, the fill-level bar, the status widget and its popup through their
 * paces against a scripted portal. Cases that need a certain getCloudSpace reply set it with
 * answer(), then drive a widget by click or key and compare three places: the requests the portal
 * recorded, the rows in sys_val and the widget itself. init() gives a case a reset portal, a fresh
 * database and an empty list of opened links, and cleanup() closes the popups on the shared host
 * window. A method ending in _data supplies the rows for the test of the same name.
 */
#include "../ui/FakeContentHooks.h"
#include "../ui/PopupTestHost.h"
#include "base/Globals.h"
#include "data/Database.h"
#include "data/DownloadManager.h"
#include "data/settingsBase.h"
#include "dialogs/CloudStatusBig.h"
#include "dialogs/FunkwolkeTab.h"
#include "dialogs/cloudStatus.h"
#include "dialogs/cloudStatusImg.h"
#include "kit/Label.h"
#include "kit/LineEdit.h"
#include "kit/LinkOpener.h"
#include "kit/PopupRegistry.h"
#include "kit/WaitingSpinnerWidget.h"
#include "kit/animPicture.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QSqlQuery>

namespace {
// Asks the table by SQL rather than through the settings getters, so a test sees what was really
// written. A missing key and a failed query both give a null string, which compares equal to an
// empty one.
QString stored(const QString& key)
{
    QSqlQuery q;
    q.prepare("select value from sys_val where key = ?");
    q.addBindValue(key);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

// Quota, used and planned, in the same order as the "expected" lists in the data tables.
QStringList status()
{
    return {stored("fw_quota"), stored("fw_used"), stored("fw_planned")};
}

// Waits until the registry is empty, because a closing popup can stay listed for a while. When the
// wait fails, QTRY_VERIFY returns from this helper only, and the calling method goes on.
void closeAll()
{
    PopupRegistry::instance()->closeAll();
    QTRY_VERIFY(PopupRegistry::instance()->popups().isEmpty());
}

// Whether the text lies anywhere in the database file or its write-ahead log.
bool inStoreFiles(const QByteArray& text)
{
    const QString path = Database::databaseFilePath();
    // In write-ahead mode SQLite keeps recent commits in the -wal file until a checkpoint, so the
    // main file alone could miss a text just written. A file that can't be opened counts as not
    // holding the text.
    for (const QString& p : {path, path + "-wal"}) {
        QFile f(p);
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text))
            return true;
    }
    return false;
}
}

// Qt Test calls the private slots in the order they are declared: initTestCase() and
// cleanupTestCase() once around the run, init() and cleanup() around each case and each data row.
class tst_cloudWidgets : public PortalTestCase
{
    Q_OBJECT

    PopupTestHost host;
    // Takes the host's address and so stands after it: members are built in the order of
    // declaration and destroyed in reverse.
    FakeContentHooks hooks{&host};
    // Links in the order they were clicked; init() empties the list, so a case can compare by
    // index.
    QList<QUrl> opened;

    // Sets the portal's answer: a JSON object, or any other body.
    void answer(const QString& reply)
    {
        // "transport" is a marker from the data tables, not a body: the request then fails with
        // the http500 fault. A text starting with a brace is sent as a JSON object, and anything
        // else, such as "Wartungsarbeiten", goes out as it stands.
        if (reply == "transport")
            fault("getCloudSpace", "http500");
        else if (reply.startsWith('{'))
            setReply("getCloudSpace", QJsonDocument::fromJson(reply.toUtf8()).object());
        else
            setRawReply("getCloudSpace", reply);
    }

    // Counts from the portal's reset in init(), so cases compare absolute numbers.
    int sent() { return requests("getCloudSpace").size(); }

private slots:
    void initTestCase()
    {
        PopupTest::standardZoom();
        QVERIFY(startPortal());
        QVERIFY(host.showActive());
        AppHooks::install(&hooks);
        // The handler captures this test object, so cleanupTestCase() has to take it out again
        // before the object goes.
        LinkOpener::setHandler([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }

    void cleanupTestCase()
    {
        // Popups go first, while hooks and link handler are still in place. Both registrations are
        // global and point into this object, so they must not outlive it.
        closeAll();
        AppHooks::install(nullptr);
        LinkOpener::setHandler({});
    }

    void init()
    {
        PopupTest::pointerAway();
        // Key and focus checks need an active window, and an earlier case may have left the host
        // without activation.
        if (!host.isActiveWindow())
            QVERIFY(host.showActive());
        resetPortal();
        // The reset has to come before the setting below, which a fresh store would otherwise
        // lose.
        TestDatabase::fresh();
        // The first account status asks once whether to sync: answered here already.
        Database::instance()->SetDBSettings("CFG_already_synced_cloud_user", "ja");
        opened.clear();
    }

    // Runs after a failed case too, so a popup left open by an early return doesn't reach the next
    // case.
    void cleanup() { closeAll(); }

    // ---- account page

    void pageLoadStartsNoTimer()
    {
        // The account must be stored before the page is built, since the page reads it while it is
        // constructed. The blanks around the password are there to show that it isn't trimmed.
        settingsBase::setUseCloud(true);
        settingsBase::setCloudUser("hoerer@example.org");
        settingsBase::setCloudPass(" geheim ");
        FunkwolkeTab page(&host);
        // Filling the edits from the settings must not count as typing, or the timer would send a
        // second check after the one made on opening.
        QVERIFY(!page.checkTimer()->isActive());
        QVERIFY(page.useCloudBox()->isChecked());
        QCOMPARE(page.userEdit()->text(), QString("hoerer@example.org"));
        QCOMPARE(page.passEdit()->text(), QString(" geheim "));
        QCOMPARE(page.passEdit()->echoMode(), QLineEdit::Password);
        // One check when it opens, with the stored account.
        QTRY_COMPARE(sent(), 1);
        const QJsonObject req = requests("getCloudSpace")[0].toObject().value("json").toObject();
        QCOMPARE(req.value("user").toString(), QString("hoerer@example.org"));
        // Lets the reply arrive before the page, a local object, is destroyed.
        QTRY_VERIFY(!page.spinner()->isSpinning());
    }

    void keystrokesGiveOneCheck()
    {
        FunkwolkeTab page(&host);
        page.show();
        // The check made on opening has to finish first, so that the one caused by typing is
        // clearly the second request.
        QTRY_COMPARE(sent(), 1);
        QTRY_VERIFY(!page.spinner()->isSpinning());
        // The switch is off in a fresh store, and the click turns it on. This comes before the
        // typing because the edits are disabled while it is off.
        page.useCloudBox()->click();
        QCOMPARE(stored("fw_useCloud"), QString("1"));
        QVERIFY(!page.checkTimer()->isActive()); // the switch alone checks nothing

        // Attached before the first key, so no timeout can slip by uncounted.
        QSignalSpy fired(page.checkTimer(), &QTimer::timeout);
        page.userEdit()->setFocus();
        // Eight keys here and four in the password make twelve changes, which together may cause
        // one timeout. The two leading blanks test the trimming of the account.
        QTest::keyClicks(page.userEdit(), "  a@b.de");
        QTest::keyClicks(page.passEdit(), "pw x");
        QVERIFY(page.checkTimer()->isActive());
        QCOMPARE(page.checkTimer()->interval(), 500);
        QCOMPARE(fired.size(), 0);
        QCOMPARE(sent(), 1);
        QVERIFY(fired.wait(2000));
        QTRY_COMPARE(sent(), 2);
        // 700 ms is longer than the 500 ms interval, so a timer that was still running would fire
        // within this wait.
        QVERIFY(!fired.wait(700));
        QCOMPARE(sent(), 2);

        // Account trimmed, password as typed, and never in the settings table or the file.
        QCOMPARE(stored("fw_user"), QString("a@b.de"));
        // The getter finds the password although sys_val has none under fw_pass: it comes from the
        // keyring, which the next two lines check from both sides.
        QCOMPARE(settingsBase::getCloudPass(), QString("pw x"));
        QCOMPARE(stored("fw_pass"), QString());
        QCOMPARE(TestDatabase::keyring().entries.value("fw_pass"), QString("pw x"));
        const QJsonObject req = requests("getCloudSpace")[1].toObject().value("json").toObject();
        QCOMPARE(req.value("pw").toString(), QString("pw x"));
        // The raw bytes are searched as well, because SQLite can leave deleted text in freed pages
        // where no query would show it.
        QVERIFY(!inStoreFiles("pw x"));

        // Unticking disables both fields and keeps their text.
        page.useCloudBox()->click();
        QCOMPARE(stored("fw_useCloud"), QString("0"));
        QVERIFY(!page.userEdit()->isEnabled());
        QVERIFY(!page.passEdit()->isEnabled());
        // The edit still has its leading blanks: the trimming applied to the stored value, not to
        // the text on the page.
        QCOMPARE(page.userEdit()->text(), QString("  a@b.de"));
    }

    void pageReplies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("plus"); // cl_isplus after the reply, starting from "1"
        QTest::newRow("accepted") << R"({"status":0,"quota":36000,"used":600,"planned":1200,"plusUser":true})"
                                  << QStringList{"36000", "600", "1200"} << true << "1";
        QTest::newRow("accepted, not plus") << R"({"status":0,"quota":3600,"used":0,"planned":0,"plusUser":false})"
                                            << QStringList{"3600", "0", "0"} << true << "0";
        // Status 2 comes with plausible figures on purpose: they must be dropped for three times
        // -1. The plus flag stays "1", in line with the plusUser in the reply.
        QTest::newRow("refused") << R"({"status":2,"quota":36000,"used":600,"planned":1200,"plusUser":true})"
                                 << QStringList{"-1", "-1", "-1"} << false << "1";
        // A body without plusUser turns the flag from "1" to "0", here and in the next row.
        QTest::newRow("not JSON") << "Wartungsarbeiten" << QStringList{"-1", "-1", "-1"} << false << "0";
        QTest::newRow("transport failure") << "transport" << QStringList{"-1", "-1", "-1"} << false << "0";
    }

    void pageReplies()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, expected);
        QFETCH(bool, online);
        QFETCH(QString, plus);
        // Starts from true, so that a "0" in the store can only come from handling the reply.
        settingsBase::SetIsPlus(true);
        answer(reply);
        // Building the page sends the check, so the answer has to be in place by now.
        FunkwolkeTab page(&host);
        QTRY_VERIFY(!page.spinner()->isSpinning());
        QCOMPARE(status(), expected);
        QCOMPARE(Database::instance()->IsUserOnline(), online);
        // The page is never shown, so isVisible() would be false for everything on it;
        // isVisibleTo() asks whether the picture would appear along with the page.
        QVERIFY(page.statusPicture()->isVisibleTo(&page));
        QCOMPARE(stored("cl_isplus"), plus);
    }

    void pageLinks()
    {
        FunkwolkeTab page(&host);
        // The order matters below: new account, forgotten password, cloud information.
        const QList<Label*> links = page.links();
        QCOMPARE(links.size(), 3);
        for (Label* link : links) {
            QVERIFY(!link->accessibleName().isEmpty());
            link->emulateClick();
        }
        QCOMPARE(opened.size(), 3);
        // The account page adds skin_id to two of its links; the same two links in the login popup
        // go without it, see loginView().
        QCOMPARE(opened[0].query(), QString("site=newcloudaccount&skin_id=2019101"));
        QCOMPARE(opened[1].query(), QString("site=forgotpw"));
        QCOMPARE(opened[2].query(), QString("site=cloudinfo&skin_id=2019101"));
        QCOMPARE(opened[0].host(), PortalUrl::base().host());
        QCOMPARE(page.syncButton()->accessibleName(), QString("Daten mit der Cloud abgleichen"));
    }

    // ---- fill-level bar

    void barLayers_data()
    {
        // Values are seconds. A quota of 36000 on the 600 pixel bar makes 60 seconds a pixel, so
        // the row with 9000 used and 9000 planned fills up to pixel 150 and plans up to pixel 300.
        QTest::addColumn<int>("used");
        QTest::addColumn<int>("planned");
        QTest::addColumn<int>("quota");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("overflow");
        QTest::addColumn<int>("plannedShown");
        QTest::addColumn<int>("fullTo");    // seconds the full layer reaches
        QTest::addColumn<int>("plannedTo"); // seconds the planned layer reaches
        QTest::newRow("empty") << 0 << 0 << 36000 << true << false << 0 << 0 << 0;
        QTest::newRow("used and planned") << 9000 << 9000 << 36000 << true << false << 9000 << 9000 << 18000;
        // 30000 + 9000 is 3000 over the quota. The planned part gives way by that much, 9000 -
        // 3000 = 6000, and its layer ends exactly at the quota.
        QTest::newRow("planned cut by overflow") << 30000 << 9000 << 36000 << true << true << 6000 << 30000 << 36000;
        // The used time alone exceeds the quota, so nothing planned is left to show and the full
        // layer stops at 36000 rather than 39600.
        QTest::newRow("used over quota") << 39600 << 0 << 36000 << true << true << 0 << 36000 << 36000;
        // A quota of 0 or -1 means offline. The planned value then passes through uncut, and the
        // two layer columns are not read because the test returns early.
        QTest::newRow("offline") << 100 << 100 << 0 << false << false << 100 << 0 << 0;
        QTest::newRow("refused") << -1 << -1 << -1 << false << false << -1 << 0 << 0;
    }

    void barLayers()
    {
        QFETCH(int, used);
        QFETCH(int, planned);
        QFETCH(int, quota);
        QFETCH(bool, online);
        QFETCH(bool, overflow);
        QFETCH(int, plannedShown);
        QFETCH(int, fullTo);
        QFETCH(int, plannedTo);

        cloudStatusImg bar(&host, Qt::Horizontal);
        bar.show();
        bar.resize(600, 40);
        QVERIFY(!bar.isEnabled());
        QCOMPARE(bar.barWidth(), 600);
        bar.OnValueChanged(used, planned, quota);
        QCOMPARE(bar.isOnline(), online);
        QCOMPARE(bar.isOverflow(), overflow);
        QCOMPARE(bar.plannedShown(), plannedShown);
        const QImage out = bar.output();
        QCOMPARE(out.size(), QSize(600, 40));
        if (!online) {
            // Only the bubble, centred.
            const QImage bubble = bar.bubble().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // One pixel in the middle of the bubble stands for the whole of it; a pixel near the
            // left edge must be transparent, which proves that no bar was painted.
            const int left = (600 - bubble.width()) / 2;
            QCOMPARE(out.pixel(left + bubble.width() / 2, bubble.height() / 2),
                     bubble.pixel(bubble.width() / 2, bubble.height() / 2));
            QCOMPARE(qAlpha(out.pixel(2, 20)), 0);
            return;
        }
        // The expected picture, from the layers in their order.
        const int w = bar.barWidth();
        // The pixels of a new QImage are undefined, so without the fill the comparison would
        // depend on leftover memory.
        QImage expected(out.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter p(&expected);
        // Order decides the picture. The planned and full layers both start at the left edge, so
        // full has to be painted last to cover the beginning of planned.
        if (overflow)
            p.drawImage(0, 0, bar.layer(cloudStatusImg::Overflow));
        p.drawImage(0, 0, bar.layer(cloudStatusImg::Empty));
        // Multiplies before dividing, since seconds / quota in integers would be 0 for anything
        // below the quota. In 64 bits the product can't overflow; 600 * 30000 / 36000 gives 500
        // pixels.
        const int pl = int(qint64(w) * plannedTo / quota);
        const int fu = int(qint64(w) * fullTo / quota);
        if (pl > 0)
            p.drawImage(QPoint(0, 0), bar.layer(cloudStatusImg::Planned), QRect(0, 0, pl, bar.barHeight()));
        if (fu > 0)
            p.drawImage(QPoint(0, 0), bar.layer(cloudStatusImg::Full), QRect(0, 0, fu, bar.barHeight()));
        // Painting has to end before the image is read.
        p.end();
        QCOMPARE(out, expected);
    }

    void secondsToTime_data()
    {
        // Seconds short of a full minute are dropped, so 59 gives 00:00. Hours are padded to two
        // digits but not limited to them: 360000 / 3600 gives 100:00.
        QTest::addColumn<int>("secs");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "00:00 Stunden";
        QTest::newRow("59 s") << 59 << "00:00 Stunden";
        QTest::newRow("90 min") << 5400 << "01:30 Stunden";
        QTest::newRow("1 h") << 3600 << "01:00 Stunden";
        QTest::newRow("9:59") << 35940 << "09:59 Stunden";
        QTest::newRow("10 h") << 36000 << "10:00 Stunden";
        QTest::newRow("100 h") << 360000 << "100:00 Stunden";
        QTest::newRow("50 min") << 3000 << "00:50 Stunden";
    }

    void secondsToTime()
    {
        QFETCH(int, secs);
        QFETCH(QString, text);
        QCOMPARE(CloudStatusBig::secondsToTime(secs), text);
    }

    void captionAndOnePopup()
    {
        // 10 h, used 8:20, planned 2:30: overflow by 0:50.
        Database::instance()->SetCloudStatus("36000", "30000", "9000");
        // Built after the status was stored, so the widget has to find the overflow in the
        // database by itself.
        cloudStatus widget(&host);
        widget.resize(400, 60);
        widget.show();
        QCOMPARE(widget.caption()->currentColor(), QColor(Qt::red));
        QVERIFY(widget.bar()->isOverflow());
        QVERIFY(widget.isOnline());

        // The second click arrives while the popup of the first is open and must not add another.
        QTest::mouseClick(&widget, Qt::LeftButton);
        QTest::mouseClick(&widget, Qt::LeftButton);
        QCOMPARE(host.findChildren<CloudStatusBig*>().size(), 1);
        QVERIFY(widget.popupOpen());
        CloudStatusBig* popup = host.findChildren<CloudStatusBig*>().first();
        QVERIFY(!popup->isLoginView());
        QCOMPARE(popup->valueText("Gesamtgroesse:"), QString("10:00 Stunden"));
        QCOMPARE(popup->valueText("Aufnahmen:"), QString("08:20 Stunden"));
        QCOMPARE(popup->valueText("Eingeplant"), QString("02:30 Stunden"));
        QCOMPARE(popup->valueText("Groesse ueberschritten um:"), QString("00:50 Stunden"));
        QVERIFY(popup->overflowLink());
        // The text between the first and the second quotation mark of the label's markup is the
        // link target; emitting the signal with it takes the place of a click on the link.
        emit popup->overflowLink()->linkActivated(popup->overflowLink()->text().section('"', 1, 1));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].query(), QString("site=cloud_scheduled"));

        // "Ok" closes; then a click opens one again.
        QTest::mouseClick(popup->button(), Qt::LeftButton);
        // Closing takes a moment, and a click before its end would still find the popup open.
        QTRY_VERIFY(!widget.popupOpen());
        QTest::mouseClick(&widget, Qt::LeftButton);
        QCOMPARE(host.findChildren<CloudStatusBig*>().size(), 1);

        // A new status turns the caption back.
        Database::instance()->SetCloudStatus("36000", "600", "0");
        // Nothing was called on the widget, so the change shows that it follows the database; 600
        // of 36000 is no overflow.
        QCOMPARE(widget.caption()->currentColor(), schriftSelect);
    }

    // ---- login popup

    void loginView()
    {
        settingsBase::setCloudUser("alt@example.org");
        settingsBase::setCloudPass("altes pw");
        // The host owns the popup as its Qt parent, so nothing is deleted here.
        auto* popup = new CloudStatusBig(&host);
        // With all three figures at 0 the popup shows the login view instead of the fill level.
        popup->init(0, 0, 0);
        popup->show();
        popup->setStartFocus();
        QVERIFY(popup->isLoginView());
        QCOMPARE(popup->userEdit()->text(), QString("alt@example.org"));
        QCOMPARE(popup->passEdit()->text(), QString("altes pw"));
        QCOMPARE(popup->passEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(popup->button()->text(), QString("Verbinden"));
        QCOMPARE(popup->button()->accessibleName(), QString("Verbinden"));
        for (Label* link : popup->links())
            link->emulateClick();
        QCOMPARE(opened.size(), 3);
        QCOMPARE(opened[0].query(), QString("site=newcloudaccount"));
        QCOMPARE(opened[2].query(), QString("site=cloudinfo"));

        // Return outside the password field does nothing.
        popup->userEdit()->setFocus();
        QTest::keyClick(popup->userEdit(), Qt::Key_Return);
        // A DownloadManager child would show that a request was started; its absence can be
        // checked at once, without waiting for something not to arrive.
        QVERIFY(popup->findChildren<DownloadManager*>().isEmpty());
        QVERIFY(popup->userEdit()->isEnabled());

        // An empty account sends nothing.
        popup->userEdit()->clear();
        // The password is still filled in, so it is the empty account alone that stops the login.
        QTest::mouseClick(popup->button(), Qt::LeftButton);
        QVERIFY(popup->userEdit()->isEnabled());
        QVERIFY(popup->findChildren<DownloadManager*>().isEmpty());
        QCOMPARE(popup->messageLabel()->text(), QString("Du bist nicht mit deiner Funkwolke verbunden"));
    }

    void loginReplies_data()
    {
        // "fillView" says whether the login popup gives way to one with figures. The refused row
        // carries 500, 7 and 8 to show that none of them is stored.
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("fillView");
        QTest::newRow("accepted") << R"({"status":0,"quota":36000,"used":600,"planned":1200,"plusUser":true})"
                                  << QStringList{"36000", "600", "1200"} << true;
        QTest::newRow("refused") << R"({"status":2,"quota":500,"used":7,"planned":8})" << QStringList{"-1", "-1", "-1"}
                                 << false;
        QTest::newRow("transport failure") << "transport" << QStringList{"-1", "-1", "-1"} << false;
        QTest::newRow("not JSON") << "<html/>" << QStringList{"-1", "-1", "-1"} << false;
    }

    void loginReplies()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, expected);
        QFETCH(bool, fillView);
        answer(reply);
        // A closed popup is deleted later on; the QPointer then turns null instead of dangling.
        QPointer<CloudStatusBig> popup = new CloudStatusBig(&host);
        popup->init(0, 0, 0);
        popup->show();
        popup->userEdit()->setText("neu@example.org");
        popup->passEdit()->setText("ganz geheim");
        popup->passEdit()->setFocus();
        QTest::keyClick(popup->passEdit(), Qt::Key_Return);
        // The state before the reply is waited for: the form is locked, and the account and
        // password are stored already, whatever the portal will answer.
        QCOMPARE(popup->messageLabel()->text(), CloudStatusBig::connectingText());
        QVERIFY(!popup->userEdit()->isEnabled());
        QVERIFY(!popup->button()->isEnabled());
        QCOMPARE(settingsBase::getUseCloud(), true);
        QCOMPARE(stored("fw_user"), QString("neu@example.org"));
        QCOMPARE(stored("fw_pass"), QString());
        QCOMPARE(settingsBase::getCloudPass(), QString("ganz geheim"));

        QTRY_COMPARE(status(), expected);
        QCOMPARE(sent(), 1);
        if (fillView) {
            QTRY_VERIFY(popup.isNull() || popup->isClosing());
            QList<CloudStatusBig*> open;
            // findChildren() still returns the login popup while it is closing, so only the others
            // count as open.
            for (CloudStatusBig* p : host.findChildren<CloudStatusBig*>())
                if (!p->isClosing())
                    open << p;
            QCOMPARE(open.size(), 1);
            QVERIFY(!open[0]->isLoginView());
            QCOMPARE(open[0]->valueText("Gesamtgroesse:"), QString("10:00 Stunden"));
        } else {
            // After a failure the same popup stays, unlocked again for another try.
            QVERIFY(popup && !popup->isClosing());
            QCOMPARE(popup->messageLabel()->text(), CloudStatusBig::failedText());
            QVERIFY(popup->userEdit()->isEnabled());
            QVERIFY(popup->passEdit()->isEnabled());
            QVERIFY(popup->button()->isEnabled());
            QVERIFY(!Database::instance()->IsUserOnline());
        }
        QVERIFY(!inStoreFiles("ganz geheim"));
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
HALVANA_TEST_MAIN_GUI(tst_cloudWidgets)
#include "tst_cloudWidgets.moc"
