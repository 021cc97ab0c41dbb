/*
 * Runs the finished, planned and single-group recording lists against a database of known rows and
 * compares ids, order, totals and signals with worked-out values. Qt Test calls init before each
 * test function and each data row, so a case starts from the ten standard recordings and an empty
 * panel; some cases then replace or add rows. A case sets its filter or ids first and fetches
 * afterwards. The models get no panel as an argument: they reach the stub through FilterSource,
 * which is why it is installed before anything is fetched. Helpers turn rows into short texts so
 * that one comparison covers both grouping and order.
 */
#include "FilterTestUtil.h"
#include "ModelTestUtil.h"

#include "data/Database.h"
#include "data/DbTransaction.h"
#include "models/localRecordingsMyDataModel.h"
#include "models/localRecordingsPlannedDataModel.h"
#include "models/localRecordingsSequenceDataModel.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QSet>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <memory>

namespace {
// One row to be stored. The rows are written as brace lists, so the order of the fields is part of
// every table below; a field added in the middle would shift the values after it. Trailing fields
// may be left out and then take their defaults.
struct Rec
{
    int id;
    int status;
    // Null and empty differ here: insert stores a null QString as SQL NULL and "" as an empty
    // text.
    QString groupId;
    QString start; // yyyyMMddhhmm, seconds added
    QString title;
    QString channel = QStringLiteral("Wellenkamm Berlin");
    QString genreText = QStringLiteral("Pop");
    // The ids are kept as text with brackets, which lets the filter rows check that 4 is not found
    // inside 14.
    QString genreIds = QStringLiteral("[4]");
    QString description = QStringLiteral("Mitschnitt");
    int parts = 1;
    int part = 1;
};

// Finished: a periodic rule's two recordings (group 77), three alone (group "", "0", NULL).
// Planned: a rule's two (group 88, a rule exists), one of group 99 (no rule), one alone, one
// running. Status 9 belongs to neither list.
const QList<Rec> kStandard = {
    {1, 4, "77", "202401010800", "Jazz am Morgen", "Wellenkamm Berlin", "Jazz", "[21]"},
    {2, 2, "77", "202401080800", "Jazz am Morgen", "Wellenkamm Berlin", "Jazz", "[21]"},
    {3, 4, "", "202401031000", "Rock's Hour", "Wellenkamm Berlin", "Rock", "[71]"},
    {4, -2, "0", "202401041000", "100% Pop", "Wellenkamm Berlin", "Pop", "[4]"},
    {5, 3, QString(), "202401051000", "Nachrichten", "Wellenkamm Hamburg", "Info", "[14]", "Meldungen des Tages"},
    {6, 0, "88", "202402010800", "Krimi-Serie", "Wellenkamm Hamburg", "Hörspiel", "[25]"},
    {7, 0, "88", "202402080800", "Krimi-Serie", "Wellenkamm Hamburg", "Hörspiel", "[25]"},
    {8, 0, "99", "202402020900", "Ohne Regel", "Wellenkamm Berlin", "Pop", "[4]"},
    {9, 1, "", "202401301200", "Läuft gerade", "Wellenkamm München", "Klassik", "[12]"},
    {10, 9, "", "202401011200", "Ohne Status", "Wellenkamm Berlin", "Pop", "[4]"},
};
}

// The local recording lists against a seeded store.
class tst_localRecordingListModels : public QObject
{
    Q_OBJECT

    PanelStub m_panel;
    // Filter items handed out through select. They stay alive over all tests and are deleted in
    // cleanupTestCase.
    QList<FilterItem*> m_items;

    // Empties both the recordings and the rules, since a rule left behind would change how the
    // planned list groups.
    static void clearTables()
    {
        QSqlQuery q;
        QVERIFY(q.exec("delete from localRecordings"));
        QVERIFY(q.exec("delete from regularLocalRecordings"));
    }

