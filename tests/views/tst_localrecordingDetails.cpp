/*
 * Opens the details pane of a local recording over rows written straight into the test database,
 * clicks its labels and compares what is left in the pane, the tables and the recorded shell
 * calls. A case inserts its recordings, and a periodic rule if it needs one, then calls open(),
 * which describes the group in a one-row list model and builds the pane on it. The rows have to be
 * stored before that, since the pane is compared right after its construction. Tables are emptied
 * before a case and panes closed after it, and the clock stands still, so times can be compared
 * exactly.
 */
#include "PaneTestUtil.h"

#include "base/Clock.h"
#include "data/Database.h"
#include "kit/Label.h"
#include "kit/LinkOpener.h"
#include "kit/PlayerPopup.h"
#include "kit/animPicture.h"
#include "kit/elideLabel.h"
#include "support/StoreLock.h"
#include "support/TestMain.h"
#include "support/TestSql.h"
#include "views/localRecordingItem.h"
#include "views/localrecordingDetails.h"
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
// Noon on 1 June 2030. The cancel and rule tests choose their starts around it: 11:00 on the same
// day for a running recording, 8 or 10 June for a planned one.
const QDateTime kNow = TestSql::at("20300601120000");

// The values that differ between test recordings. Title, end time, channel and description are not
// here, because insertRow() derives them or writes fixed texts.
struct Rec
{
    int id;
    int status;
    QString start; // yyyyMMddhhmmss
    int parts;
    // Counts from 1: part 1 of 3 shows as "Teil 1 von 3" in the row's title.
    int part;
    // Empty for a recording that belongs to no broadcast, which decides in makeRegular() whether a
    // rule is stored or the dialog opens.
    QString broadcast;
};

// The end is the start plus 3600 seconds, so "20300601100000" ends at "20300601110000". The tests
// rely on that hour when they look for "10:00 - 11:00 Uhr" and "01:00:00 Stunden".
void insertRow(const Rec& r)
{
    const QDateTime start = TestSql::at(r.start);
    // The bound values follow the order of the question marks, not of all columns: channel and
    // description are literals in between and take no value. Id 201 gets the title "Sendung 201",
    // which lets a test tell rows apart by title.
    QVERIFY(TestSql::exec("insert into localRecordings (id, status, startTime, endTime, title, channelName, "
                          "description, numberOfParts, currentPart, broadcast_id, preTime, postTime) "
                          "values (?, ?, ?, ?, ?, 'Sender', 'Text', ?, ?, ?, 0, 0)",
                          {r.id, r.status, r.start, start.addSecs(3600).toString("yyyyMMddhhmmss"),
                           QStringLiteral("Sendung %1").arg(r.id), r.parts, r.part, r.broadcast}));
}

// 10:00 on a day of 2030.
QString day(int month, int dayOfMonth)
{
    return QDateTime(QDate(2030, month, dayOfMonth), QTime(10, 0)).toString("yyyyMMddhhmmss");
}

// The defaults describe a recording in one part without a broadcast, so most cases pass an id, a
// status and a start and nothing else.
void insert(int id, int status, const QString& start, int parts = 1, int part = 1, const QString& broadcast = {})
{
    insertRow(Rec{id, status, start, parts, part, broadcast});
}

// A periodic rule over recordings.
void linkRule(int rule, int active, const QList<int>& ids)
{
    // The rule row is written first, then a link for each recording. A failed check leaves just
    // this helper; the calling test runs on but is reported as failed.
    QVERIFY(TestSql::exec("insert into regularLocalRecordings (id, active) values (?, ?)", {rule, active}));
    for (int id : ids) {
        // Without a column list the values go in by position: the recording's id first, the rule's
        // id second.
        QVERIFY(TestSql::exec("insert into localRecording_regularLocalRecordings values (?, ?)", {id, rule}));
        // Members of a rule share the negated rule id as their group: rule 9 over 100 and 101
        // gives both groupId -9.
        QVERIFY(TestSql::exec("update localRecordings set groupId = ? where id = ?", {-rule, id}));
    }
}

