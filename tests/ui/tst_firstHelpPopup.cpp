#include "PopupTestHost.h"

#include "app/Globals.h"
#include "app/PortalUrl.h"
#include "data/settingsBase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "ui/FirstHelpPopup.h"
#include "ui/Label.h"
#include "ui/LinkOpener.h"

#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>

class tst_firstHelpPopup : public QObject
{
    Q_OBJECT

    QWidget* m_host = nullptr;

private slots:
    void initTestCase()
    {
        TestDatabase::fresh();
        PopupTest::standardZoom();
    }

    void init()
    {
        m_host = new QWidget;
        m_host->resize(800, 600);
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host));
    }

    void cleanup()
    {
        delete m_host;
        settingsBase::setTheme(QStringLiteral("Dark"));
    }

    void groups_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("fragment"); // a paragraph exactly as shown
        QTest::newRow("favourites")
            << 2 << "Dark"
            << "favorit_Dark"
            << "<p>Einen Sender fuegst du zu deinen Favoriten hinzu, indem du in den Optionen des Senders auf "
               "\"Favoriten+\" klickst.</p>";
        QTest::newRow("my podcasts") << 19 << "Dark"
                                     << "podcast_Dark"
                                     << "<p>In \"Meine Podcasts\" findest du alle Podcasts, die du abonniert hast.</p>";
        QTest::newRow("podcasts, light") << 18 << "Light"
                                         << "podcast_Light"
                                         << "<p>Wenn du einen Podcast abonnierst";
        QTest::newRow("wish lists")
            << 10 << "Dark"
            << "wishlist_Dark"
            << "<p>Wunschlisten suchen permanent Sendungen nach deinem Geschmack. </p><p>Hörspiel - Fan? Erstelle eine "
               "Wunschliste für das Genre \"Hörspiel\". Nerivanta - Fan? Lege eine Wunschliste mit dem Stichwort "
               "\"Nerivanta\" an.";
        QTest::newRow("my programme") << 8 << "Dark"
                                      << "broadcasts_Dark"
                                      << ">Weitere Sendungen findest du hier</a></p>";
        QTest::newRow("recordings") << 13 << "Dark"
                                    << "record_Dark"
                                    << "<p>Es gibt verschiedene Wege, Aufnahmen zu machen:<br>Über den Aufnahmeknopf";
        QTest::newRow("planned")
            << 15 << "Dark"
            << "plannedrecording_Dark"
            << "<p>Die so zur Aufnahme eingeplante Sendung wird anschließend in diesem Fenster angezeigt.</p>";
        QTest::newRow("cloud") << 16 << "Dark"
                               << "record_Dark"
                               << "<p>Rechner aus - Aufnahme an!</p>";
        QTest::newRow("planned cloud")
            << 17 << "Dark"
            << "plannedrecording_Dark"
            << "<p>In Geplante Aufnahmen siehst du alle Sendungen, die in Zukunft mit der Funkwolke";
    }

    void groups()
    {
        QFETCH(int, group);
        QFETCH(QString, theme);
        QFETCH(QString, picture);
        QFETCH(QString, fragment);
        settingsBase::setTheme(theme);
        auto* help = new FirstHelpPopup(static_cast<filterView::Group>(group), m_host);
        help->show();
        QCOMPARE(help->pictureResource(), ":/Images/icons/firsthelp_" + picture + ".png");
        QVERIFY2(help->text().contains(fragment), qPrintable(help->text()));
        QCOMPARE(help->titleLabel()->text(), QStringLiteral("Erste Schritte"));
        QCOMPARE(help->textLabel()->text(), help->text());

        // The picture, 130 wide, in a one-pixel frame of the text colour.
        const QImage framed = help->picture().image;
        QCOMPARE(framed.width(), 132);
        for (const QPoint& corner : {QPoint(0, 0), QPoint(framed.width() - 1, 0), QPoint(0, framed.height() - 1),
                                     QPoint(framed.width() - 1, framed.height() - 1)})
            QCOMPARE(framed.pixelColor(corner).rgb(), schriftSelect.rgb());
        QVERIFY(framed.pixelColor(1, 1).rgb() != schriftSelect.rgb()
                || framed.pixelColor(2, 2).rgb() != schriftSelect.rgb());
        delete help;
    }

    // The overlay's link leaves through the link opener, to the portal page of its group.
    void linksOpenThePortal_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("path"); // empty: the portal's start page
        QTest::newRow("my programme") << 8 << "";
        QTest::newRow("wish lists") << 10 << "";
        QTest::newRow("cloud") << 16 << "/radio/radioaufnehmen/funkwolke/registrieren";
        QTest::newRow("planned cloud") << 17 << "/radio/radioaufnehmen/funkwolke/registrieren";
    }

    void linksOpenThePortal()
    {
        QFETCH(int, group);
        QFETCH(QString, path);
        QList<QUrl> opened;
        LinkOpener::setHandler([&opened](const QUrl& url) {
            opened << url;
            return true;
        });
        auto* help = new FirstHelpPopup(static_cast<filterView::Group>(group), m_host);
        help->show();
        const QRegularExpressionMatch link = QRegularExpression("href=\"([^\"]+)\"").match(help->text());
        QVERIFY(link.hasMatch());
        emit help->textLabel()->linkActivated(link.captured(1));
        LinkOpener::setHandler({});
        QCOMPARE(opened, QList<QUrl>{path.isEmpty() ? PortalUrl::base() : PortalUrl::page(path)});
        delete help;
    }

    void groupsWithoutHelpCloseUnseen_data()
    {
        QTest::addColumn<int>("group");
        for (int g : {1, 3, 4, 5, 6, 7, 12, 14, 20, 21})
            QTest::newRow(qPrintable(QString::number(g))) << g;
    }

    void groupsWithoutHelpCloseUnseen()
    {
        QFETCH(int, group);
        QPointer<FirstHelpPopup> help = new FirstHelpPopup(static_cast<filterView::Group>(group), m_host);
        help->show();
        QVERIFY(help->text().isEmpty());
        QVERIFY(!help->titleLabel());
        QTRY_VERIFY(!help);
    }

    // The backdrop is what lies behind the overlay (tinted), never the overlay itself.
    void backdropLeavesTheOverlayOut()
    {
        m_host->setObjectName(QStringLiteral("host"));
        m_host->setStyleSheet(QStringLiteral("QWidget#host { background-color: rgb(220, 0, 0); }"));
        m_host->setAttribute(Qt::WA_StyledBackground);
        auto* help = new FirstHelpPopup(filterView::PodcastsSubscribed, m_host);
        help->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host));
        help->resize(480, 240); // a new backdrop, taken while the overlay shows
        QImage tinted(1, 1, QImage::Format_ARGB32_Premultiplied);
        tinted.fill(QColor(220, 0, 0));
        {
            QPainter painter(&tinted);
            painter.fillRect(tinted.rect(), background);
        }
        const QImage backdrop = help->background().toImage();
        const QColor middle = backdrop.pixelColor(backdrop.width() / 2, backdrop.height() / 2);
        const QColor expected = tinted.pixelColor(0, 0);
        for (const auto& channel :
             {qMakePair(middle.red(), expected.red()), qMakePair(middle.green(), expected.green()),
              qMakePair(middle.blue(), expected.blue())})
            QVERIFY2(qAbs(channel.first - channel.second) <= 2, qPrintable(middle.name() + " " + expected.name()));
        delete help;
    }

    void stayCentredAfterResizes()
    {
        auto* help = new FirstHelpPopup(filterView::PodcastsSubscribed, m_host);
        help->show();
        for (const QSize& size : {QSize(420, 200), QSize(460, 260), QSize(480, 240)})
            help->resize(size);
        QCOMPARE(help->size(), QSize(480, 240));
        QCOMPARE(help->pos(), QPoint((800 - 480) / 2, (600 - 240) / 2));
        QCOMPARE(help->background().size(), QSize(480, 240));
        delete help;
    }
};

HALVANA_TEST_MAIN_GUI(tst_firstHelpPopup)
#include "tst_firstHelpPopup.moc"
