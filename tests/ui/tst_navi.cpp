#include "PopupTestHost.h"

#include "app/PlayerMainBase.h"
#include "data/Database.h"
#include "data/settingsBase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "ui/Label.h"
#include "ui/LinkOpener.h"
#include "ui/Navi.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QSignalSpy>

class tst_navi : public QObject
{
    Q_OBJECT

    QWidget* m_host = nullptr;

    // A narrow bar in a bare window, as the main window holds it.
    Navi* narrowBar()
    {
        auto* navi = new Navi;
        navi->setMaximumWidth(PlayerMainBase::scaleToSystem(30));
        m_host->layout()->addWidget(navi);
        return navi;
    }

    static void seed(const QMap<QString, QString>& values)
    {
        for (const QString& key : {QStringLiteral("gn_currentMainMenu"), QStringLiteral("gn_currentSubMenu0"),
                                   QStringLiteral("gn_currentSubMenu1"), QStringLiteral("gn_currentSubMenu2"),
                                   QStringLiteral("gn_currentSubMenu3"), QStringLiteral("gn_currentSubMenu4")})
            Database::SetDBSettings(key, values.value(key));
        settingsBase::resetCaches();
        PopupTest::fixZoom();
    }

private slots:
    void initTestCase()
    {
        TestDatabase::fresh();
        PopupTest::fixZoom();
    }

