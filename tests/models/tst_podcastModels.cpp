/*
 * Checks the list of subscribed podcasts, read from the local database, and the episode list of
 * one podcast, read from a row of another model. A case stores podcasts or builds JSON, wraps the
 * model so that rows arrive only when the case calls fill, and then compares rows, totals and
 * insert notices. The keyword comes from a fake filter source installed for the whole run, while
 * the database is made fresh before each case. Roles are given as plain numbers, so a change in
 * the numbering of the roles shows up here.
 */
#include "ModelTestUtil.h"

#include "base/FilterSource.h"
#include "data/podcastMyDataModel.h"
#include "data/podcastSeriesDataModel.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>

// Supplies a keyword that a case can set and no selected items, so the keyword is the only filter
// input that varies.
class FakeFilterSource : public FilterSource
{
public:
    QString kw;
    QString keyword() const override { return kw; }
    QList<FilterItem*> selectedFilterItems() const override { return {}; }
    int currentGroup() const override { return 19; }
};

// The model tester fetches on every notice (even inside one); the tests decide when to fetch.
template <class M>
class Driven : public M
{
public:
    // The tester calls this through the virtual function and gets nothing, so page borders and
    // notice counts depend on fill alone.
    void fetchMore(const QModelIndex&) override { }
    // The qualified name calls the real fetch of the model; an unqualified call would end in the
    // empty override above.
    void fill() { M::fetchMore(QModelIndex()); }
};

namespace {
// The row ranges of the insert notices in order. Arguments 1 and 2 are the first and last row;
// argument 0 is the parent.
QList<QPair<int, int>> ranges(const QSignalSpy& spy)
{
    QList<QPair<int, int>> out;
    for (const QList<QVariant>& a : spy)
        out << qMakePair(a.at(1).toInt(), a.at(2).toInt());
    return out;
}

// Episodes numbered from 0, so row r is expected to show "Folge r" and the address ending in
// r.mp3.
QJsonArray makeEpisodes(int n)
{
    QJsonArray a;
    for (int i = 0; i < n; ++i)
        a.append(QJsonObject{{"title", QStringLiteral("Folge %1").arg(i)},
                             {"date", "2024-01-05"},
                             {"url", QStringLiteral("https://m/%1.mp3").arg(i)}});
    return a;
}
}

class tst_podcastModels : public QObject
{
    Q_OBJECT

    FakeFilterSource m_filter;

    // Stores one podcast with fixed rating and genre values. The rating sum 9 and count 3 differ,
    // so that mixing up the two columns would be noticed.
    static void subscribe(int id, const QString& title, const QString& autor = QString(),
                          const QString& description = QString())
    {
        QSqlQuery q;
        q.prepare("insert into podcasts (id, title, autor, description, homepage, logo, ratingsum, ratingcount, "
                  "genreText) values (:id, :title, :autor, :description, :homepage, :logo, 9, 3, 'News')");
        q.bindValue(":id", id);
        q.bindValue(":title", title);
        q.bindValue(":autor", autor);
        q.bindValue(":description", description);
        q.bindValue(":homepage", QStringLiteral("https://p/%1").arg(id));
        // Five bytes, the last two not printable, so the logo cannot pass through as ordinary text
        // unnoticed.
        q.bindValue(":logo", QByteArray("PNG\x01\x02", 5));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }

private slots:
    void initTestCase() { FilterSource::install(&m_filter); }

    // Runs before each data row too, so ids such as 1 to 4 can be used again and totals start from
    // an empty table.
    void init()
    {
        TestDatabase::fresh();
        m_filter.kw.clear();
    }

    // 120 subscriptions come as 50, 50 and 20 rows, titles Z to A, with the total from the start.
    void subscribedPagesFromTheStore()
    {
        // Three digits with leading zeros make text order equal number order; without them
        // "Podcast 99" would sort above "Podcast 119".
        for (int i = 0; i < 120; ++i)
            subscribe(1000 + i, QStringLiteral("Podcast %1").arg(i, 3, 10, QLatin1Char('0')));
        Driven<podcastMyDataModel> model;
        ModelTester tester(&model);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy counts(&model, &kalvoroDataModel::totalCountChanged);
        QSignalSpy started(&model, &kalvoroDataModel::requestStarted);
        QSignalSpy done(&model, &kalvoroDataModel::requestDone);

        QStringList firstTitles;
        for (int call = 0; call < 3; ++call) {
            // The row count before a fetch is the index of the first new row: 0, 50 and 100.
            const int before = model.rowCount();
            model.fill();
            firstTitles << model.index(before, 0).data(258).toString();
            QCOMPARE(model.total, 120);
        }
        QCOMPARE(ranges(inserted), (QList<QPair<int, int>>{{0, 49}, {50, 99}, {100, 119}}));
        // From Z to A the pages begin at 119, 119 - 50 = 69 and 69 - 50 = 19.
        QCOMPARE(firstTitles, (QStringList{"Podcast 119", "Podcast 069", "Podcast 019"}));
        QCOMPARE(model.index(119, 0).data(258).toString(), QString("Podcast 000"));
        // The total is right after every page but announced once, as it does not change between
        // them.
        QCOMPARE(counts.count(), 1);
        QCOMPARE(model.canFetchMore(QModelIndex()), false);
        // Neither count can be negative, so a sum of 0 means that no request was started or
        // finished.
        QCOMPARE(started.count() + done.count(), 0);
        QVERIFY(model.lastRequest.isEmpty());
        QCOMPARE(model.filtered, false);
    }