void clearTables()
{
    for (const char* t :
         {"localRecordings", "localRecording_regularLocalRecordings", "regularLocalRecordings", "localRecording_files"})
        TestSql::exec(QStringLiteral("delete from ") + t);
    // The deletes above bypass Database, so the records it holds are dropped separately. Ids come
    // back from case to case, for example 100 with another status in each row of the button table,
    // and must be read afresh.
    Database::instance()->clearLocalRecordingHash();
}

// Keeps the order of the pane's rows, so comparing the result checks the sorting as well as which
// recordings are there.
QStringList rowIds(const localrecordingDetails* pane)
{
    QStringList out;
    for (const localRecordingItem* row : pane->rows())
        out << row->index().data(R::IdRole).toString();
    return out;
}

// Finds a row's button by its function code instead of its caption. The result is null if the row
// does not offer that function; the callers click it directly and so expect it to be there.
Label* rowButton(const localRecordingItem* row, Item code)
{
    for (Label* b : row->functionLabels()) {
        if (b->fkt == code)
            return b;
    }
    return nullptr;
}

// Searches the whole tree below the pane, so a popup counts at any depth, but not one parented
// elsewhere.
QList<PlayerPopup*> errorPopups(QWidget* pane)
{
    return pane->findChildren<PlayerPopup*>();
}
}

class tst_localrecordingDetails : public PaneTest::Base
{
    Q_OBJECT
    // The list row a pane opens with: the group as the list reports it.
    RoleRows list;

    // Builds the pane on row 0 of the member model, which has to outlive the pane because the
    // index points into it. A pane may delete itself after a click, hence the guarded pointer: it
    // turns null instead of dangling.
    QPointer<localrecordingDetails> open(int id, const QList<int>& group)
    {
        // The ids are joined in the order given: {202, 201, 203} becomes "202,201,203" with a
        // group size of 3. This lets a test hand over a group unsorted.
        QStringList ids;
        for (int g : group)
            ids << QString::number(g);
        list.replace({ViewTest::row(
            {{R::IdRole, QString::number(id)}, {R::GroupSizeRole, group.size()}, {R::GroupIdsRole, ids.join(',')}})});
        return new localrecordingDetails(&host, list.index(0, 0));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(setUpPanes());
        // Must come before any pane is opened, since a cancel is compared with this moment to the
        // second.
        Clock::freezeAt(kNow);
    }
    void cleanupTestCase() { tearDownPanes(); }
    // Qt Test runs this before each data row and not just before each function, so rows of one
    // table can insert the same ids again.
    void init()
    {
        clearTables();
        forget();
    }
    // Runs after a failed case too, so a pane that a case leaves open does not stay on the host
    // for the next one.
    void cleanup() { closePanes(); }

    // The pane's buttons follow the recording's status, its rows and its rule; status pictures
    // stay hidden but the periodic one.
    void buttonTable_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QList<int>>("others"); // statuses of the other members of the group
        QTest::addColumn<int>("rule");          // 0 none, 1 active, 2 inactive
        QTest::addColumn<QStringList>("buttons");

