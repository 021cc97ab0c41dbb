// The podcast lists that page through the portal: the recorder's subscribed podcasts, the
// podcast search and the edition's podcast page.
#include "ListModelTestCase.h"
#include "ModelTestUtil.h"

#include "models/podcastMyDataModelDaemon.h"
#include "models/podcastSearchDataModel.h"
#include "models/podcastSkinDefineDataModel.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QSignalSpy>

#include <memory>

// Runs the same cases over three models chosen by a short name. make and action have to agree on
// these names: one creates the model, the other names the portal action under which its replies
// are set and its requests are looked up.
class tst_podcastPortalModels : public ListModelTestCase
{
    Q_OBJECT

    kalvoroDataModel* make(const QString& name) const override
    {
        // The caller owns the new model. Any name other than "Daemon" and "Skin" gives the search
        // model, so a mistyped name in a data row would test that one.
        if (name == "Daemon")
            return new podcastMyDataModelDaemon;
        if (name == "Skin")
            return new podcastSkinDefineDataModel;
        return new podcastSearchDataModel;
    }
    QString action(const QString& name) const override
    {
        if (name == "Daemon")
            return "getFavoritePodcasts";
        if (name == "Skin")
            return "getSkinDependentContent";
        return "getPodcasts";
    }

    // Takes the page before the body, the other way round from setReply, so that the calls read in
    // page order.
    void reply(const QString& action, int page, const QJsonObject& body) { setReply(action, body, page); }
    // The total is passed apart from the ids, so a page can promise more rows than it carries:
    // page(3, {11, 12}) leaves one for the next page.
    static QJsonObject page(int total, const QList<int>& ids)
    {
        QJsonArray list;
        for (int id : ids)
            list.append(QJsonObject{{"id", id}, {"name", QString("Podcast %1").arg(id)}});
        return QJsonObject{{"status", 0}, {"total", total}, {"podcastList", QJsonObject{{"podcast", list}}}};
    }

private slots:
    void initTestCase() { QVERIFY(startListTest()); }
    void init() { resetListTest(); }
    void cleanupTestCase() { endListTest(); }

    void requests_data()
    {
        requestColumns();

        // A genre and a keyword are set on the panel, and neither shows up in the request.
        QTest::newRow("recorder: the panel is not read")
            << "Daemon"
            << "0:7"
            << "Jazz" << QByteArray(R"({"actionName":"getFavoritePodcasts","page":1})") << false;
        QTest::newRow("search, nothing chosen")
            << "Search"
            << ""
            << "" << QByteArray(R"({"actionName":"getPodcasts","page":1})") << false;
        // The keyword is sent under two names, "stichwort" and "keyword", with the same value.
        QTest::newRow("search, a keyword goes twice")
            << "Search"
            << ""
            << "Jazz" << QByteArray(R"({"actionName":"getPodcasts","page":1,"stichwort":"Jazz","keyword":"Jazz"})")
            << true;
        // Kind 0 becomes genre_id, 1 country_id and 2 language_id, whatever their order on the
        // panel; the entries of kinds 7 and 3 leave no trace.
        QTest::newRow("search, genre country language, others skipped")
            << "Search"
            << "2:3 7:4700 0:4 1:9 3:2"
            << "" << QByteArray(R"({"actionName":"getPodcasts","page":1,"genre_id":4,"country_id":9,"language_id":3})")
            << true;
        // The request has room for one genre, so 12 replaces 4 instead of joining it.
        QTest::newRow("search, the later genre wins")
            << "Search"
            << "0:4 0:12"
            << "" << QByteArray(R"({"actionName":"getPodcasts","page":1,"genre_id":12})") << true;
        // An entry of a kind that the search does not use leaves the request as if nothing had
        // been chosen.
        QTest::newRow("search, only a station type")
            << "Search"
            << "3:2"
            << "" << QByteArray(R"({"actionName":"getPodcasts","page":1})") << false;
        // The two raw strings are joined by the compiler into one JSON text; the comma at the end
        // of the first belongs to it.
        QTest::newRow("edition page, genre and keyword")
            << "Skin"
            << "0:5"
            << "Krimi"
            << QByteArray(R"({"actionName":"getSkinDependentContent","content":"podcasts","page":1,"genre_id":5,)"
                          R"("stichwort":"Krimi","keyword":"Krimi"})")
            << true;
    }

    void requests()
    {
        QFETCH(QString, model);
        QFETCH(QByteArray, request);
        fetchRequestRow();
        // Parsed objects are compared, so the order of the members in the expected text does not
        // matter, while an extra or missing member fails.
        QCOMPARE(lastSent(action(model)), QJsonDocument::fromJson(request).object());
    }

