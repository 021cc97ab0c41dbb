// Tile pictures that arrive while their list is on screen are drawn at once, in every list that
// shows pictures, with no pointer movement and nothing else repainting the list: among them a
// picture several rows share (only one of them asked for it) and pictures asked for by a list
// that has been reloaded since (a keyword typed), as a user meets them.
#include "PopupTestHost.h"

#include "data/Database.h"
#include "data/kalvoroDataModel.h"
#include "shell/ContentWidget.h"
#include "shell/Navi.h"
#include "support/PortalTestCase.h"
#include "support/Screenshot.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestServer.h"
#include "views/AbstractListView.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QStandardItemModel>

using R = kalvoroDataModel;

class tst_latePictures : public PortalTestCase
{
    Q_OBJECT

    TestServer m_images{QStringLiteral("file_server.py")};
    QWidget* m_host = nullptr;
    ContentWidget* m_area = nullptr;

    // A picture of one colour that the image server holds until the test lets `hold` go.
    QString picture(const QString& colour, const QString& hold) const
    {
        return m_images.url(QStringLiteral("/image/64x64.png?color=%1&hold=%2").arg(colour, hold)).toString();
    }

    int held(const QString& hold) const
    {
        return QJsonDocument::fromJson(m_images.get(QStringLiteral("/control/held"))).object().value(hold).toInt();
    }

    // What the screen shows now (the window's last painted picture; grabbing it paints nothing).
    QImage onScreen() const { return m_host->windowHandle()->screen()->grabWindow(m_host->winId()).toImage(); }

    // The rows whose tile, where the view shows it whole, does not show the row's picture colour
    // in its picture area (clear of the badge, the menu symbol and the text band).
    QString rowsWithoutPicture(const QStringList& colours, int* shown = nullptr) const
    {
        const QImage screen = onScreen();
        AbstractListView* view = m_area->listView;
        QStringList missing;
        int whole = 0;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QRect tile = view->visualRect(view->model()->index(row, 0));
            if (!view->viewport()->rect().contains(tile))
                continue;
            ++whole;
            const QPoint at =
                view->viewport()->mapTo(m_host, tile.topLeft() + QPoint(tile.width() / 2, tile.height() / 3));
            const QColor seen = screen.pixelColor(at);
            if (seen.rgb() != QColor(QLatin1Char('#') + colours.at(row)).rgb())
                missing << QStringLiteral("row %1 shows %2, not #%3").arg(row).arg(seen.name(), colours.at(row));
        }
        if (shown)
            *shown = whole;
        return missing.join(QStringLiteral("; "));
    }

    // The start of the i-th broadcast of a day, as the portal writes it.
    static QString start(const QDate& day, int i)
    {
        return QDateTime(day, QTime(10 + i, 0)).toString(QStringLiteral("yyyyMMddhhmmss"));
    }

    static QJsonObject listReply(const QString& kind, const QStringList& pictures)
    {
        QJsonArray items;
        for (int i = 0; i < pictures.size(); ++i) {
            const QString name = QStringLiteral("Eintrag %1").arg(i + 1);
            if (kind == QLatin1String("stations"))
                items.append(QJsonObject{{"id", 4900 + i}, {"name", name}, {"logo", pictures.at(i)}, {"genre", "Pop"}});
            else if (kind == QLatin1String("broadcasts"))
                items.append(QJsonObject{{"id", QStringLiteral("99%1#").arg(i % 4) + start(QDate(2030, 10, 10), i)},
                                         {"name", name},
                                         {"startTime", start(QDate(2030, 10, 10), i).toLongLong()},
                                         {"duration", 3600},
                                         {"channelId", 4900},
                                         {"senderName", "Sinusfunk"},
                                         {"logo", pictures.at(i)},
                                         {"genreList", QJsonObject{{"genre", QJsonObject{{"id", 4}, {"name", "Pop"}}}}},
                                         {"currentPart", 1},
                                         {"numberOfParts", 1}});
            else if (kind == QLatin1String("podcasts"))
                items.append(
                    QJsonObject{{"id", 3900 + i}, {"name", name}, {"image", pictures.at(i)}, {"episodeCount", 3}});
        }
        const int total = pictures.size();
        if (kind == QLatin1String("stations"))
            return {{"status", 0}, {"total", total}, {"stationList", QJsonObject{{"station", items}}}};
        if (kind == QLatin1String("broadcasts"))
            return {{"status", 0}, {"total", total}, {"sendungList", QJsonObject{{"sendung", items}}}};
        return {{"status", 0}, {"total", total}, {"podcastList", QJsonObject{{"podcast", items}}}};
    }

    // Plans a recording of a broadcast whose picture is still on its way, as the broadcast
    // search's "Aufnehmen" does: the store keeps the default logo until the picture comes.
    static void planRecordings(const QStringList& pictures)
    {
        QStandardItemModel broadcasts(pictures.size(), 1);
        for (int i = 0; i < pictures.size(); ++i) {
            const QModelIndex row = broadcasts.index(i, 0);
            broadcasts.setData(row, QStringLiteral("98%1#").arg(i) + start(QDate(2030, 10, 11), i), R::IdRole);
            broadcasts.setData(row, QDateTime(QDate(2030, 10, 11), QTime(10 + i, 0)), R::StartTimeRole);
            broadcasts.setData(row, 3600, R::DurationRole);
            broadcasts.setData(row, QStringLiteral("Geplant %1").arg(i + 1), R::NameRole);
            broadcasts.setData(row, pictures.at(i), R::ImageRole);
            QVERIFY(Database::instance()->_localRecordingFromBroadcast(row, QModelIndex()) > 0);
        }
    }

