// The texts a listener needs, read from the live accessibility bus: the player bar's two title
// lines (also after they change), the podcast dialog's controls, and the first help of an empty
// page as a heading, paragraphs and a link; and the changes the marquee and the mute button
// announce while the bus listens.
#include "support/AccessibleTree.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "support/TestMain.h"

#include "audio/audioPlayer.h"
#include "data/settingsBase.h"
#include "kit/Label.h"
#include "kit/PopupRegistry.h"
#include "kit/ScrollText.h"
#include "kit/customButton.h"
#include "shell/ContentWidget.h"
#include "shell/FirstHelpPopup.h"
#include "shell/playerWidget.h"

#include <QHBoxLayout>
#include <QListView>
#include <QProcess>
#include <QSignalSpy>
#include <QVBoxLayout>

class tst_accessibleTexts : public QObject
{
    Q_OBJECT

    QString m_lastOutput;

    // One look at the bus from a fresh process (pyatspi never reconnects); its exit code.
    int check(const QStringList& nodes)
    {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     QStringList{TestEnv::sourceDir() + QStringLiteral("/tests/support/atspi_nodes.py"),
                                 QCoreApplication::applicationName()}
                         + nodes);
        QSignalSpy finished(&python, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
        if (!finished.wait(30000)) {
            python.kill();
            python.waitForFinished();
            return -1;
        }
        m_lastOutput = QString::fromUtf8(python.readAllStandardOutput() + python.readAllStandardError());
        return python.exitCode();
    }

    // A player bar on a shown window of its own.
    static playerWidget* shownBar(QWidget* window)
    {
        window->resize(900, 260);
        auto* bar = new playerWidget(window);
        bar->setGeometry(0, 0, 900, 240);
        window->show();
        return QTest::qWaitForWindowExposed(window) ? bar : nullptr;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<QProcess::ExitStatus>();
        qputenv("HALVANA_AUDIO", "null");
        TestDatabase::fresh();
        settingsBase::setZoomFactor(100);
        // The first look starts the bus; the program joins it a moment later.
        QWidget probe;
        probe.show();
        QTRY_VERIFY2_WITH_TIMEOUT(check({}) == 0, qPrintable(m_lastOutput), 60000);
        QTRY_VERIFY(QAccessible::isActive());
    }

    // What plays is what a listener hears of the bar: station and stream title, and the new
    // title once it changes.
    void titleLinesOnTheBus()
    {
        QWidget window;
        playerWidget* bar = shownBar(&window);
        QVERIFY(bar);
        emit bar->player()->info(playerWidgetBase::TITLE, QStringLiteral("Wellenkamm Hamburg 1"));
        emit bar->player()->info(playerWidgetBase::STREAMTITLE, QStringLiteral("Nachrichten um neun"));
        QTRY_VERIFY2_WITH_TIMEOUT(check({"label=Wellenkamm Hamburg 1", "label=Nachrichten um neun"}) == 0,
                                  qPrintable(m_lastOutput), 30000);
        // A new title as the stream sends it, control character and all.
        bar->player()->onTitleChanged(QStringLiteral("Das Wetter\a"));
        QTRY_VERIFY2_WITH_TIMEOUT(check({"label=Das Wetter", "!label=Nachrichten um neun"}) == 0,
                                  qPrintable(m_lastOutput), 30000);
    }

    // Each new marquee line is announced once, as a new name and as the text put in; the same
    // line again announces nothing; a name of its own stays, only the text changes.
    void marqueeAnnouncesChanges()
    {
        ScrollText line;
        line.resize(600, 30);
        line.show();
        QVERIFY(QTest::qWaitForWindowExposed(&line));
        line.setText(QStringLiteral("Eins"));
        AccessibleTree::EventLog log;
        line.setText(QStringLiteral("Zwei"));
        QCOMPARE(log.typesOf(&line), (QList<QAccessible::Event>{QAccessible::NameChanged, QAccessible::TextUpdated}));
        QCOMPARE(log.insertedInto(&line), QStringList{"Zwei"});
        log.clear();
        line.setText(QStringLiteral("Zwei"));
        QVERIFY(log.typesOf(&line).isEmpty());
        line.setAccessibleName(QStringLiteral("Titel"));
        log.clear();
        line.setText(QStringLiteral("Drei"));
        QCOMPARE(log.typesOf(&line), QList<QAccessible::Event>{QAccessible::TextUpdated});
    }

    // Mute says at each press that it is checked now, or no longer.
    void muteAnnouncesItsState()
    {
        QWidget window;
        playerWidget* bar = shownBar(&window);
        QVERIFY(bar);
        auto* mute = bar->findChild<customButton*>(QStringLiteral("muteBtn"));
        QVERIFY(mute);
        AccessibleTree::EventLog log;
        mute->click();
        QCOMPARE(log.typesOf(mute).count(QAccessible::StateChanged), 1);
        QVERIFY(QAccessible::queryAccessibleInterface(mute)->state().checked);
        mute->click();
        QCOMPARE(log.typesOf(mute).count(QAccessible::StateChanged), 2);
        QVERIFY(!QAccessible::queryAccessibleInterface(mute)->state().checked);
    }

    // The dialog the podcasts' page command opens is on the bus with its field and buttons, named as
    // they read (inside the list view it was out of reach: a view shows screen readers its cells).
    void podcastDialogOnTheBus()
    {
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* area = new ContentWidget;
        row->addWidget(area);
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        area->onMenuChanged(9);
        area->commandLabel->emulateClick();
        QTRY_VERIFY2_WITH_TIMEOUT(check({"text=Podcast URL:", "push button=Podcast anlegen", "push button=Schliessen"})
                                      == 0,
                                  qPrintable(m_lastOutput), 30000);
        PopupRegistry::instance()->closeAll();
        QTRY_VERIFY(PopupRegistry::instance()->popups().isEmpty());
    }

    // The first help over a list is on the bus while it shows, as what its parts are.
    void firstHelpOnTheBus()
    {
        QWidget window;
        window.resize(800, 500);
        auto* list = new QListView(&window);
        auto* box = new QVBoxLayout(&window);
        box->addWidget(list);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* help = new FirstHelpPopup(filterView::CloudRecordingsPlanned, list);
        help->show();
        QTRY_VERIFY2_WITH_TIMEOUT(
            check({"heading=Erste Schritte",
                   "paragraph=In Geplante Aufnahmen siehst du alle Sendungen, die in Zukunft mit der Funkwolke "
                   "aufgenommen werden sollen.",
                   "paragraph=Rechner aus - Aufnahme an!", "link=Mehr Informationen über die Funkwolke"})
                == 0,
            qPrintable(m_lastOutput), 30000);
        help->close();
        QTRY_VERIFY2_WITH_TIMEOUT(check({"!heading=Erste Schritte"}) == 0, qPrintable(m_lastOutput), 30000);
    }
};

HALVANA_TEST_MAIN_GUI(tst_accessibleTexts)
#include "tst_accessibleTexts.moc"
