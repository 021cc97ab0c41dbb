/*
 * Drives the dialog that turns a single planned recording into a repeating one and checks what a
 * save leaves behind. Before each case the database is made afresh with one recording, and a
 * two-row model offers it as a local row (0) and as a Funkwolke row (1) under the same id. A case
 * opens the dialog on one row, sets mode, weekdays and weeks, saves by click or key, then looks at
 * the rule tables, the portal requests, the feedback popups and the hook log. Saving row 0 must
 * write only to the database, saving row 1 must only send a request. The clock stands still for
 * the whole run, so the dates a rule expands to do not depend on the day the tests run.
 */
#include "../ui/FakeContentHooks.h"
#include "../ui/PopupTestHost.h"
#include "DialogFixture.h"
#include "base/Clock.h"
#include "data/LocalRecordingColumns.h"
#include "dialogs/RegularRecording.h"
#include "kit/Label.h"
#include "support/LayoutCheck.h"
#include "support/PortalTestCase.h"
#include "support/StoreLock.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestSql.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPointer>
#include <QSignalSpy>

using namespace DialogFixture;

namespace {
// "Now" in every case: Tuesday 5 May 2026, noon. The recording starts on Wednesday evening.
const QDateTime kNow(QDate(2026, 5, 5), QTime(12, 0));
// Must name the same moment as startTime in planRecording(). The cases count weekdays from Monday
// as 0, so this Wednesday is the 2 they expect to find ticked.
const QDateTime kStart(QDate(2026, 5, 6), QTime(20, 0));

// Stores the recording the cases work on and returns its row id; init() takes anything not above 0
// as a failed insert.
qint64 planRecording()
{
    LocalRecordingColumns row;
    row.channelId = "123";
    row.channelName = "Sender Eisvogel";
    row.startTime = "20260506200000";
    row.endTime = "20260506210000";
    row.title = "Abendjazz";
    row.genreText = "Jazz";
    row.genreIds = "[9]";
    // The picture matters only by being there: localRule() checks that a logo row turns up under
    // the new rule as well.
    QImage logo(4, 4, QImage::Format_ARGB32);
    logo.fill(Qt::blue);
    return Database::addLocalRecordingRow(row, logo);
}

// Joins the names of the ticked weekdays from Monday to Sunday, so one comparison also proves that
// no other day is ticked. With nothing ticked the result is an empty string.
QString ticked(RegularRecording* d)
{
    QStringList days;
    for (int day = 0; day < 7; ++day)
        if (d->dayBox(day)->isChecked())
            days << d->dayBox(day)->accessibleName();
    return days.join(',');
}
}