private slots:
    void initTestCase()
    {
        TestDatabase::fresh();
        PopupTest::standardZoom();
        PopupTest::pointerAway();
        QVERIFY(startPortal());
        QVERIFY2(m_images.start(), qPrintable(m_images.errorText()));
        m_host = new QWidget;
        auto* row = new QHBoxLayout(m_host);
        m_area = new ContentWidget;
        row->addWidget(m_area);
        m_host->resize(1300, 860);
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host));
    }

    void cleanupTestCase()
    {
        m_images.get(QStringLiteral("/control/release"));
        delete m_host;
    }

    void init() { resetPortal(); }

    void drawnWhenTheyArrive_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("colours"); // per row; rows of one colour share one picture

        const QStringList five{"c83214", "c83214", "1478c8", "1478c8", "28a03c"};
        QTest::newRow("stations") << 39 << "getSkinDependentContent"
                                  << "stations" << five;
        // Ten broadcasts of four series, as the broadcast search shows them.
        QTest::newRow("broadcast search")
            << 23 << "getSkinDependentContent"
            << "broadcasts" << QStringList{"b4283c", "2850b4", "3ca028", "b48c14", "b4283c",
                                           "2850b4", "3ca028", "b48c14", "b4283c", "2850b4"};
        QTest::newRow("podcasts") << 41 << "getSkinDependentContent"
                                  << "podcasts" << five;
        QTest::newRow("planned recordings")
            << 13 << QString() << "local recordings" << QStringList{"a03278", "a03278", "32a0a0"};
    }

    void drawnWhenTheyArrive()
    {
        QFETCH(int, page);
        QFETCH(QString, action);
        QFETCH(QString, kind);
        QFETCH(QStringList, colours);
        const QString hold = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        QStringList pictures;
        for (const QString& colour : qAsConst(colours))
            pictures << picture(colour, hold);
        const int distinct = QSet<QString>(pictures.begin(), pictures.end()).size();

        if (action.isEmpty())
            planRecordings(pictures);
        else
            setReply(action, listReply(kind, pictures));
        m_area->onMenuChanged(page);
        kalvoroDataModel* model = m_area->model(page);
        QCOMPARE(m_area->listView->model(), model);
        QTRY_COMPARE(model->rowCount(), pictures.size());
        // Every tile drawn, every picture on its way (the server holds it).
        QTRY_COMPARE(held(hold), qMin(distinct, 4));

        // The list reloads meanwhile, as when a keyword is typed: the same rows come again.
        QSignalSpy reloaded(model, &QAbstractItemModel::modelReset);
        m_area->slotFilterChanged();
        QTRY_VERIFY(!reloaded.isEmpty());
        QTRY_COMPARE(model->rowCount(), pictures.size());
        int shown = 0;
        QTRY_COMPARE(rowsWithoutPicture(colours, &shown).count(QLatin1String("row ")), pictures.size());
        QVERIFY2(shown == pictures.size(), qPrintable(QString::number(shown)));

        // The pictures come; nothing moves over the list and nothing else repaints it.
        m_images.get(QStringLiteral("/control/release?name=") + hold);
        QTRY_COMPARE_WITH_TIMEOUT(rowsWithoutPicture(colours), QString(), 4000);
        if (kind == QLatin1String("broadcasts")) {
            QString error;
            QVERIFY2(!Screenshot::ofWindow(m_host, QStringLiteral("every picture"), &error).isEmpty(),
                     qPrintable(error));
        }
    }
};

HALVANA_TEST_MAIN_GUI(tst_latePictures)
#include "tst_latePictures.moc"
