// The dialogs from the keyboard alone, opened in the window as the user opens them: each takes the
// focus at once, Tab and Shift+Tab go round its controls in the order they are drawn without
// leaving it, and Esc closes it and gives the focus back to what opened it.
#include "base/AppHooks.h"
#include "data/Database.h"
#include "data/settingsBase.h"
#include "dialogs/settings.h"
#include "kit/Label.h"
#include "kit/PopupRegistry.h"
#include "kit/contextMenu.h"
#include "kit/customButton.h"
#include "kit/popupWnd.h"
#include "shell/ContentWidget.h"
#include "shell/Navi.h"
#include "shell/PlayerMain.h"
#include "support/Screenshot.h"
#include "support/StartedWindow.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestPortal.h"
#include "support/TestSql.h"
#include "views/AbstractListView.h"

#include <QAccessible>
#include <QPointer>
#include <QRadioButton>
#include <QSignalSpy>

#include <algorithm>
#include <memory>

namespace {
// Opening, a grow and a shrink: far less on an idle machine, but sanitizers on a loaded one are slow.
constexpr int kOpenMs = 20000;

QWidget* focused()
{
    return QApplication::focusWidget();
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = focused();
    QVERIFY2(target, "nothing has the focus");
    QTest::keyClick(target, key, modifiers);
}

bool inside(QWidget* popup, QWidget* w)
{
    return popup && w && (w == popup || popup->isAncestorOf(w));
}

QString nameOf(QWidget* w)
{
    QAccessibleInterface* iface = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Which control it is: its accessible name (a box's name on the bus is its current entry).
QString controlName(QWidget* w)
{
    return w && !w->accessibleName().isEmpty() ? w->accessibleName() : nameOf(w);
}

QString describe(QWidget* w)
{
    if (!w)
        return QStringLiteral("(none)");
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), controlName(w));
}

// Radio buttons that exclude each other are one Tab stop, as in any Qt dialog (the arrows choose).
bool sameStop(QWidget* a, QWidget* b)
{
    auto* ra = qobject_cast<QRadioButton*>(a);
    auto* rb = qobject_cast<QRadioButton*>(b);
    if (ra && rb && ra->autoExclusive() && rb->autoExclusive())
        return ra->parentWidget() == rb->parentWidget();
    return a == b;
}

bool metIn(const QList<QWidget*>& list, QWidget* w)
{
    return std::any_of(list.begin(), list.end(), [w](QWidget* v) { return sameStop(v, w); });
}

// What Tab can reach inside the dialog: every shown, enabled control that takes the focus.
QList<QWidget*> controlsOf(QWidget* dialog)
{
    QList<QWidget*> controls;
    for (QWidget* w : dialog->findChildren<QWidget*>())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::StrongFocus) == Qt::StrongFocus
            && !w->focusProxy() && !metIn(controls, w))
            controls << w;
    return controls;
}

QRect onWindow(QWidget* w)
{
    return QRect(w->mapTo(w->window(), QPoint()), w->size());
}

// Whether b is drawn after a as text is read: on a later line, or further right on the same one,
// or at the top of the next column of a grid read down its columns (the weekdays).
bool readsAfter(QWidget* b, QWidget* a)
{
    const QRect ra = onWindow(a);
    const QRect rb = onWindow(b);
    const int slack = 2;
    if (rb.top() >= ra.bottom() - slack)
        return true;
    const bool sameLine = rb.top() <= ra.bottom() && ra.top() <= rb.bottom();
    const bool above = rb.bottom() < ra.top();
    return (sameLine || above) && rb.left() >= ra.right() - slack;
}

popupWnd* openDialog(const char* className)
{
    for (QWidget* w : PopupRegistry::instance()->popups()) {
        auto* popup = qobject_cast<popupWnd*>(w);
        if (popup && !popup->isClosing() && popup->inherits(className))
            return popup;
    }
    return nullptr;
}

bool isOpen(popupWnd* popup)
{
    return popup && popup->isVisible() && !popup->isAnimating() && popup->contentWidget()->isVisible();
}
}

class tst_dialogKeys : public QObject
{
    Q_OBJECT

    TestServer m_portal{QStringLiteral("portal_sim.py")};
    std::unique_ptr<PlayerMain> m_window;

    ContentWidget* area() const { return m_window->contentArea; }

    // Opens a page through the navigation, as the core asks for it, and waits until the page it
    // opened has loaded (the navigation opens it by a deferred click, which reloads its list).
    bool openPage(int mainId, int subId)
    {
        // A load that ends before the navigation's click (the page restored at start) is not it.
        bool clicked = false;
        bool loaded = false;
        QObject scope;
        connect(m_window->navi, &Navi::itemChanged, &scope, [&](int id) { clicked = clicked || id == subId; });
        connect(area(), &ContentWidget::pageLoaded, &scope,
                [&](int id) { loaded = loaded || (clicked && id == subId); });
        AppHooks::instance()->setCurrentNavSubItem(mainId, subId);
        return QTest::qWaitFor([&] { return loaded; }, kOpenMs);
    }