class tst_regularRecording : public PortalTestCase
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(startPortal());
        Clock::freezeAt(kNow);
        QVERIFY(host.showActive());
        AppHooks::install(&hooks);
    }

    void cleanupTestCase()
    {
        // The hooks object is a member of this class, so it is taken out before the instance goes
        // away.
        AppHooks::install(nullptr);
        Clock::freezeAt(QDateTime());
    }

    // Runs before every data row too, not just every test function. The store has to be fresh
    // before the recording is planned, and the recording planned before the model is filled,
    // because both rows carry its id.
    void init()
    {
        PopupTest::pointerAway();
        resetPortal();
        hooks.log.clear();
        TestDatabase::fresh();
        PopupTest::standardZoom(); // after the store's reset, which forgets the zoom
        m_recId = planRecording();
        QVERIFY(m_recId > 0);
        model.clear();
        // A local recording's list row, and a Funkwolke row whose id is the local one's too.
        for (int type : {int(kalvoroDataModel::LocalRecordingItem), int(kalvoroDataModel::CloudRecordingItem)})
            model.appendRow(row({{kalvoroDataModel::IdRole, QString::number(m_recId)},
                                 {kalvoroDataModel::NameRole, "Abendjazz"},
                                 {kalvoroDataModel::StartTimeRole, kStart},
                                 {kalvoroDataModel::ItemTypeRole, type}}));
    }

    void cleanup()
    {
        // Runs after a failed case as well, so a dialog left open by a broken check cannot reach
        // into the next one. The wait is needed because closing may not be finished when the call
        // returns.
        closeAllPopups();
        QTRY_VERIFY(PopupRegistry::instance()->popups().isEmpty());
    }

    void opens()
    {
        QPointer<RegularRecording> d = open(0);
        // The written size in the host's middle: in the program's fonts its content fits it, with
        // nothing cut, squeezed or on top of another control.
        QCOMPARE(d->size(), QSize(400, 270));
        // Centred means equal margins: 200 + 400 + 200 gives a host 800 wide, 165 + 270 + 165 one
        // 600 high. A change to either size moves this point.
        QCOMPARE(d->pos(), QPoint(200, 165));
        const QStringList faults = LayoutCheck::check(d);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        QCOMPARE(ticked(d), QString("Mittwoch"));
        QCOMPARE(d->modeBox()->currentText(), QString("woechentlich"));
        QCOMPARE(d->modeBox()->count(), 2);
        // isVisibleTo(d) asks whether the control would show once the dialog does, so the answer
        // does not hang on the dialog's own visibility.
        QVERIFY(!d->weekLabel()->isVisibleTo(d));
        for (int week = 0; week < 5; ++week) {
            QVERIFY(!d->weekBox(week)->isVisibleTo(d));
            QCOMPARE(d->weekBox(week)->accessibleName(), QString("Woche %1").arg(week + 1));
        }
        for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
            QVERIFY2(!b->accessibleName().isEmpty(), qPrintable(b->text()));
        QCOMPARE(d->modeBox()->accessibleName(), QString("Laeuft"));
        // An undated row ticks nothing.
        model.item(1)->setData(QVariant(), kalvoroDataModel::StartTimeRole);
        // The first dialog is still open here; the changed row does no harm to later cases since
        // init() builds the model anew.
        QPointer<RegularRecording> undated = open(1);
        QCOMPARE(ticked(undated), QString());
    }

    // Going back to weekly hides the week boxes but must not untick them, so a user who switches
    // modes by mistake finds the choice again.
    void weekRowFollowsTheMode()
    {
        QPointer<RegularRecording> d = open(0);
        d->modeBox()->setCurrentIndex(1);
        QVERIFY(d->weekLabel()->isVisibleTo(d));
        QVERIFY(d->weekBox(4)->isVisibleTo(d));
        d->weekBox(2)->setChecked(true);
        d->modeBox()->setCurrentIndex(0);
        QVERIFY(!d->weekBox(2)->isVisibleTo(d));
        QVERIFY(d->weekBox(2)->isChecked());
        d->modeBox()->setCurrentIndex(1);
        QVERIFY(d->weekBox(2)->isVisibleTo(d));
        QVERIFY(d->weekBox(2)->isChecked());
    }

    void localRule_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("days");
        QTest::addColumn<QList<int>>("weeks");
        QTest::addColumn<QString>("ruleDays");
        // The weeks as bits, week 1 being the lowest: weeks 1 and 3 give 1 + 4 = 5, all five give
        // 31.
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("kind");

        QTest::newRow("weekly Wednesday") << 0 << QList<int>{2} << QList<int>{} << "2" << 0 << 0;
        QTest::newRow("weekly Mo, Fr, So") << 0 << QList<int>{0, 4, 6} << QList<int>{} << "0,4,6" << 0 << 0;
        // Weeks 1 and 3 are ticked but the mode is weekly, so the mask must come out as 0 and not
        // as 5.
        QTest::newRow("weekly keeps no weeks") << 0 << QList<int>{0, 4} << QList<int>{0, 2} << "0,4" << 0 << 0;
        QTest::newRow("monthly Mo, Fr, weeks 1 and 3") << 1 << QList<int>{0, 4} << QList<int>{0, 2} << "0,4" << 5 << 1;
        QTest::newRow("monthly all weeks") << 1 << QList<int>{3} << QList<int>{0, 1, 2, 3, 4} << "3" << 31 << 1;
        // A monthly rule without any week is still saved, with mask 0; it differs from a weekly
        // rule by its kind alone.
        QTest::newRow("monthly no week") << 1 << QList<int>{1} << QList<int>{} << "1" << 0 << 1;
    }

    // Saves the local row and follows the new rule through each table it touches: the rule itself,
    // the recording's group, the link, the logo and the expanded recordings.
    void localRule()
    {
        QFETCH(int, mode);
        QFETCH(QList<int>, days);
        QFETCH(QList<int>, weeks);
        QFETCH(QString, ruleDays);
        QFETCH(int, mask);
        QFETCH(int, kind);

        QPointer<RegularRecording> d = open(0);
        choose(d, mode, days, weeks);
        d->saveButton()->click();
        // The dialog deletes itself after a successful save, which the QPointer shows by turning
        // null. The tables are read only after that.
        QTRY_VERIFY(d.isNull());

        QCOMPARE(TestSql::count("regularLocalRecordings"), 1);
        QSqlQuery q("select id, regular_days, regular_details, regular_type, groupId, active, title, channelId "
                    "from regularLocalRecordings");
        QVERIFY(q.next());
        const qint64 ruleId = q.value(0).toLongLong();
        QCOMPARE(q.value(1).toString(), ruleDays);
        QCOMPARE(q.value(2).toInt(), mask);
        QCOMPARE(q.value(3).toInt(), kind);
        // A rule's group is its own id negated, so rule 1 owns group -1. The recordings and the
        // logo below are looked up by the same negative number.
        QCOMPARE(q.value(4).toLongLong(), -ruleId);
        QCOMPARE(q.value(5).toInt(), 1);
        QCOMPARE(q.value(6).toString(), QString("Abendjazz"));
        QCOMPARE(q.value(7).toString(), QString("123"));
        q.finish();

        // The recording joins the rule's group, linked, its logo copied under the rule.
        QCOMPARE(TestSql::scalar("select groupId from localRecordings where id = ?", {m_recId}).toLongLong(), -ruleId);
        QCOMPARE(TestSql::count("localRecording_regularLocalRecordings",
                                "localRecordingId = ? and "
                                "regularLocalRecordingId = ?",
                                {m_recId, ruleId}),
                 1);
        QCOMPARE(TestSql::count("localRecordingLogos", "localRecordingId = ?", {-ruleId}), 1);

        // Expanded dates fall on the chosen days, in the rule's group, each with its link.
        QSqlQuery expanded;
        // Leaves out the recording the dialog was opened on, so what remains is what the rule
        // itself has added.
        expanded.prepare("select id, startTime, groupId from localRecordings where id <> ?");
        expanded.addBindValue(m_recId);
        QVERIFY(expanded.exec());
        int made = 0;
        while (expanded.next()) {
            ++made;
            const QDateTime start = TestSql::at(expanded.value(1).toString());
            // Qt counts weekdays from 1 for Monday, the boxes from 0: a Wednesday is 3 in Qt and 2
            // in the list.
            QVERIFY2(days.contains(start.date().dayOfWeek() - 1), qPrintable(expanded.value(1).toString()));
            QCOMPARE(start.time(), QTime(20, 0));
            QCOMPARE(expanded.value(2).toLongLong(), -ruleId);
            QCOMPARE(TestSql::count("localRecording_regularLocalRecordings",
                                    "localRecordingId = ? and "
                                    "regularLocalRecordingId = ?",
                                    {expanded.value(0), ruleId}),
                     1);
        }
        // A monthly rule with no week (mask 0, kind 1) need not yield a date, so the number is
        // checked only for the other rows.
        if (mask != 0 || kind == 0)
            QVERIFY(made >= 1);

        // A local save stays off the portal and shows no feedback popup; its one outward sign is a
        // single "filter" entry in the hook log.
        QCOMPARE(requests("changeRecording").size(), 0);
        QCOMPARE(feedbacks(&host).size(), 0);
        QCOMPARE(hooks.log, QStringList{"filter"});
    }

    void cloudSchedule_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("days");
        QTest::addColumn<QList<int>>("weeks");
        QTest::addColumn<QJsonObject>("schedule");

        // Each of the seven days is always present, as the string "1" or "0" and not as a number
        // or a boolean. Days {0, 4} set monday and friday to "1" and the other five to "0".
        auto dayFlags = [](const QList<int>& on) {
            const char* keys[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
            QJsonObject o;
            for (int i = 0; i < 7; ++i)
                o.insert(keys[i], on.contains(i) ? "1" : "0");
            return o;
        };
        // The boxes count from 0 but the keys from 1, so box 2 becomes "week3".
        auto weekFlags = [](const QList<int>& on) {
            QJsonObject o;
            for (int i = 0; i < 5; ++i)
                o.insert(QString("week%1").arg(i + 1), on.contains(i) ? "1" : "0");
            return o;
        };
        QTest::newRow("monthly Mo, Fr, weeks 1 and 3")
            << 1 << QList<int>{0, 4} << QList<int>{0, 2}
            << QJsonObject{{"repetitionType", "monthly"}, {"days", dayFlags({0, 4})}, {"weeks", weekFlags({0, 2})}};
        // Week 2 is ticked, yet a weekly schedule must carry no "weeks" entry at all, not even one
        // full of zeros.
        QTest::newRow("weekly after ticking weeks")
            << 0 << QList<int>{2, 5} << QList<int>{1}
            << QJsonObject{{"repetitionType", "weekly"}, {"days", dayFlags({2, 5})}};
        // Here the "weeks" entry does stay, with all five flags at "0".
        QTest::newRow("monthly no week") << 1 << QList<int>{6} << QList<int>{}
                                         << QJsonObject{{"repetitionType", "monthly"},
                                                        {"days", dayFlags({6})},
                                                        {"weeks", weekFlags({})}};
    }

    void cloudSchedule()
    {
        QFETCH(int, mode);
        QFETCH(QList<int>, days);
        QFETCH(QList<int>, weeks);
        QFETCH(QJsonObject, schedule);

        QPointer<RegularRecording> d = open(1);
        choose(d, mode, days, weeks);
        d->saveButton()->click();
        QTRY_VERIFY(d.isNull());
        QCOMPARE(feedbacks(&host).size(), 1);
        // The popup must exist as soon as the dialog is gone, but its text is waited for.
        QTRY_COMPARE(feedbacks(&host).first()->textLabel()->text(), QString("Aufnahme erfolgreich geändert"));

        const QJsonArray sent = requests("changeRecording");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().toObject().value("problems").toArray(), QJsonArray());
        const QJsonObject expected{{"actionName", "changeRecording"},
                                   {"id", QString::number(m_recId)},
                                   {"periodic", "series"},
                                   {"scheduleInformation", schedule}};
        // Compares whole objects, so a surplus field in the request fails just as a missing one
        // does.
        QCOMPARE(TestPortal::withoutEnvelope(json(sent.first())), expected);
        // A Funkwolke id that equals a local one makes no local rule.
        QCOMPARE(TestSql::count("regularLocalRecordings"), 0);
        QCOMPARE(TestSql::count("localRecordings"), 1);
        QVERIFY(TestSql::scalar("select groupId from localRecordings").isNull());
        // Pins only the first entry of the log; further ones may follow it, unlike in the local
        // case.
        QVERIFY(hooks.log.startsWith("filter"));
    }

    void noWeekdayChangesNothing_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("local") << 0;
        QTest::newRow("Funkwolke") << 1;
    }

    // Unticks Wednesday, the one day set on opening, and ticks a week so that only the weekday is
    // lacking. Both ways to save, the button and Return, must then leave the dialog open and
    // everything untouched, for either kind of row.
    void noWeekdayChangesNothing()
    {
        QFETCH(int, row);
        QPointer<RegularRecording> d = open(row);
        d->dayBox(2)->setChecked(false);
        d->modeBox()->setCurrentIndex(1);
        d->weekBox(0)->setChecked(true);
        d->saveButton()->click();
        QTest::keyClick(d->modeBox(), Qt::Key_Return);
        QVERIFY(!d.isNull());
        QVERIFY(!d->isClosing());
        QCOMPARE(TestSql::count("regularLocalRecordings"), 0);
        QCOMPARE(requests("changeRecording").size(), 0);
        QCOMPARE(feedbacks(&host).size(), 0);
        QVERIFY(hooks.log.isEmpty());
    }

    // A rule the store refused (the other process holds it) is not shown as made: the dialog stays
    // open with the error and the choice, and the same click makes it once the store is free.
    void busyStoreKeepsTheDialogOpen()
    {
        QPointer<RegularRecording> d = open(0);
        choose(d, 1, {0, 4}, {0, 2});
        {
            // The lock is held only inside this block, so the checks after it read a store that is
            // free again.
            StoreLock other;
            QVERIFY(other.lock());
            d->saveButton()->click();
            QVERIFY(!d.isNull());
            // A dialog on its way out may still exist for a while, so being non-null is not enough
            // to prove that it stays open.
            QVERIFY(!d->isClosing());
            QCOMPARE(feedbacks(&host).size(), 1);
            QTRY_COMPARE(feedbacks(&host).first()->textLabel()->text(), QString("Fehler beim Aendern der Einplanung"));
            QVERIFY(hooks.log.isEmpty());
            QVERIFY(other.release());
        }
        QCOMPARE(TestSql::count("regularLocalRecordings"), 0);
        QCOMPARE(TestSql::count("localRecordings"), 1);
        QVERIFY(d->dayBox(0)->isChecked() && d->dayBox(4)->isChecked() && d->weekBox(2)->isChecked());

        d->saveButton()->click();
        QTRY_VERIFY(d.isNull());
        QCOMPARE(TestSql::count("regularLocalRecordings"), 1);
        // The second click saves the choice made before the failure: 5 stands for weeks 1 and 3.
        QCOMPARE(TestSql::scalar("select regular_details from regularLocalRecordings").toInt(), 5);
        QCOMPARE(hooks.log, QStringList{"filter"});
    }

    void listReloadKeepsTheRecording()
    {
        QPointer<RegularRecording> d = open(0);
        // The list reloads under the dialog: its rows are other ones now.
        model.clear();
        // Row 0 now holds another recording. A save that looked its row up again would miss the
        // one the dialog was opened for, so the dialog must work from what it read on opening.
        model.appendRow(row({{kalvoroDataModel::IdRole, "999"}, {kalvoroDataModel::ItemTypeRole, 2}}));
        d->saveButton()->click();
        QTRY_VERIFY(d.isNull());
        QCOMPARE(TestSql::count("regularLocalRecordings"), 1);
        QCOMPARE(TestSql::scalar("select regular_days from regularLocalRecordings").toString(), QString("2"));
        QCOMPARE(requests("changeRecording").size(), 0);
    }

    // Tab goes as the dialog is read: the mode, the weekdays down their two columns from Monday to
    // Sunday, the weeks of a monthly rule, "Speichern", and the close button last.
    void tabFollowsTheReading_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("stops");
        const QStringList days{"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
        const QStringList end{"Speichern", "Schliessen"};
        QTest::newRow("weekly") << 0 << QStringList{"Laeuft"} + days + end;
        QTest::newRow("monthly") << 1
                                 << QStringList{"Laeuft"} + days
                                        + QStringList{"Woche 1", "Woche 2", "Woche 3", "Woche 4", "Woche 5"} + end;
    }
    // Notes the name of the focused control before each Tab, so the list starts with the mode box.
    // One Tab per stop must lead back to it, which shows that the chain is closed and has no extra
    // stops.
    void tabFollowsTheReading()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, stops);
        QPointer<RegularRecording> d = open(0);
        // Focus is set only once the opening animation is over.
        QTRY_VERIFY(!d->isAnimating());
        d->modeBox()->setCurrentIndex(mode);
        d->modeBox()->setFocus();
        QTRY_VERIFY(d->modeBox()->hasFocus());
        QStringList met;
        for (int i = 0; i < stops.size(); ++i) {
            met << QApplication::focusWidget()->accessibleName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(met, stops);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d->modeBox()));
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        // Serves for two checks in keys(): the number of rules stored and the number of hook log
        // entries, since each saved rule logs once and Esc does neither.
        QTest::addColumn<int>("rules");
        QTest::newRow("Return") << int(Qt::Key_Return) << 1;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << 1;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << 0;
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, rules);
        QPointer<RegularRecording> d = open(0);
        d->modeBox()->setFocus();
        QTRY_VERIFY(d->modeBox()->hasFocus());
        QTest::keyClick(d->modeBox(), Qt::Key(key));
        QTRY_VERIFY(d.isNull());
        QCOMPARE(TestSql::count("regularLocalRecordings"), rules);
        QCOMPARE(hooks.log.size(), rules);
        QCOMPARE(requests("changeRecording").size(), 0);
    }