        // The captions are compared as a list, so their order in the button column is part of the
        // expectation.
        const QStringList finished{"Anhoeren", "Loeschen", "Ordner"};
        QTest::newRow("finished") << 2 << QList<int>{} << 0 << finished;
        QTest::newRow("finished 4, nothing playable") << 4 << QList<int>{} << 0 << QStringList{"Loeschen", "Ordner"};
        // The opened recording failed and cannot be played itself; the member with status 2 is
        // what brings "Anhoeren" back. With a member of status -5, in the next row, it stays away.
        QTest::newRow("failed, a playable member") << -3 << QList<int>{2} << 0 << finished;
        QTest::newRow("failed, no playable member") << -3 << QList<int>{-5} << 0 << QStringList{"Loeschen", "Ordner"};
        QTest::newRow("running") << 1 << QList<int>{} << 0 << QStringList{"Abbrechen", "Regelmaessig"};
        QTest::newRow("planned") << 0 << QList<int>{} << 0 << QStringList{"Loeschen", "Regelmaessig"};
        QTest::newRow("planned, rule active")
            << 0 << QList<int>{0} << 1 << QStringList{"Loeschen", "nicht mehr Regelmaessig"};
        // An inactive rule gives the same buttons as no rule at all, although its links are in the
        // store.
        QTest::newRow("planned, rule inactive") << 0 << QList<int>{0} << 2 << QStringList{"Loeschen", "Regelmaessig"};
        QTest::newRow("running, rule active")
            << 1 << QList<int>{} << 1 << QStringList{"Abbrechen", "nicht mehr Regelmaessig"};
    }
    void buttonTable()
    {
        QFETCH(int, status);
        QFETCH(QList<int>, others);
        QFETCH(int, rule);
        QFETCH(QStringList, buttons);

        insert(100, status, "20300601100000");
        QList<int> group{100};
        // The others start on 2 June and later, after the 1 June of recording 100, which therefore
        // stays the earliest. With one other member the group is {100, 101}.
        for (int i = 0; i < others.size(); ++i) {
            insert(101 + i, others.at(i), day(6, 2 + i));
            group << 101 + i;
        }
        // Maps the column to the stored flag: 1 becomes active 1, 2 becomes active 0, and 0 writes
        // no rule. The link is needed before open(), because the buttons are compared straight
        // after it.
        if (rule)
            linkRule(9, rule == 1 ? 1 : 0, group);

        QPointer<localrecordingDetails> pane = open(100, group);
        // Checked without waiting: the pane has its record by the time the constructor returns.
        QVERIFY(pane->detailsShown());
        QCOMPARE(captions(pane), buttons);
        for (const Label* b : pane->functionButtons())
            QCOMPARE(b->accessibleName(), b->text());
        QCOMPARE(pane->rows().size(), group.size());

        // A child of a hidden widget reports itself as not visible, so before the pane has opened
        // the checks for hidden pictures below would pass whatever their state.
        QTRY_VERIFY(!pane->isAnimating() && pane->isVisible());
        const bool periodic = rule == 1;
        QCOMPARE(pane->isPeriodic(), periodic);
        QTRY_COMPARE(pane->periodicPicture()->isVisible(), periodic);
        QVERIFY(!pane->okPicture()->isVisible());
        QVERIFY(!pane->warningPicture()->isVisible());
        QVERIFY(!pane->errorPicture()->isVisible());
        QCOMPARE(pane->statusText()->isVisible(), periodic);
        if (periodic)
            QCOMPARE(pane->statusText()->text(), QString("Regelmaessige Aufnahme"));
        QVERIFY(!pane->rating()->isVisible());
        QVERIFY(!pane->description()->isVisible());
        QCOMPARE(pane->belowTitle()->text(), QString("Sender"));
    }

    // Parts come first part first with their prefix; a series newest first.
    void rowOrder_data()
    {
        QTest::addColumn<QList<int>>("parts"); // numberOfParts of each of 201, 202, 203
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("firstTitle");
        QTest::newRow("parts of one recording")
            << QList<int>{3, 3, 3} << QStringList{"201", "202", "203"} << "Teil 1 von 3 | Sendung 201";
        QTest::newRow("series") << QList<int>{1, 1, 1} << QStringList{"203", "202", "201"} << "Sendung 203";
        // The group's ids arrive as the list has them (202 first); the earliest decides.
        QTest::newRow("earliest is a part, listed second")
            << QList<int>{2, 1, 1} << QStringList{"201", "202", "203"} << "Teil 1 von 2 | Sendung 201";
    }
    void rowOrder()
    {
        QFETCH(QList<int>, parts);
        QFETCH(QStringList, order);
        QFETCH(QString, firstTitle);
        // Recording 201 + i starts on day 1 + i of June as part i + 1. In the series case
        // numberOfParts is 1, so the part number has no effect and the title carries no prefix.
        for (int i = 0; i < 3; ++i)
            insert(201 + i, 2, day(6, 1 + i), parts.at(i), i + 1);
        // The group is passed in an order that matches neither expected result, so a pane that
        // merely kept the list's order would fail in both directions.
        QPointer<localrecordingDetails> pane = open(202, {202, 201, 203});
        QCOMPARE(rowIds(pane), order);
        // The current recording is the first row, not the one the pane was opened with, which is
        // 202 here.
        QCOMPARE(pane->currentRecording().data(R::IdRole).toString(), order.first());
        const localRecordingItem* first = pane->rows().first();
        QCOMPARE(first->titleLabel->fullText(), firstTitle);
        // The full text is searched because the label may show a shortened one; a failure prints
        // both.
        QVERIFY2(first->infoLabel->fullText().contains(" | 10:00 - 11:00 Uhr | 01:00:00 Stunden | "),
                 qPrintable(first->infoLabel->fullText() + "/" + first->infoLabel->text()));
    }

    // Deleting down to the last recording, from the pane and from the rows: each deletion drops
    // its row; the last one closes the pane.
    void deleteDownToLast_data()
    {
        QTest::addColumn<QStringList>("steps"); // "pane" or "row <id>"
        QTest::addColumn<QList<QStringList>>("rowsAfter");
        QTest::addColumn<QStringList>("currentAfter");

        // The pane's own button deletes the current recording, the newest one left: 303, then 302,
        // then 301. The empty last entry of currentAfter is not compared, as the loop ends with
        // the pane.
        QTest::newRow("pane three times")
            << QStringList{"pane", "pane", "pane"} << QList<QStringList>{{"302", "301"}, {"301"}, {}}
            << QStringList{"302", "301", ""};
        // Deleting 301 leaves 303 as the current recording; deleting 303, the current one itself,
        // hands over to 302.
        QTest::newRow("rows, last one first")
            << QStringList{"row 301", "row 303", "row 302"} << QList<QStringList>{{"303", "302"}, {"302"}, {}}
            << QStringList{"303", "302", ""};
        QTest::newRow("pane, then a row, then the pane")
            << QStringList{"pane", "row 301", "pane"} << QList<QStringList>{{"302", "301"}, {"302"}, {}}
            << QStringList{"302", "302", ""};
    }
    void deleteDownToLast()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<QStringList>, rowsAfter);
        QFETCH(QStringList, currentAfter);
        for (int i = 0; i < 3; ++i)
            insert(301 + i, 2, day(5, 1 + i));
        QPointer<localrecordingDetails> pane = open(301, {301, 302, 303});
        QCOMPARE(rowIds(pane), (QStringList{"303", "302", "301"}));

        for (int s = 0; s < steps.size(); ++s) {
            const QString step = steps.at(s);
            QString deleted;
            if (step == "pane") {
                // Read before the click, because afterwards the pane already stands on the next
                // recording.
                deleted = pane->currentRecording().data(R::IdRole).toString();
                button(pane, "Loeschen")->emulateClick();
            } else {
                deleted = step.section(' ', 1);
                for (localRecordingItem* row : pane->rows()) {
                    if (row->index().data(R::IdRole).toString() == deleted)
                        rowButton(row, contextMenu::DELETE)->emulateClick();
                }
            }
            QCOMPARE(TestSql::count("localRecordings", "id = ?", {deleted.toInt()}), 0);
            QVERIFY(shell.calls.contains("reload"));
            // Closing takes a moment, so the end of the pane is waited for. After that the pointer
            // is null and the loop has to stop before it asks the pane anything.
            if (rowsAfter.at(s).isEmpty()) {
                QTRY_VERIFY(pane.isNull());
                break;
            }
            QCOMPARE(rowIds(pane), rowsAfter.at(s));
            QCOMPARE(pane->groupSize(), rowsAfter.at(s).size());
            QCOMPARE(pane->currentRecording().data(R::IdRole).toString(), currentAfter.at(s));
            QVERIFY(!pane->isClosing());
        }
    }

    // While the other process holds the store nothing is deleted: the pane stays open with its
    // rows, for a recording alone too.
    void deleteOnBusyStoreKeepsThePane_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("alone") << 1;
        QTest::newRow("group of two") << 2;
    }
    void deleteOnBusyStoreKeepsThePane()
    {
        QFETCH(int, size);
        QList<int> group;
        for (int i = 0; i < size; ++i) {
            insert(301 + i, 2, day(5, 1 + i));
            group << 301 + i;
        }
        QPointer<localrecordingDetails> pane = open(301, group);
        const QStringList rows = rowIds(pane);
        // Plays the part of the other process. The lock is held just across the click, so the
        // comparisons below see what that one attempt left behind.
        StoreLock other;
        QVERIFY(other.lock());
        button(pane, "Loeschen")->emulateClick();
        QVERIFY(other.release());
        QCOMPARE(TestSql::count("localRecordings"), size);
        QVERIFY(!pane.isNull());
        // A closing pane still exists until it is done, so the null check above would not notice
        // that it is on its way out.
        QVERIFY(!pane->isClosing());
        QCOMPARE(rowIds(pane), rows);
        QCOMPARE(pane->groupSize(), size);
        QVERIFY(!shell.calls.contains("reload"));
    }

    // A row's "Abbrechen" ends that recording now and shows it as the store has it.
    void rowCancel()
    {
        insert(401, 1, "20300601110000");
        insert(402, 0, "20300608110000");
        linkRule(4, 1, {401, 402});
        QPointer<localrecordingDetails> pane = open(401, {401, 402});
        // The two form a series, which is sorted newest first: 402 on 8 June is row 0 and the
        // running 401 is row 1.
        localRecordingItem* running = pane->rows().at(1);
        QCOMPARE(running->index().data(R::IdRole).toString(), QString("401"));
        QVERIFY(running->infoLabel->fullText().contains("11:00 - 12:00 Uhr"));
        QPointer<localRecordingItem> old = running;
        rowButton(running, contextMenu::CANCEL)->emulateClick();

        QCOMPARE(TestSql::scalar("select endTime from localRecordings where id = 401").toString(),
                 kNow.toString("yyyyMMddhhmmss"));
        QVERIFY(!pane->isClosing());
        QCOMPARE(rowIds(pane), (QStringList{"402", "401"}));
        // The time text reads the same before and after the cancel, so a different row object is
        // what shows that the row was built anew.
        QVERIFY(pane->rows().at(1) != old.data());
        QVERIFY2(pane->rows().at(1)->infoLabel->fullText().contains("11:00 - 12:00 Uhr"),
                 qPrintable(pane->rows().at(1)->infoLabel->fullText()));
        // The click came from a button of the old row, which must outlive the handling of that
        // click. It goes later through the event loop, so its end is waited for.
        QTRY_VERIFY(old.isNull());
    }

    // A group larger than one page grows by ten as the view nears its end, up to the last
    // recording, every row filled.
    void largeGroupScrolledToEnd()
    {
        QList<int> group;
        for (int i = 0; i < 75; ++i) {
            // Each recording is one day older than the one before, so id 1000 is the newest and
            // the first row.
            insert(1000 + i, 2, kNow.addDays(-i).toString("yyyyMMddhhmmss"));
            group << 1000 + i;
        }
        QPointer<localrecordingDetails> pane = open(1000, group);
        QCOMPARE(pane->rows().size(), 50);
        QTRY_VERIFY(!pane->isAnimating() && pane->isVisible());
        QScrollBar* bar = pane->scrollArea()->verticalScrollBar();
        // The range is known after the first layout. At a maximum of 0 setting the value would
        // change nothing, and no scroll would be noticed.
        QTRY_VERIFY(bar->maximum() > 0);
        // From the first 50 rows it goes to 60 and 70; the last step finds just five recordings
        // left and stops at 75.
        for (int expected : {60, 70, 75}) {
            // The new rows first lengthen the column, then the view moves to its new end.
            const int end = bar->maximum();
            QVERIFY(end > bar->value());
            bar->setValue(end);
            QTRY_COMPARE(pane->rows().size(), expected);
            // The next round needs the longer range: with the old maximum the bar would already
            // stand at the end, and setting it again would signal no change.
            QTRY_VERIFY(bar->maximum() > end);
        }
        bar->setValue(bar->maximum());
        QCOMPARE(pane->rows().size(), 75);
        // 75 distinct ids show that no recording was loaded twice where two pages meet.
        QSet<QString> ids;
        for (const localRecordingItem* row : pane->rows()) {
            QVERIFY(!row->titleLabel->fullText().isEmpty());
            QVERIFY(!row->infoLabel->fullText().isEmpty());
            ids << row->index().data(R::IdRole).toString();
        }
        QCOMPARE(ids.size(), 75);
    }

    // New rows settle in more than one layout pass, and the column's range may shrink for a moment:
    // the view's value drops with it, which is no scroll towards the end and loads nothing.
    void shrinkingRangeLoadsNoRows()
    {
        QList<int> group;
        for (int i = 0; i < 75; ++i) {
            insert(1000 + i, 2, kNow.addDays(-i).toString("yyyyMMddhhmmss"));
            group << 1000 + i;
        }
        QPointer<localrecordingDetails> pane = open(1000, group);
        QTRY_VERIFY(!pane->isAnimating() && pane->isVisible());
        QScrollBar* bar = pane->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        // Compared at once, since the rows arrive while setValue() runs. Nothing below waits
        // either, so no pass of the event loop comes between the range changes made by hand.
        QCOMPARE(pane->rows().size(), 60);
        const int full = bar->maximum();
        // The value stood at the maximum and is pulled down with it: at 800 it would drop to 400,
        // which is the end of the new range. Being near the end is therefore not enough to load
        // rows; the value must also have grown.
        bar->setRange(0, full / 2);
        QCOMPARE(pane->rows().size(), 60);
        // Moving down to the end again does load the next rows.
        bar->setRange(0, full);
        // Widening the range leaves the value at the half, so this is a real move downwards and
        // brings ten more rows.
        bar->setValue(full);
        QCOMPARE(pane->rows().size(), 70);
    }

    // "Regelmaessig": a broadcast recording gets its rule at once (kind by its parts) and the
    // buttons turn, so no second rule comes; without a broadcast the dialog opens.
    void makeRegular_data()
    {
        QTest::addColumn<QString>("broadcast");
        QTest::addColumn<int>("parts");
        QTest::addColumn<int>("kind"); // 0: the dialog
        QTest::newRow("broadcast, one part") << "55" << 1 << 2;
        QTest::newRow("broadcast, three parts") << "55" << 3 << 3;
        QTest::newRow("no broadcast") << "" << 1 << 0;
    }
    void makeRegular()
    {
        QFETCH(QString, broadcast);
        QFETCH(int, parts);
        QFETCH(int, kind);
        insert(501, 0, "20300610200000", parts, 1, broadcast);
        QPointer<localrecordingDetails> pane = open(501, {501});
        QCOMPARE(captions(pane), (QStringList{"Loeschen", "Regelmaessig"}));
        button(pane, "Regelmaessig")->emulateClick();
        // In this case the pane hands the recording's id to the dialog and closes; it stores no
        // rule itself.
        if (kind == 0) {
            QVERIFY(shell.calls.contains("regularDialog id 501"));
            QTRY_VERIFY(pane.isNull());
            QCOMPARE(TestSql::count("regularLocalRecordings"), 0);
            return;
        }
        QCOMPARE(TestSql::count("regularLocalRecordings"), 1);
        QCOMPARE(TestSql::scalar("select regular_type from regularLocalRecordings").toInt(), kind);
        QTRY_COMPARE(captions(pane), (QStringList{"Loeschen", "nicht mehr Regelmaessig"}));
        // Matches the whole caption: "nicht mehr Regelmaessig" is there now and contains the word,
        // but does not count.
        QVERIFY(!button(pane, "Regelmaessig"));
        QVERIFY(pane->isPeriodic());
        QCOMPARE(pane->statusText()->text(), QString("Regelmaessige Aufnahme"));
        // isHidden() tells the label's own state and does not depend on the pane having opened,
        // which this test does not wait for.
        QVERIFY(!pane->statusText()->isHidden());
        QVERIFY(!pane->periodicPicture()->isHidden());

        // And back: the rule stops and the pane offers it again.
        button(pane, "nicht mehr Regelmaessig")->emulateClick();
        // Counts active rules only, so it does not matter whether the stopped rule stays in the
        // table as an inactive row.
        QCOMPARE(TestSql::scalar("select count(*) from regularLocalRecordings where active = 1").toInt(), 0);
        QTRY_COMPARE(captions(pane), (QStringList{"Loeschen", "Regelmaessig"}));
        QVERIFY(pane->statusText()->isHidden());
        QVERIFY(pane->periodicPicture()->isHidden());
    }

    // "Ordner": the folder of the current recording's first file, else of a later member's;
    // without files the "Fehler" popup; a folder that is gone is not opened.
    void folderLookup_data()
    {
        QTest::addColumn<QStringList>("files"); // "<id> <path below the temp folder>"
        QTest::addColumn<QString>("folder");    // opened, below the temp folder; empty: popup
        QTest::newRow("own file") << QStringList{"602 a/eins.mp3", "601 b/zwei.mp3"} << "a";
        QTest::newRow("a later member's") << QStringList{"601 b/zwei.mp3"} << "b";
        QTest::newRow("no files") << QStringList{} << "";
        // The folder "weg" is not among those created by the test, so the path is found in the
        // store but does not exist on disk.
        QTest::newRow("folder gone") << QStringList{"602 weg/eins.mp3"} << "";
    }
    void folderLookup()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, folder);
        QTemporaryDir root;
        QDir(root.path()).mkpath("a");
        QDir(root.path()).mkpath("b");
        insert(601, 2, "20300501100000");
        insert(602, 2, "20300502100000");
        // "602 a/eins.mp3" is split at its first blank into id 602 and a path below the temporary
        // folder. The file itself is not created; the folder is enough.
        for (const QString& f : files)
            QVERIFY(TestSql::exec("insert into localRecording_files values (?, ?, 0)",
                                  {f.section(' ', 0, 0).toInt(), root.path() + "/" + f.section(' ', 1)}));
        QPointer<localrecordingDetails> pane = open(601, {601, 602});
        // 602 starts a day after 601, so it is the current recording and 601 is the later member
        // in the table's terms.
        QCOMPARE(pane->currentRecording().data(R::IdRole).toString(), QString("602"));
        button(pane, "Ordner")->emulateClick();
        if (folder.isEmpty()) {
            QVERIFY(opened.isEmpty());
            QCOMPARE(errorPopups(pane).size(), 1);
            QVERIFY(!pane->isClosing());
        } else {
            QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(root.path() + "/" + folder)});
            QVERIFY(errorPopups(pane).isEmpty());
        }
    }

    // "Anhoeren" plays the current recording; a row's plays that row as its own sequence.
    void play()
    {
        insert(701, 2, "20300501100000");
        insert(702, 2, "20300502100000");
        QPointer<localrecordingDetails> pane = open(701, {701, 702});
        button(pane, "Anhoeren")->emulateClick();
        rowButton(pane->rows().at(1), contextMenu::LISTEN_RECORDING)->emulateClick();
        // The last word is the sequence: empty after the blank for the pane's button, the row's
        // own id for the row's button. The filter leaves out calls that do not contain "play".
        QCOMPARE(shell.calls.filter("play"), (QStringList{"play 702 ", "play 701 701"}));
        QVERIFY(!pane->isClosing());
    }

    // The pane's "Abbrechen" ends the running recording now and closes the pane.
    void paneCancel()
    {
        insert(801, 1, "20300601110000");
        QPointer<localrecordingDetails> pane = open(801, {801});
        button(pane, "Abbrechen")->emulateClick();
        QCOMPARE(TestSql::scalar("select endTime from localRecordings where id = 801").toString(),
                 kNow.toString("yyyyMMddhhmmss"));
        // Unlike a row's cancel, which keeps the pane and renews the row, this one ends with the
        // pane gone.
        QTRY_VERIFY(pane.isNull());
    }
};

HALVANA_TEST_MAIN_GUI(tst_localrecordingDetails)
#include "tst_localrecordingDetails.moc"