    // Stores the rows through one prepared statement that is bound anew for each row. A row that
    // fails to insert ends the helper with the database's error text, before the commit is
    // reached.
    static void insert(const QList<Rec>& recs)
    {
        DbTransaction tx;
        QSqlQuery q;
        QVERIFY(q.prepare("insert into localRecordings (id, status, groupId, startTime, endTime, title, channelName, "
                          "genreText, genreIds, description, numberOfParts, currentPart, broadcast_id) values (:id, "
                          ":status, :group, :start, :end, :title, :channel, :genreText, :genreIds, :description, "
                          ":parts, :part, '')"));
        for (const Rec& r : recs) {
            q.bindValue(":id", r.id);
            q.bindValue(":status", r.status);
            // A typed null variant is what becomes NULL in the table. Recording 5 takes this path,
            // while recording 3 keeps its empty text and recording 4 its "0"; the finished list
            // has to treat all three as ungrouped.
            q.bindValue(":group", r.groupId.isNull() ? QVariant(QVariant::String) : QVariant(r.groupId));
            // Seconds complete the fourteen digits: "202401010800" is stored as 20240101080000,
            // and the end lies 59 seconds later in the same minute.
            q.bindValue(":start", r.start + "00");
            q.bindValue(":end", r.start + "59");
            q.bindValue(":title", r.title);
            q.bindValue(":channel", r.channel);
            q.bindValue(":genreText", r.genreText);
            q.bindValue(":genreIds", r.genreIds);
            q.bindValue(":description", r.description);
            q.bindValue(":parts", r.parts);
            q.bindValue(":part", r.part);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        tx.commit();
    }

    // Brings the tables to the state that the expected values rely on. Only group 88 gets a rule,
    // so group 99 remains a group id without one.
    static void seedStandard()
    {
        // The ids in kStandard are fixed, so the old rows have to go before the same ids are
        // inserted again.
        clearTables();
        insert(kStandard);
        QSqlQuery q;
        QVERIFY(q.exec("insert into regularLocalRecordings (groupId, title, active) values ('88', 'Krimi-Serie', 1)"));
    }

    // Entries are separated by blanks and start with a kind and an id, as in "0:4 0:14"; sub-genre
    // ids may follow after a second colon, as in "0:7:70,71".
    void select(const QString& entries) { m_panel.select(entries, m_items); }

    // The ids of the rows, each row's group ids sorted, rows in list order: "1,2 3 4".
    static QString groups(const kalvoroDataModel& m)
    {
        // A model without rows gives an empty text, which is what the filter rows without a match
        // expect.
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r) {
            QStringList ids = m.index(r, 0).data(kalvoroDataModel::GroupIdsRole).toString().split(',');
            // Compared as numbers, because as text "10" would come before "9". The sorting also
            // makes the result independent of the order in which the model joins the ids of a
            // group.
            std::sort(ids.begin(), ids.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
            // A group size that disagrees with its ids shows up in the text.
            const int size = m.index(r, 0).data(kalvoroDataModel::GroupSizeRole).toInt();
            // Ids 1 and 2 with a reported size of 3 would give "1,2(size 3)", so a wrong size
            // fails the same comparison as a wrong id.
            out << ids.join(',') + (size == ids.size() ? QString() : QStringLiteral("(size %1)").arg(size));
        }
        return out.join(' ');
    }

    // One id per row in list order, for the list that shows the recordings of a group singly.
    static QStringList rowIds(const kalvoroDataModel& m)
    {
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r)
            out << m.index(r, 0).data(kalvoroDataModel::IdRole).toString();
        return out;
    }

private slots:
    void initTestCase()
    {
        // The store is set up first because init, which runs next, already writes to it.
        TestDatabase::fresh();
        FilterSource::install(&m_panel);
    }

    // Clearing the panel keeps the keyword and entries of one data row from filtering the next
    // one.
    void init()
    {
        m_panel.kw.clear();
        m_panel.extra.clear();
        seedStandard();
    }

    void cleanupTestCase()
    {
        // The source is withdrawn before the items are deleted, so no model can reach deleted
        // items through it.
        FilterSource::install(nullptr);
        qDeleteAll(m_items);
    }

