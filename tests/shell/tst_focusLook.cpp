// The window's controls reached by Tab look focused, in both themes: the pixels that change when
// one takes the focus stand out at least 3:1 (relative luminance ratio) from what they were. In
// the light theme the focused entry of the settings list and of a row menu reads at least 4.5:1
// on what lies behind it. Runs at the standard 96 dpi, zoom 100.
#include "base/AppHooks.h"
#include "data/Database.h"
#include "data/kalvoroDataModel.h"
#include "data/settingsBase.h"
#include "dialogs/settings.h"
#include "kit/FocusColours.h"
#include "kit/Label.h"
#include "kit/PopupRegistry.h"
#include "kit/contextMenu.h"
#include "kit/customButton.h"
#include "shell/ContentWidget.h"
#include "shell/Navi.h"
#include "shell/PlayerMain.h"
#include "shell/playerWidget.h"
#include "support/Screenshot.h"
#include "support/StartedWindow.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestPortal.h"
#include "views/AbstractListView.h"

#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>

#include <algorithm>
#include <memory>

namespace {
constexpr int kLoadMs = 20000;
constexpr double kFocusContrast = 3.0;
constexpr double kTextContrast = 4.5;

// What Tab stops at on the way, by the control's class and name: the report of a failed walk.
QString describe(QWidget* w)
{
    if (!w)
        return QStringLiteral("(none)");
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->accessibleName());
}

struct Change
{
    int pixels = 0;      // that differ between the two looks
    int weak = 0;        // of them, below the bound
    double worst = 21.0; // the lowest ratio among them
    double median = 0.0;
};

Change compare(const QImage& before, const QImage& after)
{
    Change change;
    QVector<double> ratios;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            const QRgb was = before.pixel(x, y);
            const QRgb is = after.pixel(x, y);
            if (was == is)
                continue;
            const double ratio = FocusColours::contrast(QColor(was), QColor(is));
            ratios << ratio;
            change.worst = qMin(change.worst, ratio);
            if (ratio < kFocusContrast)
                ++change.weak;
        }
    change.pixels = ratios.size();
    if (!ratios.isEmpty()) {
        std::sort(ratios.begin(), ratios.end());
        change.median = ratios.at(ratios.size() / 2);
    }
    return change;
}

// Text against what it stands on: the most common colour is the background, the pixel furthest
// from it in luminance the text's core (its edges blend into the background).
double textContrast(const QImage& image, QString* colours = nullptr)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
    QRgb back = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            back = it.key();
        }
    double best = 1.0;
    QRgb text = back;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (FocusColours::contrast(QColor(back), QColor(it.key())) > best) {
            best = FocusColours::contrast(QColor(back), QColor(it.key()));
            text = it.key();
        }
    if (colours)
        *colours = QStringLiteral("%1 on %2").arg(QColor(text).name(), QColor(back).name());
    return best;
}

}

class tst_focusLook : public QObject
{
    Q_OBJECT

    TestServer m_portal{QStringLiteral("portal_sim.py")};
    std::unique_ptr<PlayerMain> m_window;
    QString m_theme;

    ContentWidget* area() const { return m_window->contentArea; }

    // A window in the theme, as a start with that theme stored opens it.
    void openWindow(const QString& theme)
    {
        if (m_window && m_theme == theme)
            return;
        m_window.reset();
        m_portal.post("/_sim/reset", "{}");
        TestDatabase::freshForWindow();
        settingsBase::setTheme(theme);
        m_theme = theme;
        StartedWindow::open(m_window);
        if (QTest::currentTestFailed())
            return;
        QCursor::setPos(-500, -500);
    }

    bool showPage(int mainId, int subId)
    {
        AppHooks::instance()->setCurrentNavSubItem(mainId, subId);
        return QTest::qWaitFor(
            [&] {
                kalvoroDataModel* model = area()->model(subId);
                return area()->listView->model() == model && model->pendingRequests == 0;
            },
            kLoadMs);
    }