    // The rows have the shape of the portal's podcasts and answer the podcast roles.
    void subscribedRowRoles()
    {
        subscribe(1234567, "Talk", "Anna", "About things");
        QSqlQuery q;
        // The episode is stored before the fetch, so the podcast row is built with one episode in
        // the table.
        QVERIFY(q.exec("insert into podcasts_folgen (podcast_id, titel, enclosure_url) values (1234567, 'E', 'u1')"));
        Driven<podcastMyDataModel> model;
        model.fill();
        const QModelIndex i = model.index(0, 0);
        // The id is stored as a number but handed out as text.
        COMPARE_VALUE(i.data(256), QVariant("1234567"));
        COMPARE_VALUE(i.data(258), QVariant("Talk"));
        COMPARE_VALUE(i.data(259), QVariant("https://p/1234567"));
        COMPARE_VALUE(i.data(260), QVariant("News"));
        // The logo leaves the model as Base64 text, not as the stored bytes.
        COMPARE_VALUE(i.data(262), QVariant(QString::fromLatin1(QByteArray("PNG\x01\x02", 5).toBase64())));
        COMPARE_VALUE(i.data(267), QVariant(3));
        // Role 267 gives the rating count and role 268 the sum; no average is formed here.
        COMPARE_VALUE(i.data(268), QVariant(9));
        COMPARE_VALUE(i.data(269), QVariant(1));
        COMPARE_VALUE(i.data(291), QVariant("Anna"));
        COMPARE_VALUE(i.data(299), QVariant(1));
        COMPARE_VALUE(i.data(290), QVariant(5));
        COMPARE_VALUE(model.data(QModelIndex(), 290), QVariant(5)); // any index
        // Role 290 answers without a row, but a role that needs row data gives an empty value for
        // an invalid index.
        COMPARE_VALUE(model.data(QModelIndex(), 258), QVariant());
    }