    void init()
    {
        m_host = new QWidget;
        new QHBoxLayout(m_host);
        m_host->resize(400, 600);
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host));
    }

    void cleanup()
    {
        delete m_host;
        m_host = nullptr;
        seed({});
    }

    void restoresSelection_data()
    {
        QTest::addColumn<QString>("mainValue");
        QTest::addColumn<QString>("subKey");
        QTest::addColumn<QString>("subValue");
        QTest::addColumn<int>("expectedMain");
        QTest::addColumn<int>("expectedPage"); // -1: no page is chosen
        QTest::addColumn<QString>("title");

        QTest::newRow("empty settings") << ""
                                        << ""
                                        << "" << 0 << 39 << "Sender - Halvana";
        QTest::newRow("recordings") << "11"
                                    << "gn_currentSubMenu2"
                                    << "12" << 11 << 12 << "Aufnahmen - Meine Aufnahmen";
        QTest::newRow("unknown main id") << "5"
                                         << ""
                                         << "" << 0 << 39 << "Sender - Halvana";
        QTest::newRow("podcasts default") << "7"
                                          << ""
                                          << "" << 7 << 41 << "Podcasts - Halvana";
        QTest::newRow("sub id the slot lacks") << "0"
                                               << "gn_currentSubMenu0"
                                               << "4" << 0 << -1 << "Sender - ";
        // Before its first main click the bar reads as slot 0.
        QTest::newRow("empty slot 15") << "15"
                                       << ""
                                       << "" << -1 << -1 << "Sender - Halvana";
    }

    void restoresSelection()
    {
        QFETCH(QString, mainValue);
        QFETCH(QString, subKey);
        QFETCH(QString, subValue);
        QFETCH(int, expectedMain);
        QFETCH(int, expectedPage);
        QFETCH(QString, title);
        QMap<QString, QString> values{{QStringLiteral("gn_currentMainMenu"), mainValue}};
        if (!subKey.isEmpty())
            values.insert(subKey, subValue);
        seed(values);

        Navi* navi = narrowBar();
        QSignalSpy pages(navi, &Navi::itemChanged);
        if (expectedPage >= 0) {
            QTRY_COMPARE(pages.size(), 1);
            QCOMPARE(pages.at(0).at(0).toInt(), expectedPage);
        } else {
            // Nothing to wait for: the restoring clicks are 50 + 50 ms.
            QTest::qWait(250);
            QCOMPARE(pages.size(), 0);
        }
        QCOMPARE(navi->currentMainId(), expectedMain);
        QCOMPARE(navi->getCurrentMainText() + " - " + navi->getCurrentItemText(), title);
        // The narrow bar shows no text, but names every entry.
        QVERIFY(navi->mainItem(0)->text().isEmpty());
        QCOMPARE(navi->mainItem(0)->accessibleName(), QStringLiteral("Sender"));
        QCOMPARE(navi->helpItem()->accessibleName(), QStringLiteral("Hilfe"));
        QCOMPARE(navi->settingsItem()->accessibleName(), QStringLiteral("Einstellungen"));
    }

    void reclickingCurrentMainReloadsItsPage()
    {
        Navi* navi = narrowBar();
        QSignalSpy pages(navi, &Navi::itemChanged);
        QTRY_COMPARE(pages.size(), 1);
        navi->mainItem(0)->emulateClick();
        QTRY_COMPARE(pages.size(), 2);
        QCOMPARE(pages.at(1).at(0).toInt(), 39);

        // Another main entry shows its stored sub page.
        navi->mainItem(1)->emulateClick();
        QTRY_COMPARE(pages.size(), 3);
        QCOMPARE(pages.at(2).at(0).toInt(), 40);
        // The list views' jump to "Mein Programm".
        navi->setCurrentNavItem(18, 19);
        QTRY_COMPARE(pages.size(), 4);
        QCOMPARE(pages.at(3).at(0).toInt(), 19);
        // Main id 15 has no entry: nothing is clicked.
        navi->setCurrentNavItem(15, 1);
        QTest::qWait(150);
        QCOMPARE(pages.size(), 4);
    }

    void wideBarOnHover()
    {
        Navi* navi = narrowBar();
        QSignalSpy pages(navi, &Navi::itemChanged);
        QTRY_COMPARE(pages.size(), 1);

        // A short rest brings no wide bar.
        QEvent enter(QEvent::Enter), leave(QEvent::Leave);
        QCoreApplication::sendEvent(navi, &enter);
        QCoreApplication::sendEvent(navi, &leave);
        QTest::qWait(150);
        QVERIFY(!navi->bigNavi());

        QCoreApplication::sendEvent(navi, &enter);
        QTRY_VERIFY(navi->bigNavi());
        QPointer<Navi> wide = navi->bigNavi();
        QVERIFY(wide->isBig());
        QCOMPARE(wide->parentWidget(), m_host);
        QVERIFY(navi->isHidden());
        QTRY_COMPARE(wide->width(), 200);
        QCOMPARE(wide->mainItem(0)->text(), QStringLiteral("Sender"));
        QCOMPARE(wide->backgroundPixmap().size(), QSize(200, navi->height()));

        // The wide bar replays its own selection first (unforwarded), then forwards clicks to the narrow bar.
        QCOMPARE(wide->currentMainId(), 0);
        QCOMPARE(pages.size(), 1);
        wide->subItems(0).at(1)->emulateClick(); // "Favoriten"
        QTRY_COMPARE(pages.size(), 2);
        QCOMPARE(pages.at(1).at(0).toInt(), 1);
        QCOMPARE(navi->currentSubId(0), 1);
        QCOMPARE(Database::GetDBSettings("gn_currentSubMenu0"), QString());

        QCoreApplication::sendEvent(wide.data(), &leave);
        QTRY_VERIFY(!wide);
        QVERIFY(!navi->bigNavi());
        QVERIFY(!navi->isHidden());
        // A wide bar never writes the selection; the narrow one does when it goes.
        QCOMPARE(Database::GetDBSettings("gn_currentSubMenu0"), QString());
        delete navi;
        QCOMPARE(Database::GetDBSettings("gn_currentSubMenu0"), QStringLiteral("1"));
        QCOMPARE(Database::GetDBSettings("gn_currentMainMenu"), QStringLiteral("0"));
    }

    // The wide bar's backdrop is what lies behind it: the bar does not paint itself into it.
    void wideBarBackdropLeavesTheBarOut()
    {
        m_host->setObjectName(QStringLiteral("host"));
        m_host->setStyleSheet(QStringLiteral("QWidget#host { background-color: rgb(220, 0, 0); }"));
        m_host->setAttribute(Qt::WA_StyledBackground);
        Navi* navi = narrowBar();
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(navi, &enter);
        QTRY_VERIFY(navi->bigNavi());
        Navi* wide = navi->bigNavi();
        QTRY_COMPARE(wide->width(), 200);
        wide->buildBackgroud(wide->size());
        const QImage backdrop = wide->backgroundPixmap().toImage();
        const QColor middle = backdrop.pixelColor(backdrop.width() / 2, backdrop.height() / 2);
        QCOMPARE(middle.rgb(), QColor(220, 0, 0).rgb());
    }

    void helpOpensThePortalsHelpPage()
    {
        QList<QUrl> opened;
        LinkOpener::setHandler([&opened](const QUrl& url) {
            opened << url;
            return true;
        });
        Navi* navi = narrowBar();
        navi->helpItem()->emulateClick();
        LinkOpener::setHandler({});
        QCOMPARE(opened.size(), 1);
        QVERIFY(opened.at(0).toString().endsWith(QStringLiteral("/kick_me_to?site=zurovo4help")));
    }
};

HALVANA_TEST_MAIN_GUI(tst_navi)
#include "tst_navi.moc"
