/*
 * Fills a fresh station table once and checks what the own-station model makes of it: order, ids,
 * roles and the rows a keyword leaves. The model finds its keyword through the panel stub
 * installed as the filter source, so a test sets the stub first, creates or resets the model next,
 * and calls fetchMore last. The tests share one table, so a row added by one has to be deleted
 * before the next counts rows.
 */
#include "FilterTestUtil.h"
#include "ModelTestUtil.h"

#include "data/Database.h"
#include "models/userStationDataModel.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QSqlQuery>

// The own-station list from the store, narrowed by the panel's keyword.
class tst_userStationDataModel : public QObject
{
    Q_OBJECT

    PanelStub m_panel;
    FilterItem m_genre{QStringLiteral("Jazz"), FilterItem::Genre, 9, 1};

private slots:
    void initTestCase()
    {
        TestDatabase::fresh();
        FilterSource::install(&m_panel);
        // Row ids 1 to 5, names out of order.
        Database* db = Database::instance();
        db->addUserStation("Zeta FM", "https://z.example/", "http://z.example/live", "Pop", 4);
        db->addUserStation("Alpha Radio", "https://a.example/", "http://a.example/live", "Jazz", 9);
        db->addUserStation("Radio D'Or", "https://d.example/", "http://d.example/live", "Chanson", 3);
        // The only genre with Jazz inside a longer text: the keyword Jazz finds this station only
        // if it is matched anywhere, not just at the start.
        db->addUserStation("Mitte 1", "https://m.example/", "http://m.example/live", "Rock & Jazz", 7);
        db->addUserStation("100% Schlager", "https://s.example/", "http://s.example/live", "Schlager", 5);
    }

    void init()
    {
        m_panel.kw.clear();
        m_panel.extra.clear();
    }

    // The installed panel is a member of this object, so it is taken out before the object goes.
    void cleanupTestCase() { FilterSource::install(nullptr); }

    void allStationsAtOnce()
    {
        userStationDataModel m;
        // -1 means not counted yet, which keeps it apart from 0 for a count that found nothing.
        QCOMPARE(m.total, -1);
        QSignalSpy started(&m, &kalvoroDataModel::requestStarted);
        m.fetchMore(QModelIndex());
        QCOMPARE(m.rowCount(), 5);
        QCOMPARE(m.total, 5);
        QVERIFY(!m.canFetchMore(QModelIndex()));
        QVERIFY(!m.filtered);
        // The rows are there when fetchMore returns, so the model must not announce a request as
        // if it had to wait for an answer.
        QCOMPARE(started.size(), 0);
        ModelTester tester(&m);

        const QStringList names{"100% Schlager", "Alpha Radio", "Mitte 1", "Radio D'Or", "Zeta FM"};
        // An id is the negated row id, in the order of the names: "100% Schlager" was added fifth
        // and sorts first, so row 0 has -5.
        const QStringList ids{"-5", "-2", "-4", "-3", "-1"};
        for (int r = 0; r < 5; ++r) {
            const QModelIndex i = m.index(r, 0);
            QCOMPARE(i.data().toString(), names.at(r));
            QCOMPARE(i.data(kalvoroDataModel::NameRole).toString(), names.at(r));
            QCOMPARE(i.data(kalvoroDataModel::IdRole).toString(), ids.at(r));
            QCOMPARE(i.data(kalvoroDataModel::ItemTypeRole).toInt(), 8);
            QVERIFY(i.data(kalvoroDataModel::LinkRole).toString().startsWith("https://"));
            QVERIFY(!i.data(kalvoroDataModel::StreamsRole).isValid());
        }
        QCOMPARE(m.index(1, 0).data(kalvoroDataModel::GenreRole).toString(), "Jazz");
        // The item type holds for any index, every other role only for a row.
        QCOMPARE(m.data(QModelIndex(), kalvoroDataModel::ItemTypeRole).toInt(), 8);
        QVERIFY(!m.data(QModelIndex(), Qt::DisplayRole).isValid());

        // A reset reads the table again.
        Database::instance()->addUserStation("Neu", "", "http://n.example/live", "", 0);
        m.resetContent();
        m.fetchMore(QModelIndex());
        m.fetchMore(QModelIndex()); // nothing more to fetch: no row twice
        QCOMPARE(m.rowCount(), 6);
        QCOMPARE(m.total, 6);
        QSqlQuery q;
        // The keyword tests expect the five stations of initTestCase, so the sixth is removed
        // here.
        QVERIFY(q.exec("delete from rdb_user_stations where name = 'Neu'"));
    }

    void keyword_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("genreSelected");
        QTest::addColumn<QStringList>("names");
        // Lower case on purpose: the name is stored as "Alpha Radio", so the match must ignore
        // case.
        QTest::newRow("name") << "alpha" << false << QStringList{"Alpha Radio"};
        QTest::newRow("genre text anywhere") << "Jazz" << false << QStringList{"Alpha Radio", "Mitte 1"};
        QTest::newRow("an apostrophe") << "D'Or" << false << QStringList{"Radio D'Or"};
        // Pasted into the statement as it is, this would close the literal and add a condition
        // true for each row. Taken as text it occurs in no name or genre, so the list is empty.
        QTest::newRow("a quote that would end the text") << "%' OR '1'='1" << false << QStringList{};
        QTest::newRow("% matches every station")
            << "%" << false << QStringList{"100% Schlager", "Alpha Radio", "Mitte 1", "Radio D'Or", "Zeta FM"};
        // The % stands for any run of characters, here the "% " between "100" and "Sch". Taken
        // literally it would find nothing, since the name has a blank after its sign.
        QTest::newRow("% inside") << "100%Sch" << false << QStringList{"100% Schlager"};
        // If the selected Jazz item counted, "Radio D'Or" with its genre Chanson would drop out.
        QTest::newRow("a selected genre changes nothing")
            << "Radio" << true << QStringList{"Alpha Radio", "Radio D'Or"};
    }

    void keyword()
    {
        QFETCH(QString, keyword);
        QFETCH(bool, genreSelected);
        QFETCH(QStringList, names);
        m_panel.kw = keyword;
        if (genreSelected)
            m_panel.extra = {&m_genre};
        userStationDataModel m;
        m.fetchMore(QModelIndex());
        QStringList seen;
        for (int r = 0; r < m.rowCount(); ++r)
            seen << m.index(r, 0).data().toString();
        QCOMPARE(seen, names);
        // The total counts the matches, not the whole table.
        QCOMPARE(m.total, names.size());
        QVERIFY(m.filtered);

        // Without a keyword the flag clears again.
        m_panel.kw.clear();
        m.resetContent();
        m.fetchMore(QModelIndex());
        QVERIFY(!m.filtered);
        QCOMPARE(m.rowCount(), 5);
    }
};

HALVANA_TEST_MAIN_CORE(tst_userStationDataModel)
#include "tst_userStationDataModel.moc"