    QRect onWindow(QWidget* w) const { return QRect(w->mapTo(m_window.get(), QPoint()), w->size()); }
    QImage look(const QRect& r) const { return m_window->grab(r).toImage().convertToFormat(QImage::Format_RGB32); }

    // Presses Tab on whatever has the focus until target has it; *before is the target's look
    // just before the press that brought the focus there.
    bool tabTo(QWidget* target, QImage* before)
    {
        QStringList stops;
        for (int press = 0; press < 120; ++press) {
            QWidget* focus = QApplication::focusWidget();
            if (!focus) {
                m_window->setFocus(Qt::OtherFocusReason);
                focus = m_window.get();
            }
            *before = look(onWindow(target));
            QTest::keyClick(focus, Qt::Key_Tab);
            if (target->hasFocus())
                return true;
            stops << describe(QApplication::focusWidget());
        }
        qWarning("Tab never reached %s; it stopped at %s", qPrintable(describe(target)),
                 qPrintable(stops.mid(0, 40).join(QStringLiteral(", "))));
        return false;
    }

    QWidget* control(const QString& which)
    {
        Navi* navi = m_window->navi;
        if (which == "Sender")
            return navi->mainItem(0);
        if (which == "Sendungen")
            return navi->mainItem(1);
        if (which == "Aufnahmen")
            return navi->mainItem(2);
        if (which == "Podcasts")
            return navi->mainItem(4);
        if (which == "Einstellungen")
            return navi->settingsItem();
        if (which == "Sender anlegen" || which == "Bearbeiten")
            return showPage(0, 1) ? (which == "Bearbeiten" ? area()->editLabel : area()->commandLabel) : nullptr;
        if (which == "Podcast anlegen")
            return showPage(7, 9) ? area()->commandLabel : nullptr;
        return m_window->playerBar->findChild<QWidget*>(which);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(TestPortal::start(m_portal), qPrintable(m_portal.errorText()));
        PlayerMain::setTrayAvailability([] { return true; });
    }

    void cleanup()
    {
        PopupRegistry::instance()->closeAll();
        QTRY_VERIFY_WITH_TIMEOUT(PopupRegistry::instance()->popups().isEmpty(), kLoadMs);
        QTRY_VERIFY(!settings::current());
    }

    void cleanupTestCase() { m_window.reset(); }

