#include "PopupTestHost.h"

#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "data/settingsBase.h"
#include "kit/Label.h"
#include "kit/LinkOpener.h"
#include "shell/Navi.h"
#include "support/LayoutCheck.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QSignalSpy>
#include <QTranslator>

namespace {
// The bar's texts as another translation would give them: every one "X", or one of them long.
class NaviTexts : public QTranslator
{
public:
    explicit NaviTexts(QString only = QString(), QString as = QString())
        : m_only(std::move(only))
        , m_as(std::move(as))
    { }
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (qstrcmp(context, "Navi") != 0)
            return QString();
        if (m_only.isEmpty())
            return QStringLiteral("X");
        return QLatin1String(source) == m_only ? m_as : QString();
    }

private:
    QString m_only;
    QString m_as;
};
}

// The wide bar's usual width is 200 px at zoom 100 (scaled with the zoom); it grows where an entry needs
// more. The program's own texts in its fonts need 215 px at zoom 100 at the test's 96 dpi: a bar wider
// than that has widened for no reason, a narrower one cuts a text.
constexpr int kWideBarWidth = 215;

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

    // The entry under the middle of label, as a click there would find it.
    static bool reachable(Label* label)
    {
        QWidget* top = label->window();
        const QPoint centre = label->mapTo(top, label->rect().center());
        QWidget* hit = top->childAt(centre);
        return hit && (hit == label || label->isAncestorOf(hit));
    }

    static void click(Label* label)
    {
        QWidget* top = label->window();
        const QPoint centre = label->mapTo(top, label->rect().center());
        QWidget* hit = top->childAt(centre);
        QVERIFY(hit);
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(top, centre));
    }

    // Every entry the bar shows now: main entries, the unfolded sub entries, help and settings.
    static QList<Label*> shownEntries(Navi* navi)
    {
        QList<Label*> shown;
        for (Label* label : navi->findChildren<Label*>())
            if (label->isVisibleTo(navi))
                shown << label;
        return shown;
    }

    // Each shown entry has a row of its own, inside the bar, at least as tall as it needs, and
    // a click in its middle reaches it.
    static QString rowFaults(Navi* navi)
    {
        QStringList faults;
        const QList<Label*> shown = shownEntries(navi);
        for (int i = 0; i < shown.size(); ++i) {
            const QRect a(shown[i]->mapTo(navi, QPoint()), shown[i]->size());
            const QString name = shown[i]->accessibleName();
            if (!navi->rect().contains(a))
                faults << name + " lies outside the bar";
            if (shown[i]->height() < shown[i]->sizeHint().height())
                faults << QStringLiteral("%1 is %2 px high, needs %3")
                              .arg(name)
                              .arg(shown[i]->height())
                              .arg(shown[i]->sizeHint().height());
            if (!reachable(shown[i]))
                faults << name + " cannot be clicked";
            for (int j = i + 1; j < shown.size(); ++j)
                if (a.intersects(QRect(shown[j]->mapTo(navi, QPoint()), shown[j]->size())))
                    faults << name + " overlaps " + shown[j]->accessibleName();
        }
        return faults.join(QLatin1Char('\n'));
    }

    static bool unfolded(Navi* navi, int slot)
    {
        for (Label* sub : navi->subItems(slot))
            if (!sub->isVisibleTo(navi))
                return false;
        return true;
    }

    static void seed(const QMap<QString, QString>& values)
    {
        for (const QString& key : {QStringLiteral("gn_currentMainMenu"), QStringLiteral("gn_currentSubMenu0"),
                                   QStringLiteral("gn_currentSubMenu1"), QStringLiteral("gn_currentSubMenu2"),
                                   QStringLiteral("gn_currentSubMenu3"), QStringLiteral("gn_currentSubMenu4")})
            Database::SetDBSettings(key, values.value(key));
        settingsBase::resetCaches();
        PopupTest::standardZoom();
    }