    void finishedGroups()
    {
        localRecordingsMyDataModel m;
        // The spies are connected before the first fetch; signals sent earlier would be missed.
        QSignalSpy started(&m, &kalvoroDataModel::requestStarted);
        QSignalSpy done(&m, &kalvoroDataModel::requestDone);
        QSignalSpy counts(&m, &kalvoroDataModel::totalCountChanged);
        m.fetchMore(QModelIndex()); // the rows are in when it returns
        ModelTester tester(&m);

        // Latest first; the rule's group counts both recordings and shows the later one.
        QCOMPARE(groups(m), QString("1,2 5 4 3"));
        // The row "1,2" stands for two recordings and 5, 4 and 3 for one each: five recordings in
        // four rows.
        QCOMPARE(m.total, 5); // recordings, not groups
        QCOMPARE(counts.size(), 1);
        QVERIFY(!m.filtered);
        const QModelIndex group = m.index(0, 0);
        // The date comes from recording 2, 8 January, and not from recording 1 of a week before.
        // It also puts the group ahead of recording 5, which started on 5 January.
        QCOMPARE(group.data(kalvoroDataModel::StartTimeRole).toDateTime(), QDateTime(QDate(2024, 1, 8), QTime(8, 0)));
        QCOMPARE(group.data().toString(), "Jazz am Morgen");
        QCOMPARE(group.data(kalvoroDataModel::ItemTypeRole).toInt(), 1);
        // The rows come from the local database, so no request is started, finished or left
        // pending.
        QCOMPARE(started.size(), 0);
        QCOMPARE(done.size(), 0);
        QCOMPARE(m.pendingRequests, 0);

        // The total counts recordings, so one more page is asked for: it adds nothing and
        // leaves the total as it is.
        QVERIFY(m.canFetchMore(QModelIndex()));
        // The page is read here instead of being assumed, since the tester may ask for pages as
        // well.
        const int page = m.page;
        QSignalSpy inserts(&m, &QAbstractItemModel::rowsInserted);
        m.fetchMore(QModelIndex());
        QCOMPARE(m.rowCount(), 4);
        QCOMPARE(m.total, 5);
        QCOMPARE(m.page, page + 1);
        // A page without rows must not announce an insertion: the row count stays at 4, yet the
        // page number has moved on.
        QCOMPARE(inserts.size(), 0);
        QCOMPARE(counts.size(), 1);
    }

    void plannedGroups()
    {
        localRecordingsPlannedDataModel m;
        m.fetchMore(QModelIndex());
        ModelTester tester(&m);
        // Next date first; the rule's recordings are one row, group 99 has no rule.
        QCOMPARE(groups(m), QString("9 6,7 8"));
        QCOMPARE(m.total, 4);
        const QModelIndex rule = m.index(1, 0);
        // The planned list shows the earlier date of the group, 1 February from recording 6, where
        // the finished list shows the later one.
        QCOMPARE(rule.data(kalvoroDataModel::StartTimeRole).toDateTime(), QDateTime(QDate(2024, 2, 1), QTime(8, 0)));
        QCOMPARE(rule.data(kalvoroDataModel::GroupIdRole).toInt(), 88);
        // Recording 8 does store group 99, but the role only gives a group that has a rule. NULL
        // reads as 0 through toInt.
        QCOMPARE(m.index(2, 0).data(kalvoroDataModel::GroupIdRole).toInt(), 0); // no rule: NULL
        QCOMPARE(m.index(0, 0).data(kalvoroDataModel::RecordingStatusRole).toInt(), 1);
    }

