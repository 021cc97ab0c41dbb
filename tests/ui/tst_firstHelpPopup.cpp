/*
 * Checks the first-help overlay of a filter group: text, picture and link, its size and place over
 * an area, and what screen readers find. Each test row gets an 800 x 600 host window from init(),
 * and cleanup() deletes it. An overlay created on a list view becomes a child of the view's window
 * and keeps the view as its area(). The help text is one HTML string, shown as one label per
 * paragraph; several tests judge the labels by paragraphsOf(), which has a test with fixed strings
 * for that reason. Links are caught by a LinkOpener handler, so a test sees the address without a
 * browser.
 */
#include "PopupTestHost.h"

#include "base/Globals.h"
#include "base/PortalUrl.h"
#include "data/settingsBase.h"
#include "kit/Label.h"
#include "kit/LinkOpener.h"
#include "shell/FirstHelpPopup.h"
#include "support/AccessibleTree.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QAccessibleActionInterface>
#include <QLayout>
#include <QListView>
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
        // Layout and painting are only dependable once the window is on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_host));
    }

    void cleanup()
    {
        // Takes its child widgets along, so an overlay or view left by a test that failed early
        // goes too.
        delete m_host;
        // The theme is global. Resetting it here, and not at the end of groups(), also covers a
        // "Light" row that fails halfway.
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
        // Set before the overlay is built, since the picture is chosen by theme: podcast_Light for
        // "Light", podcast_Dark for "Dark".
        settingsBase::setTheme(theme);
        auto* help = new FirstHelpPopup(static_cast<filterView::Group>(group), m_host);
        help->show();
        QCOMPARE(help->pictureResource(), ":/Images/icons/firsthelp_" + picture + ".png");
        // A substring search, so a fragment may start or stop in the middle of a paragraph. On
        // failure the whole text is printed.
        QVERIFY2(help->text().contains(fragment), qPrintable(help->text()));
        QCOMPARE(help->titleLabel()->text(), QStringLiteral("Erste Schritte"));
        // One label per paragraph, together the whole text.
        QStringList shown;
        for (QLabel* label : help->paragraphLabels())
            shown << label->text();
        QCOMPARE(shown, FirstHelpPopup::paragraphsOf(help->text()));
        // Two empty lists would pass the comparison above.
        QVERIFY(!shown.isEmpty());

        // The picture, 130 wide, in a one-pixel frame of the text colour.
        const QImage framed = help->picture().image;
        // 130 for the picture plus one pixel of frame on each side.
        QCOMPARE(framed.width(), 132);
        for (const QPoint& corner : {QPoint(0, 0), QPoint(framed.width() - 1, 0), QPoint(0, framed.height() - 1),
                                     QPoint(framed.width() - 1, framed.height() - 1)})
            QCOMPARE(framed.pixelColor(corner).rgb(), schriftSelect.rgb());
        // Inside the frame the picture must begin. One of its pixels may happen to have the
        // frame's colour, so it is enough that one of the two differs.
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
        // Collects the address and reports it as handled.
        LinkOpener::setHandler([&opened](const QUrl& url) {
            opened << url;
            return true;
        });
        auto* help = new FirstHelpPopup(static_cast<filterView::Group>(group), m_host);
        help->show();
        // Finds the first link; capture 1 is the address without its quotes.
        const QRegularExpressionMatch link = QRegularExpression("href=\"([^\"]+)\"").match(help->text());
        QVERIFY(link.hasMatch());
        QVERIFY(help->linkLabel());
        // Emitted by hand in place of a click, with the address taken from the text.
        emit help->linkLabel()->linkActivated(link.captured(1));
        // The handler refers to the local list, so it is removed before the comparison, which
        // leaves the function when it fails.
        LinkOpener::setHandler({});
        QCOMPARE(opened, QList<QUrl>{path.isEmpty() ? PortalUrl::base() : PortalUrl::page(path)});
        delete help;
    }

    void paragraphsOf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("paragraphs");
        // Only the paragraph marks split the text; a line break inside a paragraph stays in its
        // entry.
        QTest::newRow("three") << "<p>A</p><p>B<br>C</p><p>D</p>" << QStringList{"A", "B<br>C", "D"};
        QTest::newRow("with a link") << "<p>A</p><p><a href=\"x\">L</a></p>" << QStringList{"A", "<a href=\"x\">L</a>"};
        // Text without marks must not get lost: it comes back as a single entry.
        QTest::newRow("no paragraph marks: the whole text") << "Nur Text" << QStringList{"Nur Text"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void paragraphsOf()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, paragraphs);
        QCOMPARE(FirstHelpPopup::paragraphsOf(text), paragraphs);
    }

    // Screen readers find the help from the window, outside the list view, as a heading, its
    // paragraphs (plain text) and the link, whose press action opens the portal.
    void onTheAccessibilityTree_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("link");
        QTest::newRow("planned") << 15
                                 << "In Geplante Aufnahmen siehst du alle Sendungen, die in Zukunft aufgenommen werden "
                                    "sollen."
                                 << "";
        QTest::newRow("my programme") << 8 << "Dein persönliches Radioprogramm, das ist \"Mein Programm\"."
                                      << "Weitere Sendungen findest du hier";
    }
    void onTheAccessibilityTree()
    {
        QFETCH(int, group);
        QFETCH(QString, first);
        QFETCH(QString, link);
        auto* view = new QListView(m_host);
        view->setGeometry(100, 50, 600, 500);
        view->show();
        auto* help = new FirstHelpPopup(static_cast<filterView::Group>(group), view);
        help->show();
        // The overlay hangs on the window and not on the view it was given, which is what keeps it
        // outside the list view for screen readers.
        QCOMPARE(help->parentWidget(), m_host);
        QCOMPARE(help->area(), view);

        using Node = AccessibleTree::Node;
        // Collected from the window down, so the overlay is found the way a screen reader would
        // reach it.
        const QList<Node> nodes = AccessibleTree::nodes(m_host);
        QVERIFY(nodes.contains(Node(QAccessible::Heading, "Erste Schritte")));
        QVERIFY2(nodes.contains(Node(QAccessible::Paragraph, first)), qPrintable(help->text()));
        int paragraphs = 0;
        for (const Node& n : nodes)
            paragraphs += n.first == QAccessible::Paragraph;
        // paragraphsOf() counts the link as a paragraph, but it appears in the tree with the role
        // Link, so one is taken off when the group has a link.
        QCOMPARE(paragraphs, FirstHelpPopup::paragraphsOf(help->text()).size() - (link.isEmpty() ? 0 : 1));
        // Works both ways: the link must be there when one is expected and no nameless link when
        // none is.
        QCOMPARE(nodes.contains(Node(QAccessible::Link, link)), !link.isEmpty());

        if (!link.isEmpty()) {
            QList<QUrl> opened;
            LinkOpener::setHandler([&opened](const QUrl& url) {
                opened << url;
                return true;
            });
            QAccessibleInterface* anchor = QAccessible::queryAccessibleInterface(help->linkLabel());
            // Besides its role, the label must report the linked state and offer the press action,
            // which assistive tools use in place of a mouse click.
            QVERIFY(anchor->state().linked);
            QVERIFY(anchor->actionInterface());
            QVERIFY(anchor->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
            anchor->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            LinkOpener::setHandler({});
            QCOMPARE(opened, QList<QUrl>{PortalUrl::base()});
        }
        // The overlay is not a child of the view, so each is deleted on its own; the overlay goes
        // first, while the view it follows still exists.
        delete help;
        delete view;
    }

    // Laid out whole: every paragraph gets the height its text needs at its width, the card
    // the height of all of it, centred over the area and following it.
    void laidOutWhole_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<QSize>("area");
        QTest::newRow("planned, wide") << 15 << QSize(700, 500);
        // The low area is the hard case: the card may need more than 260 pixels and then has to
        // reach beyond the view instead of cutting its text.
        QTest::newRow("planned, low") << 15 << QSize(620, 260);
        QTest::newRow("recordings") << 13 << QSize(620, 400);
        QTest::newRow("planned cloud, with link") << 17 << QSize(620, 400);
    }
    void laidOutWhole()
    {
        QFETCH(int, group);
        QFETCH(QSize, area);
        auto* view = new QListView(m_host);
        view->setGeometry(QRect(QPoint(40, 30), area));
        view->show();
        auto* help = new FirstHelpPopup(static_cast<filterView::Group>(group), view);
        help->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host));
        // Delivers pending layout requests, so that the sizes measured below are final.
        QCoreApplication::sendPostedEvents();
        // Returns the first thing that doesn't fit, or an empty string when all is well. Comparing
        // with QString() therefore prints the reason and the numbers on failure.
        const auto whole = [help] {
            if (help->height() < help->layout()->totalHeightForWidth(help->width()))
                return QString("card %1 high, needs %2")
                    .arg(help->height())
                    .arg(help->layout()->totalHeightForWidth(help->width()));
            for (QLabel* label : help->paragraphLabels()) {
                // A wrapped text needs more height the narrower its label is; anything below
                // heightForWidth() would cut off its last lines.
                if (label->height() < label->heightForWidth(label->width()))
                    return QString("%1 cut: %2 < %3")
                        .arg(label->text().left(30))
                        .arg(label->height())
                        .arg(label->heightForWidth(label->width()));
                if (!help->rect().contains(label->geometry()))
                    return QString("%1 outside the card").arg(label->text().left(30));
            }
            // The parent is the host window, so a card higher than its view may leave the view but
            // not the window.
            if (!help->parentWidget()->rect().contains(help->geometry()))
                return QString("card outside its parent");
            return QString();
        };
        QCOMPARE(whole(), QString());
        // Both widgets are children of the host, so their geometries share one coordinate system.
        // Only the horizontal centre is compared; upright, the card may have to give way to stay
        // inside the window.
        QCOMPARE(help->geometry().center().x(), view->geometry().center().x());
        // A card that fits into the view must lie entirely within it; a higher one can't.
        if (help->height() <= view->height())
            QVERIFY(view->geometry().contains(help->geometry()));

        // Moves the view and makes it 100 narrower, for example 700 x 500 to 600 x 500. No events
        // are processed before the next check, so the overlay has to follow and wrap its text anew
        // at once.
        view->setGeometry(QRect(QPoint(10, 10), area - QSize(100, 0)));
        QCOMPARE(whole(), QString());
        QCOMPARE(help->geometry().center().x(), view->geometry().center().x());
        delete help;
        delete view;
    }

    void groupsWithoutHelpCloseUnseen_data()
    {
        QTest::addColumn<int>("group");
        // None of these numbers occurs in groups_data(), which lists groups that do have a help
        // text.
        for (int g : {1, 3, 4, 5, 6, 7, 12, 14, 20, 21})
            QTest::newRow(qPrintable(QString::number(g))) << g;
    }

    void groupsWithoutHelpCloseUnseen()
    {
        QFETCH(int, group);
        // The overlay deletes itself, so it is held by a guarded pointer that turns null when that
        // happens.
        QPointer<FirstHelpPopup> help = new FirstHelpPopup(static_cast<filterView::Group>(group), m_host);
        help->show();
        // Still valid here: no event loop has run since show(), and the overlay goes away only
        // while QTRY_VERIFY below is waiting.
        QVERIFY(help->text().isEmpty());
        QVERIFY(!help->titleLabel());
        QTRY_VERIFY(!help);
    }

    // The backdrop is what lies behind the overlay (tinted), never the overlay itself.
    void backdropLeavesTheOverlayOut()
    {
        m_host->setObjectName(QStringLiteral("host"));
        // The rule is bound to the object name, since a rule for QWidget alone would also colour
        // the overlay and its labels.
        m_host->setStyleSheet(QStringLiteral("QWidget#host { background-color: rgb(220, 0, 0); }"));
        m_host->setAttribute(Qt::WA_StyledBackground);
        auto* help = new FirstHelpPopup(filterView::PodcastsSubscribed, m_host);
        help->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host));
        help->resize(480, 240); // a new backdrop, taken while the overlay shows
        // One pixel is enough to work out the expected colour: the host's red with the translucent
        // background painted over it, blended by QPainter as well.
        QImage tinted(1, 1, QImage::Format_ARGB32_Premultiplied);
        tinted.fill(QColor(220, 0, 0));
        {
            QPainter painter(&tinted);
            painter.fillRect(tinted.rect(), background);
        }
        const QImage backdrop = help->background().toImage();
        // Taken from the middle, where the overlay lies over plain host. Had the overlay been
        // caught in its own backdrop, the colour here would be off.
        const QColor middle = backdrop.pixelColor(backdrop.width() / 2, backdrop.height() / 2);
        const QColor expected = tinted.pixelColor(0, 0);
        // Each channel may differ by 2, which leaves room for rounding when colours are blended.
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
        // Several sizes in a row, smaller and larger, show that the position is worked out anew
        // each time and no offset adds up.
        for (const QSize& size : {QSize(420, 200), QSize(460, 260), QSize(480, 240)})
            help->resize(size);
        QCOMPARE(help->size(), QSize(480, 240));
        // (800 - 480) / 2 = 160 and (600 - 240) / 2 = 180.
        QCOMPARE(help->pos(), QPoint((800 - 480) / 2, (600 - 240) / 2));
        // The backdrop must belong to the last size, not to one of those before it.
        QCOMPARE(help->background().size(), QSize(480, 240));
        delete help;
    }
};

HALVANA_TEST_MAIN_GUI(tst_firstHelpPopup)
#include "tst_firstHelpPopup.moc"