    // Pages until the total, each page asked once; rows keep the reply's order.
    void paging_data()
    {
        QTest::addColumn<QString>("model");
        QTest::newRow("recorder") << "Daemon";
        QTest::newRow("search") << "Search";
        QTest::newRow("edition page") << "Skin";
    }

    void paging()
    {
        QFETCH(QString, model);
        // Page 1 brings two of three rows, so the model has to ask for page 2, which brings the
        // last one.
        reply(action(model), 1, page(3, {11, 12}));
        reply(action(model), 2, page(3, {13}));
        std::unique_ptr<kalvoroDataModel> m(make(model));
        QSignalSpy inserted(m.get(), &QAbstractItemModel::rowsInserted);
        // At most five rounds, so a model that keeps asking fails the counts below instead of
        // hanging.
        for (int guard = 0; guard < 5 && m->canFetchMore(QModelIndex()); ++guard) {
            m->fetchMore(QModelIndex());
            // The reply has to be in before the loop asks again whether there is more, as that
            // depends on the rows and the total received.
            settle(m.get());
        }
        QCOMPARE(m->rowCount(), 3);
        QCOMPARE(m->total, 3);
        QCOMPARE(inserted.count(), 2);
        // Two requests for two pages: no page was asked for twice and none after the total was
        // reached.
        QCOMPARE(PortalTestCase::requests(action(model)).size(), 2);
        // Made only after the counts are checked, so that fetches by the tester cannot disturb
        // them.
        ModelTester tester(m.get());
        for (int r = 0; r < 3; ++r)
            QCOMPARE(m->index(r, 0).data(kalvoroDataModel::IdRole).toString(), QString::number(11 + r));
        // Rows of the recorder's list report another item type than those of the two other lists.
        const int itemType = model == "Daemon" ? 5 : 4;
        for (int r = 0; r < 3; ++r)
            QCOMPARE(m->index(r, 0).data(kalvoroDataModel::ItemTypeRole).toInt(), itemType);
    }

    void replyShapes_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("rows");
        const QByteArray one = R"({"status":0,"total":1,"podcastList":{"podcast":{"id":7,"name":"Einer"}}})";
        // The same podcast object as above with a total of 0: a single object counts only when the
        // total says so.
        const QByteArray none = R"({"status":0,"total":0,"podcastList":{"podcast":{"id":7,"name":"Einer"}}})";
        const QByteArray empty = R"({"status":0,"total":0,"podcastList":{"podcast":[]}})";
        // Each of the three replies is tried with each model, which gives nine rows.
        for (const QString& m : {QString("Daemon"), QString("Search"), QString("Skin")}) {
            QTest::newRow(qPrintable(m + ": one object, total 1")) << m << one << 1;
            QTest::newRow(qPrintable(m + ": one object, total 0")) << m << none << 0;
            QTest::newRow(qPrintable(m + ": no podcasts")) << m << empty << 0;
        }
    }

    void replyShapes()
    {
        QFETCH(QString, model);
        QFETCH(QByteArray, body);
        QFETCH(int, rows);
        // The reply is set before the model fetches, so that it is there when the request goes
        // out.
        reply(action(model), 1, QJsonDocument::fromJson(body).object());
        std::unique_ptr<kalvoroDataModel> m(make(model));
        QSignalSpy inserted(m.get(), &QAbstractItemModel::rowsInserted);
        m->fetchMore(QModelIndex());
        settle(m.get());
        QCOMPARE(m->rowCount(), rows);
        // An empty page must not announce an insertion.
        QCOMPARE(inserted.count(), rows > 0 ? 1 : 0);
        QVERIFY(!m->canFetchMore(QModelIndex()));
    }

    // A failed page adds nothing and announces a total of 0.
    void failedPage()
    {
        // Makes the request fail with an HTTP error, so no reply body reaches the model.
        fault("getFavoritePodcasts", "http500");
        podcastMyDataModelDaemon m;
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        QSignalSpy totals(&m, &kalvoroDataModel::totalCountChanged);
        m.fetchMore(QModelIndex());
        settle(&m);
        QCOMPARE(m.rowCount(), 0);
        QCOMPARE(inserted.count(), 0);
        // Checked first because last() must not be called on an empty list.
        QVERIFY(!totals.isEmpty());
        QCOMPARE(totals.last().at(0).toInt(), 0);
    }
};

HALVANA_TEST_MAIN_CORE(tst_podcastPortalModels)
#include "tst_podcastPortalModels.moc"