private:
    // Opens the dialog on a model row, 0 for local and 1 for Funkwolke. Callers keep the result in
    // a QPointer because the dialog deletes itself on closing; a plain pointer would dangle.
    RegularRecording* open(int row)
    {
        auto* d = new RegularRecording(model.index(row, 0), &host);
        d->show();
        return d;
    }

    // Goes through monthly first so that the weeks are ticked while their boxes show, and only
    // then sets the wanted mode. A weekly case can thus carry hidden week ticks into the save.
    // Every day box is set, which also clears the preticked Wednesday when it is not asked for.
    static void choose(RegularRecording* d, int mode, const QList<int>& days, const QList<int>& weeks)
    {
        d->modeBox()->setCurrentIndex(1);
        for (int week = 0; week < 5; ++week)
            d->weekBox(week)->setChecked(weeks.contains(week));
        d->modeBox()->setCurrentIndex(mode);
        for (int day = 0; day < 7; ++day)
            d->dayBox(day)->setChecked(days.contains(day));
    }

    // Stands before the hooks, which take its address: members are built in this order and
    // destroyed in reverse, so the host outlives them.
    PopupTestHost host;
    FakeContentHooks hooks{&host};
    QStandardItemModel model;
    // Id of the recording planned by init(), new for every case and shared by both model rows.
    qint64 m_recId = 0;
};

// The .moc include after this is needed because the Q_OBJECT class is declared in a source file
// and not in a header.
HALVANA_TEST_MAIN_GUI(tst_regularRecording)
#include "tst_regularRecording.moc"