private slots:
    void initTestCase()
    {
        TestDatabase::fresh();
        PopupTest::standardZoom();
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
        settingsBase::setTheme(QStringLiteral("Dark"));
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

    // The bar opens its pages with deferred clicks; a page chosen meanwhile (a command at start, the
    // user) stands, and no earlier click opens its page over it.
    void aLaterChoiceStandsOverAnEarlierClick()
    {
        Navi* navi = narrowBar();
        QSignalSpy pages(navi, &Navi::itemChanged);
        // Before the restore's click (it is deferred).
        navi->setCurrentNavItem(11, 13);
        QTRY_COMPARE(pages.size(), 1);
        QCOMPARE(pages.at(0).at(0).toInt(), 13);
        QCOMPARE(navi->currentMainId(), 11);

        // Before the first main entry's page opened.
        navi->mainItem(1)->emulateClick();
        navi->setCurrentNavItem(11, 12);
        QTRY_COMPARE(pages.size(), 2);
        QCOMPARE(pages.at(1).at(0).toInt(), 12);
        QCOMPARE(navi->currentMainId(), 11);
        QCOMPARE(navi->getCurrentMainText() + " - " + navi->getCurrentItemText(),
                 QStringLiteral("Aufnahmen - Meine Aufnahmen"));
    }

    // Every page through clicks on the bar, in both bars: each sub entry has its own row, and
    // after any page every other entry is reachable again.
    void everyEntryReachableByClick_data()
    {
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QString>("theme");
        QTest::newRow("narrow, dark") << false << "Dark";
        QTest::newRow("narrow, light") << false << "Light";
        QTest::newRow("wide, dark") << true << "Dark";
        QTest::newRow("wide, light") << true << "Light";
    }

    void everyEntryReachableByClick()
    {
        QFETCH(bool, wide);
        QFETCH(QString, theme);
        settingsBase::setTheme(theme);
        Navi* navi = narrowBar();
        QSignalSpy pages(navi, &Navi::itemChanged);
        QTRY_COMPARE(pages.size(), 1);
        Navi* bar = navi;
        if (wide) {
            QEvent enter(QEvent::Enter);
            QCoreApplication::sendEvent(navi, &enter);
            QTRY_VERIFY(navi->bigNavi());
            bar = navi->bigNavi();
            QTRY_COMPARE(bar->width(), kWideBarWidth);
            QTRY_VERIFY(unfolded(bar, 0));
        }

        // Twice through every page, forwards then backwards, so that each page is left for
        // pages of every other slot.
        QList<QPair<int, Label*>> subs;
        for (int slot = 0; slot < Navi::kSlots; ++slot)
            for (Label* sub : bar->subItems(slot))
                subs << qMakePair(slot, sub);
        const int once = subs.size();
        for (int i = once - 1; i >= 0; --i)
            subs << subs.at(i);
        for (const auto& entry : qAsConst(subs)) {
            const int slot = entry.first;
            Label* sub = entry.second;
            if (bar->currentMainId() != bar->mainItem(slot)->itemId) {
                QVERIFY2(reachable(bar->mainItem(slot)), qPrintable(bar->mainItem(slot)->accessibleName()));
                click(bar->mainItem(slot));
                QTRY_COMPARE(bar->currentMainId(), bar->mainItem(slot)->itemId);
            }
            QTRY_VERIFY(unfolded(bar, slot));
            QTRY_COMPARE(rowFaults(bar), QString());
            if (wide)
                QCOMPARE(sub->text(), sub->accessibleName()); // the wide bar labels its rows
            else
                QVERIFY(sub->text().isEmpty());
            click(sub);
            // The narrow bar opens the page (the wide bar's clicks reach it 50 ms later).
            QTRY_VERIFY(!pages.isEmpty() && pages.last().at(0).toInt() == sub->itemId);
            QCOMPARE(navi->currentSubId(slot), sub->itemId);
        }
        if (wide) {
            QEvent leave(QEvent::Leave);
            QPointer<Navi> gone = bar;
            QCoreApplication::sendEvent(bar, &leave);
            QTRY_VERIFY(!gone);
        }
        QTRY_COMPARE(rowFaults(navi), QString());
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
        const int grown = kWideBarWidth;
        QTRY_COMPARE(wide->width(), grown);
        QCOMPARE(wide->grownWidth(), grown);
        QCOMPARE(wide->mainItem(0)->text(), QStringLiteral("Sender"));
        QCOMPARE(wide->subItems(0).at(1)->text(), QStringLiteral("Favoriten"));
        QCOMPARE(wide->backgroundPixmap().size(), QSize(grown, navi->height()));

        // The wide bar replays its own selection first (unforwarded), then forwards clicks to the narrow bar.
        // A click copies the page behind again once it has changed: at the grown width, also when the
        // bar is still growing then (as on a loaded machine).
        QCOMPARE(wide->currentMainId(), 0);
        QCOMPARE(pages.size(), 1);
        wide->resize(107, wide->height());
        const qint64 copied = wide->backgroundPixmap().cacheKey();
        wide->subItems(0).at(1)->emulateClick(); // "Favoriten"
        QTRY_VERIFY(wide->backgroundPixmap().cacheKey() != copied);
        QCOMPARE(wide->backgroundPixmap().size(), QSize(grown, navi->height()));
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

    // A click on the wide bar right after it opened (a quick click on a loaded machine) is the user's:
    // the bar's replay of its selection is done by then and does not take the click's place.
    void wideBarTakesAnEarlyClick()
    {
        Navi* navi = narrowBar();
        QSignalSpy pages(navi, &Navi::itemChanged);
        QTRY_COMPARE(pages.size(), 1);
        int subs[Navi::kSlots];
        for (int slot = 0; slot < Navi::kSlots; ++slot)
            subs[slot] = navi->subItems(slot).isEmpty() ? -1 : navi->subItems(slot).first()->itemId;
        const int slot = Navi::kSlots - 1;
        QVERIFY(navi->mainItem(slot) && !navi->subItems(slot).isEmpty());
        auto* wide = new Navi(m_host, true, navi);
        QList<Label*> forwarded;
        connect(wide, &Navi::MainItemClicked, this, [&forwarded](Label* label) { forwarded << label; });
        wide->setCurrent(navi->currentMainId(), subs);
        QCOMPARE(forwarded.size(), 0); // the replay is not forwarded
        wide->mainItem(slot)->emulateClick();
        // Forwarded: the main entry at once, its sub entry when it opens.
        QTRY_COMPARE(forwarded.size(), 2);
        QCOMPARE(forwarded.at(0), wide->mainItem(slot));
        QCOMPARE(forwarded.at(1), wide->subItems(slot).first());
        QCOMPARE(wide->currentMainId(), wide->mainItem(slot)->itemId);
        delete wide;
        delete navi;
    }

    // Resting on the bar while a main entry still unfolds: the wide bar's rows are whole all the same,
    // not as high as the narrow bar's rows were at that moment.
    void wideBarDuringUnfoldHasWholeRows()
    {
        Navi* navi = narrowBar();
        QSignalSpy pages(navi, &Navi::itemChanged);
        QTRY_COMPARE(pages.size(), 1);
        const int slot = Navi::kSlots - 1;
        QVERIFY(navi->mainItem(slot));
        navi->mainItem(slot)->emulateClick();
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(navi, &enter);
        QTRY_VERIFY(navi->bigNavi());
        QPointer<Navi> wide = navi->bigNavi();
        QTRY_COMPARE(wide->width(), kWideBarWidth);
        QTRY_COMPARE(wide->currentMainId(), navi->mainItem(slot)->itemId);
        for (Label* sub : wide->subItems(slot))
            QTRY_VERIFY2(sub->height() >= sub->fontMetrics().height(),
                         qPrintable(QStringLiteral("%1: %2").arg(sub->text()).arg(sub->height())));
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
        QTRY_COMPARE(wide->width(), kWideBarWidth);
        wide->buildBackgroud(wide->size());
        const QImage backdrop = wide->backgroundPixmap().toImage();
        const QColor middle = backdrop.pixelColor(backdrop.width() / 2, backdrop.height() / 2);
        QCOMPARE(middle.rgb(), QColor(220, 0, 0).rgb());
    }

    // The wide bar keeps its usual width (200 px at zoom 100, scaled with the zoom) while every text fits it,
    // and grows to its widest entry where one does not (a longer translation, a larger zoom): no text is
    // cut or lies under its icon, and the backdrop covers the whole bar. The widths are those of the
    // program's fonts at the test's 96 dpi.
    void wideBarFollowsItsWidestEntry_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QString>("text"); // empty: every text "X"
        QTest::addColumn<int>("width");    // 0: the usual width
        const QString planned = QStringLiteral("geplante Aufnahmen");
        const QString longer = QStringLiteral("geplante Aufnahmen aller Sender und Sendungen");
        QTest::newRow("short texts") << 100 << QString() << 0;
        QTest::newRow("short texts, zoom 150") << 150 << QString() << 0;
        QTest::newRow("as it is") << 100 << planned << kWideBarWidth;
        QTest::newRow("as it is, zoom 150") << 150 << planned << 331;
        QTest::newRow("as it is, zoom 250") << 250 << planned << 547;
        QTest::newRow("long sub entry") << 100 << longer << 461;
        QTest::newRow("long sub entry, zoom 150") << 150 << longer << 708;
    }

    void wideBarFollowsItsWidestEntry()
    {
        QFETCH(int, zoom);
        QFETCH(QString, text);
        QFETCH(int, width);
        NaviTexts texts(text.isEmpty() ? QString() : QStringLiteral("geplante Aufnahmen"), text);
        QVERIFY(QCoreApplication::installTranslator(&texts));
        seed({{QStringLiteral("gn_currentMainMenu"), QStringLiteral("11")},
              {QStringLiteral("gn_currentSubMenu2"), QStringLiteral("13")}});
        settingsBase::setZoomFactor(zoom); // after the seed, which sets the standard zoom
        Navi* navi = narrowBar();
        QTRY_COMPARE(navi->currentMainId(), 11);
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(navi, &enter);
        QTRY_VERIFY(navi->bigNavi());
        QPointer<Navi> wide = navi->bigNavi();
        QCoreApplication::removeTranslator(&texts);
        const int expected = width ? width : PlayerMainBase::scaleToSystem(200);
        QTRY_COMPARE(wide->width(), expected);
        QCOMPARE(wide->grownWidth(), expected);
        QTRY_COMPARE(wide->currentMainId(), 11);
        Label* planned = wide->subItems(2).last();
        QTRY_VERIFY(planned->isVisible());
        if (!text.isEmpty())
            QCOMPARE(planned->text(), text);
        QCOMPARE((LayoutCheck::cutTexts(wide) + LayoutCheck::coveredTexts(wide)).join(QLatin1Char('\n')), QString());
        QTRY_COMPARE(wide->backgroundPixmap().width(), wide->width());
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