    // The expected rows are written in the form that groups returns, and the total counts
    // recordings, so the single row "1,2" comes with a total of 2.
    void filters_data()
    {
        QTest::addColumn<bool>("planned");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<int>("total");

        QTest::newRow("a keyword with a quote") << false << ""
                                                << "Rock's"
                                                << "3" << 1;
        // Among the finished recordings only "Rock's Hour" contains a quote.
        QTest::newRow("a quote alone") << false << ""
                                       << "'"
                                       << "3" << 1;
        // The whole text is looked for as a keyword and no recording contains it. If its quote
        // ended the SQL text, the condition after OR would hold for all recordings and rows would
        // appear.
        QTest::newRow("a quote that would end the text") << false << ""
                                                         << "%' OR '1'='1"
                                                         << "" << 0;
        QTest::newRow("% matches every recording") << false << ""
                                                   << "%"
                                                   << "1,2 5 4 3" << 5;
        // The underscore stands for the quote in "Rock's".
        QTest::newRow("_ matches any one character") << false << ""
                                                     << "Rock_s"
                                                     << "3" << 1;
        // The percent sign stands for the "% " in "100% Pop", so the keyword need not occur
        // literally.
        QTest::newRow("% inside a keyword") << false << ""
                                            << "100%Pop"
                                            << "4" << 1;
        // The keyword is not trimmed. Recording 5 has a title of one word and still matches,
        // through the blank in its station name.
        QTest::newRow("a blank is a keyword") << false << ""
                                              << " "
                                              << "1,2 5 4 3" << 5;
        // Case is ignored: "hamburg" finds "Wellenkamm Hamburg". Recordings 6 and 7 have the same
        // station but are planned, so they are not in this list.
        QTest::newRow("station name") << false << ""
                                      << "hamburg"
                                      << "5" << 1;
        QTest::newRow("description") << false << ""
                                     << "Meldungen"
                                     << "5" << 1;
        QTest::newRow("genre text") << false << ""
                                    << "jazz"
                                    << "1,2" << 2;
        // Recording 4 holds "[4]" and recording 5 holds "[14]"; a plain search for the digit would
        // return both.
        QTest::newRow("genre 4 does not match 14") << false << "0:4"
                                                   << ""
                                                   << "4" << 1;
        QTest::newRow("genre 21 finds the rule's group") << false << "0:21"
                                                         << ""
                                                         << "1,2" << 2;
        // Recording 3 holds "[71]", and 7 is compared as a whole id, so the parent genre does not
        // reach it.
        QTest::newRow("genre 7 alone misses its sub-genre") << false << "0:7"
                                                            << ""
                                                            << "" << 0;
        // The part after the second colon lists sub-genres, and one match is enough: no recording
        // has 70, recording 3 has 71.
        QTest::newRow("genre 7 with sub-genre 71") << false << "0:7:70,71"
                                                   << ""
                                                   << "3" << 1;
        // Splitting at the comma gives "71" and "1]%'OR'1". The second is not a number and is left
        // out, while 71 still finds recording 3.
        QTest::newRow("a sub-genre id that is no number is dropped") << false << "0:7:71,1]%'OR'1"
                                                                     << ""
                                                                     << "3" << 1;
        // Several genres widen the result: 4 brings recording 4 and 14 brings recording 5.
        QTest::newRow("two genres: both count") << false << "0:4 0:14"
                                                << ""
                                                << "5 4" << 2;
        // Genre and keyword narrow each other. Genre 21 leaves recordings 1 and 2, "Rock" leaves
        // 3, and none is in both.
        QTest::newRow("genre and keyword together") << false << "0:21"
                                                    << "Rock"
                                                    << "" << 0;
        // Only kind 0 counts for these lists; with other kinds alone the full list appears and the
        // filtered flag stays off.
        QTest::newRow("entries of other kinds are no filter") << false << "4:610 7:4700"
                                                              << ""
                                                              << "1,2 5 4 3" << 5;
        QTest::newRow("planned, keyword") << true << ""
                                          << "Krimi"
                                          << "6,7" << 2;
        QTest::newRow("planned, keyword with a quote") << true << ""
                                                       << "'"
                                                       << "" << 0;
        QTest::newRow("planned, genre") << true << "0:12"
                                        << ""
                                        << "9" << 1;
        // The percent sign keeps all planned recordings and genre 4 leaves number 8. Recordings 4
        // and 10 have that genre too, but 4 is finished and 10 has status 9.
        QTest::newRow("planned, % and a genre") << true << "0:4"
                                                << "%"
                                                << "8" << 1;
    }