    void keyword_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("filtered");
        // Titles are expected from Z to A, not in the order in which the podcasts are stored.
        QTest::newRow("none") << "" << QStringList{"Zaudertisch", "O'Brien spricht", "Morgenrunde", "Abendklang"}
                              << false;
        QTest::newRow("title") << "runde" << QStringList{"Morgenrunde"} << true;
        // "Keller" occurs only in the author of "Zaudertisch"; the search covers author and
        // description as well as the title.
        QTest::newRow("author") << "Keller" << QStringList{"Zaudertisch"} << true;
        QTest::newRow("description") << "Jazz" << QStringList{"Abendklang"} << true;
        QTest::newRow("apostrophe") << "O'Brien" << QStringList{"O'Brien spricht"} << true;
        // Taken as one keyword, the text matches nothing. If its quote ended the SQL text, all
        // four podcasts could appear.
        QTest::newRow("quote that would end the statement") << "x' OR '1'='1" << QStringList{} << true;
        // The percent sign matches all four podcasts, yet the list still counts as filtered.
        QTest::newRow("wildcard") << "%" << QStringList{"Zaudertisch", "O'Brien spricht", "Morgenrunde", "Abendklang"}
                                  << true;
    }

    void keyword()
    {
        QFETCH(QString, keyword);
        QFETCH(QStringList, titles);
        QFETCH(bool, filtered);
        subscribe(1, "Morgenrunde", "Anna", "Nachrichten");
        subscribe(2, "Abendklang", "Ben", "Jazz im Glashaus");
        subscribe(3, "O'Brien spricht", "Cem", "Gespraeche");
        subscribe(4, "Zaudertisch", "Dora Keller", "Politik");
        m_filter.kw = keyword;
        Driven<podcastMyDataModel> model;
        // The flag starts with the opposite value, so the fetch has to set it in both directions;
        // a model that never touched it would fail each row.
        model.filtered = !filtered;
        model.fill();
        QStringList got;
        for (int r = 0; r < model.rowCount(); ++r)
            got << model.index(r, 0).data(258).toString();
        QCOMPARE(got, titles);
        // The total counts the matching podcasts only, not the whole table.
        QCOMPARE(model.total, titles.size());
        QCOMPARE(model.filtered, filtered);
    }

    // A reset empties the list; the next fetch reads the table again.
    void resetReadsTheTableAgain()
    {
        subscribe(1, "A");
        Driven<podcastMyDataModel> model;
        model.fill();
        QCOMPARE(model.rowCount(), 1);
        // Stored after the first fetch, so this podcast can only appear if the table is read
        // again.
        subscribe(2, "B");
        model.resetContent();
        QCOMPARE(model.rowCount(), 0);
        // The reset also has to lift the end of the list that the first fetch had reached, or a
        // view would not ask again.
        QVERIFY(model.canFetchMore(QModelIndex()));
        model.fill();
        QCOMPARE(model.rowCount(), 2);
    }

    // The reply shape of the recorder's model: one podcast object counts when total > 0.
    void replyShapes_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("rows");
        const QJsonObject one{{"id", 5}, {"name", "P"}};
        QTest::newRow("array") << QJsonObject{{"total", 2},
                                              {"podcastList", QJsonObject{{"podcast", QJsonArray{one, one}}}}}
                               << 2;
        QTest::newRow("one object") << QJsonObject{{"total", 1}, {"podcastList", QJsonObject{{"podcast", one}}}} << 1;
        QTest::newRow("one object, total 0")
            << QJsonObject{{"total", 0}, {"podcastList", QJsonObject{{"podcast", one}}}} << 0;
        // A total of 3 without any podcast adds nothing: the total alone never creates rows.
        QTest::newRow("no podcasts") << QJsonObject{{"total", 3}, {"podcastList", QJsonObject()}} << 0;
    }

    void replyShapes()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(int, rows);
        Driven<podcastMyDataModel> model;
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // The reply is passed in directly, so the database plays no part in this case.
        model.addRows(reply);
        QCOMPARE(model.rowCount(), rows);
        QCOMPARE(inserted.count(), rows > 0 ? 1 : 0);
    }

    void episodes_data()
    {
        QTest::addColumn<QJsonValue>("episodeMember");
        QTest::addColumn<int>("n");
        QTest::newRow("twelve") << QJsonValue(makeEpisodes(12)) << 12;
        // Taking the element out of its array gives the bare object, the other form in which a
        // single episode can arrive.
        QTest::newRow("one object") << QJsonValue(makeEpisodes(1).at(0)) << 1;
        QTest::newRow("none") << QJsonValue(QJsonArray()) << 0;
    }

    // One insert notice for rows 0..n-1 and total n.
    void episodes()
    {
        QFETCH(QJsonValue, episodeMember);
        QFETCH(int, n);
        // The source model has to live as long as the series list is read, because podcastIndex
        // refers to one of its rows.
        Filled<podcastDataModel> source(
            {QJsonObject{{"id", 1234567}, {"name", "Talk"}, {"episodeList", QJsonObject{{"episode", episodeMember}}}}});
        Driven<podcastSeriesDataModel> series;
        ModelTester tester(&series);
        QSignalSpy inserted(&series, &QAbstractItemModel::rowsInserted);
        // The index must be set before the fetch, since the episodes are taken from that row.
        series.podcastIndex = source.index(0, 0);
        series.fill();
        QCOMPARE(series.total, n);
        QCOMPARE(series.rowCount(), n);
        QCOMPARE(series.canFetchMore(QModelIndex()), false);
        if (n > 0)
            QCOMPARE(ranges(inserted), (QList<QPair<int, int>>{{0, n - 1}}));
        else
            QCOMPARE(inserted.count(), 0);
        // Without episodes there is no row 0 to read, and n - 1 would be negative.
        if (n > 0) {
            COMPARE_VALUE(series.index(0, 0).data(301), QVariant("Folge 0"));
            COMPARE_VALUE(series.index(n - 1, 0).data(303), QVariant(QStringLiteral("https://m/%1.mp3").arg(n - 1)));
            COMPARE_VALUE(series.index(0, 0).data(290), QVariant(4));
        }
        COMPARE_VALUE(series.podcastIndex.data(256), QVariant("1234567"));

        // A second fetch without a reset adds nothing: the list holds every episode already.
        series.fill();
        QCOMPARE(series.rowCount(), n);
        QCOMPARE(series.total, n);
        // The repeated fetch must not send a second insert notice either.
        QCOMPARE(inserted.count(), n > 0 ? 1 : 0);
    }

    // Without a podcast index the fetch ends with an empty list and nothing more to fetch, so a
    // view does not keep asking.
    void episodesWithoutPodcast()
    {
        podcastSeriesDataModel series;
        series.fetchMore(QModelIndex());
        QCOMPARE(series.rowCount(), 0);
        QCOMPARE(series.total, 0);
        QCOMPARE(series.canFetchMore(QModelIndex()), false);
    }

    void cleanupTestCase()
    {
        // The fake source is a member of this object, so it is withdrawn before the object goes
        // away.
        FilterSource::install(nullptr);
        Database::destroyInstance();
    }
};

HALVANA_TEST_MAIN_CORE(tst_podcastModels)
#include "tst_podcastModels.moc"