    bool showPage(int mainId, int subId)
    {
        if (!openPage(mainId, subId)) {
            qWarning("the page %d did not load", subId);
            return false;
        }
        return area()->model(subId)->rowCount() > 0;
    }

    // The list's first tile has the keyboard; its row menu opens by Shift+F10, and the keys go down
    // to the entry, which Return chooses.
    QWidget* chooseFromRowMenu(const QString& entry)
    {
        AbstractListView* view = area()->listView;
        view->setCurrentIndex(view->model()->index(0, 0));
        view->setFocus(Qt::OtherFocusReason);
        if (!QTest::qWaitFor([view] { return view->hasFocus(); }, kOpenMs)) {
            qWarning("the list did not take the focus: %s has it", qPrintable(describe(focused())));
            return nullptr;
        }
        QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
        QPointer<contextMenu> menu;
        if (!QTest::qWaitFor(
                [&] {
                    menu = qobject_cast<contextMenu*>(openDialog("contextMenu"));
                    return isOpen(menu);
                },
                kOpenMs)) {
            qWarning("Shift+F10 opened no row menu (%s; current tile %s)",
                     menu ? "one opened, still not shown" : "none",
                     view->currentIndex().isValid() ? "kept" : "lost: the list was reloaded");
            return nullptr;
        }
        for (int i = 0; i < menu->entries().size(); ++i) {
            auto* label = qobject_cast<Label*>(focused());
            if (label && label->text() == entry) {
                if (!menu->index().isValid()) {
                    qWarning("the list was reloaded under its row menu");
                    return nullptr;
                }
                QTest::keyClick(label, Qt::Key_Return);
                return view;
            }
            QTest::keyClick(focused(), Qt::Key_Down);
        }
        qWarning("no entry %s in the row menu", qPrintable(entry));
        return nullptr;
    }

    // A control of the window takes the focus, and the key opens what it stands for.
    static QWidget* pressOn(QWidget* opener, Qt::Key key)
    {
        if (!opener || !opener->isVisible())
            return nullptr;
        opener->setFocus(Qt::OtherFocusReason);
        if (!QTest::qWaitFor([opener] { return opener->hasFocus(); }))
            return nullptr;
        QTest::keyClick(opener, key);
        return opener;
    }

    // Opens the dialog as the user does; returns what opened it (which has the focus before).
    QWidget* open(const QString& how)
    {
        if (how == "tile's row menu") {
            if (!showPage(0, 39)) {
                qWarning("the station list did not load");
                return nullptr;
            }
            return chooseFromRowMenu(QStringLiteral("Aufnehmen"));
        }
        if (how == "planned recording's row menu") {
            if (!TestSql::exec("insert into localRecordings (recording_id,status,channelId,channelName,startTime,"
                               "endTime,preTime,postTime,title,description,format) values "
                               "('',0,'4701','Sender Eins','20400107100000','20400107110000',0,0,'Sendung','','')"))
                return nullptr;
            if (!showPage(11, 13)) {
                qWarning("the planned recordings did not show the recording");
                return nullptr;
            }
            return chooseFromRowMenu(QStringLiteral("Regelmaessig"));
        }
        if (how == "favourites' command") {
            if (!openPage(0, 1))
                return nullptr;
            return pressOn(area()->commandLabel, Qt::Key_Return);
        }
        if (how == "my podcasts' command") {
            AppHooks::instance()->setCurrentNavSubItem(7, 9);
            if (!QTest::qWaitFor([this] { return area()->listView->model() == area()->model(9); }, kOpenMs))
                return nullptr;
            return pressOn(area()->commandLabel, Qt::Key_Return);
        }
        if (how == "navigation's entry")
            return pressOn(m_window->navi->settingsItem(), Qt::Key_Return);
        if (how == "player bar's button")
            return pressOn(m_window->findChild<customButton*>(QStringLiteral("eqBtn")), Qt::Key_Space);
        return nullptr;
    }

    void shoot(QWidget* dialog, const QString& name)
    {
        const QString shot = Screenshot::pathFor(name);
        QVERIFY2(dialog->window()->grab().save(shot, "PNG"), qPrintable(shot));
        qInfo("screenshot: %s", qPrintable(shot));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(TestPortal::start(m_portal), qPrintable(m_portal.errorText()));
        PlayerMain::setTrayAvailability([] { return true; });
    }

    void init()
    {
        m_portal.post("/_sim/reset", "{}");
        TestDatabase::freshForWindow();
        StartedWindow::open(m_window);
        if (QTest::currentTestFailed())
            return;
    }