    // Selection and keyword are set before the model is made and fetched, as the filter is taken
    // from the panel and not from the model.
    void filters()
    {
        QFETCH(bool, planned);
        QFETCH(QString, selection);
        QFETCH(QString, keyword);
        QFETCH(QString, rows);
        QFETCH(int, total);
        select(selection);
        m_panel.kw = keyword;
        std::unique_ptr<kalvoroDataModel> m;
        if (planned)
            m.reset(new localRecordingsPlannedDataModel);
        else
            m.reset(new localRecordingsMyDataModel);
        m->fetchMore(QModelIndex());
        QCOMPARE(groups(*m), rows);
        QCOMPARE(m->total, total);
        // The test data puts genre entries first, so the start of the text tells whether a genre
        // was chosen.
        const bool genre = selection.startsWith("0:");
        // A keyword sets the flag even when it excludes nothing, as "%" does.
        QCOMPARE(m->filtered, genre || !keyword.isEmpty());

        // The table is untouched whatever the keyword held.
        QSqlQuery q;
        QVERIFY(q.exec("select count(*) from localRecordings") && q.next());
        QCOMPARE(q.value(0).toInt(), kStandard.size());

        // The next fetch without a filter clears the flag.
        m_panel.kw.clear();
        m_panel.extra.clear();
        // The reset drops the rows found with the filter, so this fetch starts over with the
        // emptied panel.
        m->resetContent();
        m->fetchMore(QModelIndex());
        QVERIFY(!m->filtered);
    }

    void pages()
    {
        // The standard rows would add to the total and shift the page borders, so only the 120 new
        // ones may be there.
        clearTables();
        QList<Rec> many;
        for (int i = 1; i <= 120; ++i)
            many << Rec{i, 4, "", QStringLiteral("20240301%1").arg(1000 + i, 4, 10, QLatin1Char('0')),
                        QStringLiteral("Aufnahme %1").arg(i)};
        insert(many);

        localRecordingsMyDataModel m;
        // Connected before the tester is made, so pages fetched by the tester are counted as well.
        QSignalSpy inserts(&m, &QAbstractItemModel::rowsInserted);
        ModelTester tester(&m); // asks for pages itself too
        QList<int> sizes;
        // The limit of five rounds turns a model that never stops offering rows into a failed
        // count instead of an endless loop.
        for (int guard = 0; guard < 5 && m.canFetchMore(QModelIndex()); ++guard)
            m.fetchMore(QModelIndex());
        QCOMPARE(m.rowCount(), 120);
        QCOMPARE(m.total, 120);
        QCOMPARE(inserts.size(), 3);
        // The signal carries the parent, the first and the last row, both inclusive: 100 to 119
        // gives 119 - 100 + 1 = 20.
        for (const QList<QVariant>& ins : qAsConst(inserts))
            sizes << ins.at(2).toInt() - ins.at(1).toInt() + 1;
        QCOMPARE(sizes, (QList<int>{50, 50, 20}));
        // Newest first across the pages, no row twice.
        QCOMPARE(m.index(0, 0).data(kalvoroDataModel::IdRole).toString(), "120");
        // The first row of the second page: 120 minus the 50 rows before it gives id 70.
        QCOMPARE(m.index(50, 0).data(kalvoroDataModel::IdRole).toString(), "70");
        QCOMPARE(m.index(119, 0).data(kalvoroDataModel::IdRole).toString(), "1");
    }

    void sequence_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("total");