    void tabShowsFocus_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("which"); // a label's text or a bar control's object name
        for (const char* theme : {"Dark", "Light"})
            for (const char* which :
                 {"Sender", "Sendungen", "Aufnahmen", "Podcasts", "Einstellungen", "Sender anlegen", "Bearbeiten",
                  "Podcast anlegen", "playBtn", "eqBtn", "miniPlayerBtn", "menuBtn", "timeSlider", "volumeSlider"})
                QTest::addRow("%s, %s", theme, which) << theme << which;
    }

    void tabShowsFocus()
    {
        QFETCH(QString, theme);
        QFETCH(QString, which);
        openWindow(theme);
        QPointer<QWidget> target = control(which);
        if (which == "timeSlider" && target && !target->isVisible())
            QSKIP("the time slider shows only while something with a length plays");
        QVERIFY2(target && target->isVisible(), qPrintable(which));
        // From somewhere else, so that Tab brings the focus in.
        if (target->hasFocus())
            m_window->setFocus(Qt::OtherFocusReason);
        QImage before;
        QVERIFY(tabTo(target, &before));
        const QImage after = look(onWindow(target));

        const Change change = compare(before, after);
        qInfo("%s: %d of %d pixels changed, contrast to what they were: lowest %.2f:1, median %.2f:1",
              qPrintable(which), change.pixels, before.width() * before.height(), change.worst, change.median);
        if (which == "Sender" || which == "Sender anlegen" || which == "playBtn" || which == "timeSlider") {
            const QString name = QStringLiteral("%1 %2").arg(theme.toLower(), which);
            const QRect around = onWindow(target).adjusted(-12, -12, 12, 12) & m_window->rect();
            const QString shot = Screenshot::pathFor(name);
            // Unfocused on the left, focused on the right.
            QImage pair(around.width() * 2 + 8, around.height(), QImage::Format_RGB32);
            pair.fill(Qt::white);
            {
                const QImage focused = look(around);
                QPainter painter(&pair);
                painter.drawImage(0, 0, focused);
                painter.drawImage(onWindow(target).topLeft() - around.topLeft(), before);
                painter.drawImage(around.width() + 8, 0, focused);
            }
            QVERIFY2(pair.scaled(pair.size() * 3).save(shot, "PNG"), qPrintable(shot));
            qInfo("screenshot (unfocused | focused, 3x): %s", qPrintable(shot));
        }
        QVERIFY2(change.pixels > 0, "the focused control looks as the unfocused one");
        QVERIFY2(change.weak == 0, qPrintable(QStringLiteral("%1 of %2 changed pixels below %3:1 (lowest %4:1)")
                                                  .arg(change.weak)
                                                  .arg(change.pixels)
                                                  .arg(kFocusContrast)
                                                  .arg(change.worst, 0, 'f', 2)));
    }

    // The settings list as the keys open it: its current entry has the focus.
    void settingsListReads()
    {
        openWindow(QStringLiteral("Light"));
        Label* entry = m_window->navi->settingsItem();
        entry->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(entry->hasFocus());
        QTest::keyClick(entry, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(settings::current() && settings::current()->pageList()->hasFocus(), kLoadMs);
        QTRY_VERIFY_WITH_TIMEOUT(!settings::current()->isAnimating(), kLoadMs);
        QListView* list = settings::current()->pageList();
        QTest::keyClick(list, Qt::Key_Down);
        QTRY_COMPARE(list->currentIndex().row(), 1);
        QRect item = list->visualRect(list->currentIndex());
        item = QRect(list->viewport()->mapTo(m_window.get(), item.topLeft()), item.size());
        QString colours;
        const double ratio = textContrast(look(item), &colours);
        qInfo("focused settings entry: text %.2f:1 on its background (%s)", ratio, qPrintable(colours));
        QVERIFY2(ratio >= kTextContrast, qPrintable(QString::number(ratio, 'f', 2)));
    }

    // A tile's row menu as the keys open it (Shift+F10): its first entry has the focus.
    void rowMenuReads()
    {
        openWindow(QStringLiteral("Light"));
        QVERIFY(showPage(0, 39));
        AbstractListView* view = area()->listView;
        QTRY_VERIFY_WITH_TIMEOUT(view->model()->rowCount() > 0, kLoadMs);
        view->setCurrentIndex(view->model()->index(0, 0));
        view->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(view->hasFocus());
        QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
        QPointer<contextMenu> menu;
        QTRY_VERIFY_WITH_TIMEOUT((menu = m_window->findChild<contextMenu*>()) && !menu->isAnimating()
                                     && menu->contentWidget()->isVisible(),
                                 kLoadMs);
        auto* entry = qobject_cast<Label*>(QApplication::focusWidget());
        QVERIFY2(entry && menu->entries().contains(entry), qPrintable(describe(QApplication::focusWidget())));
        // Inside the ring: the text and what it stands on.
        const int inset = FocusFrame::width() + 1;
        const QRect text(entry->mapTo(m_window.get(), entry->contentsRect().topLeft()), entry->contentsRect().size());
        QString colours;
        const double ratio = textContrast(look(text.adjusted(inset, inset, -inset, -inset)), &colours);
        qInfo("focused menu entry \"%s\": text %.2f:1 on its background (%s)", qPrintable(entry->text()), ratio,
              qPrintable(colours));
        QVERIFY2(ratio >= kTextContrast, qPrintable(QString::number(ratio, 'f', 2)));
    }
};

HALVANA_TEST_MAIN_GUI(tst_focusLook)
#include "tst_focusLook.moc"