    void cleanup()
    {
        PopupRegistry::instance()->closeAll();
        QTRY_VERIFY_WITH_TIMEOUT(PopupRegistry::instance()->popups().isEmpty(), kOpenMs);
        QTRY_VERIFY(!settings::current());
        m_window.reset();
    }

    void keyboardAlone_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("dialogClass");
        QTest::addColumn<QString>("firstControl"); // its accessible name
        QTest::addColumn<QString>("lastControl");  // before the close button
        QTest::newRow("Aufnahme planen") << "tile's row menu"
                                         << "ManuellAufnahme"
                                         << "Sendungsname"
                                         << "Speichern";
        QTest::newRow("weekly or monthly") << "planned recording's row menu"
                                           << "RegularRecording"
                                           << "Laeuft"
                                           << "Speichern";
        QTest::newRow("Sender anlegen") << "favourites' command"
                                        << "addStation"
                                        << "Sendername:"
                                        << "Sender anlegen";
        QTest::newRow("Podcast anlegen") << "my podcasts' command"
                                         << "addPodcast"
                                         << "Podcast URL:"
                                         << "Podcast anlegen";
        QTest::newRow("Einstellungen") << "navigation's entry"
                                       << "settings"
                                       << "Einstellungsseiten"
                                       << "";
        QTest::newRow("Equalizer") << "player bar's button"
                                   << "equalizer"
                                   << "Standart"
                                   << "";
    }

    void keyboardAlone()
    {
        QFETCH(QString, how);
        QFETCH(QString, dialogClass);
        QFETCH(QString, firstControl);
        QFETCH(QString, lastControl);

        QPointer<QWidget> opener = open(how);
        QVERIFY2(opener, qPrintable(how));
        QPointer<popupWnd> dialog;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = openDialog(qPrintable(dialogClass))), kOpenMs);
        QTRY_VERIFY_WITH_TIMEOUT(isOpen(dialog), kOpenMs);

        // The focus is inside at once, on the first control.
        QVERIFY2(inside(dialog, focused()) && focused() != dialog, qPrintable(describe(focused())));
        QCOMPARE(controlName(focused()), firstControl);
        shoot(dialog, QStringLiteral("first control"));

        // As many Tabs as it has controls: each visited once, in the order they are drawn, the close
        // button last, and round to the first again.
        const QList<QWidget*> controls = controlsOf(dialog);
        QVERIFY(controls.size() > 2);
        QList<QWidget*> visited{focused()};
        for (int i = 1; i < controls.size(); ++i) {
            press(Qt::Key_Tab);
            QVERIFY2(inside(dialog, focused()) && focused() != dialog,
                     qPrintable(QStringLiteral("Tab %1: %2").arg(i).arg(describe(focused()))));
            if (metIn(visited, focused())) {
                QStringList all;
                for (QWidget* c : controls)
                    all << describe(c) + (visited.contains(c) ? " (met)" : "");
                QFAIL(qPrintable(QStringLiteral("again: %1; controls: %2").arg(describe(focused()), all.join(", "))));
            }
            visited << focused();
        }
        for (QWidget* control : controls)
            QVERIFY2(metIn(visited, control), qPrintable(QStringLiteral("never met: %1").arg(describe(control))));
        QCOMPARE(visited.last(), static_cast<QWidget*>(dialog->closeButton()));
        for (int i = 1; i < visited.size() - 1; ++i)
            QVERIFY2(readsAfter(visited.at(i), visited.at(i - 1)),
                     qPrintable(describe(visited.at(i)) + " before " + describe(visited.at(i - 1))));
        if (!lastControl.isEmpty())
            QCOMPARE(controlName(visited.at(visited.size() - 2)), lastControl);
        // Every control says what it is.
        for (QWidget* control : visited)
            QVERIFY2(!nameOf(control).isEmpty(), qPrintable(describe(control)));
        QCOMPARE(nameOf(dialog->closeButton()), QStringLiteral("Schliessen"));
        press(Qt::Key_Tab);
        QCOMPARE(focused(), visited.first());

        // Shift+Tab goes the same way back.
        for (int i = visited.size() - 1; i >= 0; --i) {
            press(Qt::Key_Tab, Qt::ShiftModifier);
            QVERIFY2(focused() == visited.at(i),
                     qPrintable(
                         QStringLiteral("Shift+Tab to %1, not %2").arg(describe(focused()), describe(visited.at(i)))));
            if (i == visited.size() - 2)
                shoot(dialog, QStringLiteral("last control"));
        }

        // Esc closes it, and what opened it has the keyboard again.
        press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), kOpenMs);
        QVERIFY(opener);
        QVERIFY2(opener->hasFocus(), qPrintable(describe(focused())));
    }
};

HALVANA_TEST_MAIN_GUI(tst_dialogKeys)
#include "tst_dialogKeys.moc"