        // Parts follow their part number even though ascending is off and the ids were given as
        // 23, 21, 22.
        QTest::newRow("a multi-part recording, first part first")
            << QStringList{"23", "21", "22"} << false << QStringList{"21", "22", "23"} << 3;
        QTest::newRow("a finished series, newest first")
            << QStringList{"1", "2"} << false << QStringList{"2", "1"} << 2;
        QTest::newRow("a planned series, next date first")
            << QStringList{"7", "6"} << true << QStringList{"6", "7"} << 2;
        // Statuses 4, 0 and 9 appear together, since the ids alone select the rows. Recordings 10
        // and 1 are from the same day, and noon is listed before eight o'clock.
        QTest::newRow("any status") << QStringList{"1", "6", "10"} << false << QStringList{"6", "10", "1"} << 3;
        // The total is the number of ids given, 2, while only one row is found.
        QTest::newRow("an id with no row still counts") << QStringList{"1", "999"} << false << QStringList{"1"} << 2;
        // The second text does not convert to a number, so it selects nothing, but it still counts
        // in the total.
        QTest::newRow("a text that is no id reaches no statement")
            << QStringList{"1", "2) OR (1=1"} << false << QStringList{"1"} << 2;
        QTest::newRow("no ids") << QStringList{} << false << QStringList{} << 0;
    }

    void sequence()
    {
        QFETCH(QStringList, ids);
        QFETCH(bool, ascending);
        QFETCH(QStringList, rows);
        QFETCH(int, total);
        // One recording in three parts, the last part still running.
        insert({{21, 4, "", "202403050800", "Lange Nacht", "Wellenkamm Berlin", "Pop", "[4]", "Teil", 3, 1},
                {22, 4, "", "202403050900", "Lange Nacht", "Wellenkamm Berlin", "Pop", "[4]", "Teil", 3, 2},
                {23, 1, "", "202403051000", "Lange Nacht", "Wellenkamm Berlin", "Pop", "[4]", "Teil", 3, 3}});

        localRecordingsSequenceDataModel m;
        // Ids and direction have to be set before the fetch, which reads them.
        m.itemIds = ids;
        m.ascending = ascending;
        QSignalSpy counts(&m, &kalvoroDataModel::totalCountChanged);
        m.fetchMore(QModelIndex());
        QCOMPARE(rowIds(m), rows);
        QCOMPARE(m.total, total);
        // The total is not announced by this list, unlike in the finished list, where one notice
        // is expected.
        QCOMPARE(counts.size(), 0);
        ModelTester tester(&m);
        if (!rows.isEmpty()) {
            // Every row carries the group as given (the ids that are ids).
            QStringList given;
            // Text that is not a number converts to 0 and is skipped, while 999 is kept although
            // it has no row. The order is the given one, so the first case expects "23,21,22" here
            // and not the order of the rows.
            for (const QString& id : ids)
                if (id.toInt() > 0)
                    given << id;
            QCOMPARE(m.index(0, 0).data(kalvoroDataModel::GroupIdsRole).toString(), given.join(','));
            QCOMPARE(m.index(0, 0).data(kalvoroDataModel::GroupSizeRole).toInt(), given.size());
        }
        QSqlQuery q;
        QVERIFY(q.exec("select count(*) from localRecordings") && q.next());
        // The three parts inserted above come on top of the standard rows.
        QCOMPARE(q.value(0).toInt(), kStandard.size() + 3);
    }

    // A group of four pages under the tester, which asks for rows itself, also from inside the
    // insert notices: every page is announced with the row count it brings, and none comes twice.
    void sequencePagesUnderTheTester()
    {
        QList<Rec> group;
        QStringList ids;
        for (int i = 0; i < 200; ++i) {
            // One recording per hour gives each a different start: i = 24 is already 202403020000.
            // The order is therefore definite, with id 1199 the newest.
            const QString start = QDateTime(QDate(2024, 3, 1), QTime(0, 0)).addSecs(3600 * i).toString("yyyyMMddhhmm");
            group.append({1000 + i, 2, "55", start, "Serie"});
            ids << QString::number(1000 + i);
        }
        insert(group);

        localRecordingsSequenceDataModel m;
        m.itemIds = ids;
        ModelTester tester(&m);
        QSignalSpy inserts(&m, &QAbstractItemModel::rowsInserted);
        while (m.canFetchMore(QModelIndex())) {
            // The tester may have loaded pages before this loop starts, so the count is read
            // afresh each round instead of being taken as 0.
            const int before = m.rowCount();
            m.fetchMore(QModelIndex());
            QCOMPARE(m.rowCount(), before + 50);
        }
        QCOMPARE(m.rowCount(), 200);
        const QStringList shown = rowIds(m);
        // The set drops duplicates, so 200 distinct ids in 200 rows means that no recording came
        // twice.
        QCOMPARE(QSet<QString>(shown.begin(), shown.end()).size(), 200);
        QCOMPARE(rowIds(m).first(), QString("1199"));
        // A fetch after the last page has to leave the list as it is.
        m.fetchMore(QModelIndex());
        QCOMPARE(m.rowCount(), 200);
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output is included below;
// without it the meta-object that Qt Test uses to find the slots would be missing.
HALVANA_TEST_MAIN_CORE(tst_localRecordingListModels)
#include "tst_localRecordingListModels.moc"
