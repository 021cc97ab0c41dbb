/*
 * Exercises two widgets: the base class of details panes, through a small subclass that logs its
 * virtual calls, and the star row used for votes. A pane is built on a row of a role model and
 * gets its record through the signal of an AnswerSource, either while it is constructed or later
 * from the test. Votes start from enter and release events sent to the stars and end at a
 * simulated portal, whose requests are then read back. Popups are closed and the portal is reset
 * between cases, since both are shared by the whole class.
 */
#include "ViewTestUtil.h"

#include "../ui/FakeContentHooks.h"
#include "../ui/PopupTestHost.h"
#include "kit/Label.h"
#include "kit/PopupRegistry.h"
#include "kit/TooltipPopup.h"
#include "kit/WaitingSpinnerWidget.h"
#include "kit/animPicture.h"
#include "kit/serverResponseFeedback.h"
#include "support/TestMain.h"
#include "support/TestPortal.h"
#include "views/masterDetails.h"
#include "views/starRating.h"

#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

using R = kalvoroDataModel;

namespace {
// Stands in for the store's detail signal of one kind.
class AnswerSource : public QObject
{
    Q_OBJECT
signals:
    // Reaches all connected panes alike, so a pane has to pick out its own record by the id in the
    // index.
    void answer(QModelIndex index);
};

// A pane that looks its record up through an AnswerSource and records what it is told.
class TestPane : public masterDetails
{
public:
    // Entries in the order of the calls: "show <name>" for a filled pane, "button <code>" for a
    // click.
    QStringList log;
    TestPane(QWidget* parent, const QModelIndex& row, AnswerSource* source,
             const QModelIndex& answerNow = QModelIndex())
        : masterDetails(parent, row)
    {
        // The connection must stand before the emit below, which then runs onDetailResp() directly
        // inside this constructor. At this point the object is already a TestPane, so the virtual
        // ShowDetails() reaches the override and is logged; from the base constructor it would not
        // be.
        connect(source, &AnswerSource::answer, this, &masterDetails::onDetailResp);
        // A lookup answered during the call.
        if (answerNow.isValid())
            emit source->answer(answerNow);
    }
    // Logs first and then lets the base class fill the fields, so the tests see both the call and
    // its effect.
    void ShowDetails(QModelIndex index) override
    {
        log << QStringLiteral("show %1").arg(index.data(R::NameRole).toString());
        masterDetails::ShowDetails(index);
    }
    // Does not call the base class, so a click leaves a log entry and no other effect. It has to
    // be reached through a signal, because sender() is null in a plain call.
    void onFktBtnClicked() override
    {
        if (auto* label = qobject_cast<Label*>(sender()))
            log << QStringLiteral("button %1").arg(label->fkt);
    }
};

// Extra roles are inserted after id and name, so one of them with the same role would replace the
// value.
QHash<int, QVariant> record(const QString& id, const QString& name,
                            std::initializer_list<std::pair<int, QVariant>> more = {})
{
    QHash<int, QVariant> roles{{R::IdRole, id}, {R::NameRole, name}};
    for (const auto& p : more)
        roles.insert(p.first, p.second);
    return roles;
}

// The event goes straight to the widget, without moving the real pointer, and has been handled
// when this returns. The one position is given in widget, window and screen coordinates.
void enter(QWidget* w, const QPoint& pos)
{
    QEnterEvent event(pos, w->mapTo(w->window(), pos), w->mapToGlobal(pos));
    QApplication::sendEvent(w, &event);
}

void leave(QWidget* w)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
}

// There is no press before it. The list of held buttons is empty because the left one is already
// up when a release is delivered.
void release(QWidget* w, const QPoint& pos)
{
    QMouseEvent event(QEvent::MouseButtonRelease, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// A pane counts as open when its animation is over and its content shows; being visible alone is
// true during the animation as well.
bool isOpen(masterDetails* pane)
{
    return pane->isVisible() && !pane->isAnimating() && pane->contentWidget()->isVisible();
}
}

class tst_masterDetails : public QObject
{
    Q_OBJECT

    TestServer portal{"portal_sim.py"};
    PopupTestHost host;
    FakeContentHooks* hooks = nullptr;
    // Shared by all cases. A pane left over from one of them would still hear the answers meant
    // for the next.
    AnswerSource source;

    // Cuts each request down to the three fields of a vote, so other fields in the body do not
    // disturb the comparison. A field the body lacks is lacking here too and makes it fail.
    QList<QJsonObject> ratingsSent()
    {
        QList<QJsonObject> out;
        for (const QJsonValue& v : TestPortal::requests(portal, "sendRating")) {
            QJsonObject o = v.toObject().value("json").toObject();
            out << QJsonObject{{"rating_type", o.value("rating_type")},
                               {"id", o.value("id")},
                               {"rating", o.value("rating")}};
        }
        return out;
    }

    // Looks in the popup registry because the feedback hangs on the host and not on the pane. Null
    // means that no vote was started.
    serverResponseFeedback* feedback() const
    {
        for (QWidget* w : PopupRegistry::instance()->popups())
            if (auto* f = qobject_cast<serverResponseFeedback*>(w))
                return f;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        ViewTest::setUpWindowLayer();
        PopupTest::standardZoom();
        QVERIFY2(TestPortal::start(portal), qPrintable(portal.errorText()));
        QVERIFY(host.showActive());
        hooks = new FakeContentHooks(&host);
        AppHooks::install(hooks);
    }

    void cleanupTestCase()
    {
        // Uninstalled before the delete, so that AppHooks does not keep a pointer to a destroyed
        // object.
        AppHooks::install(nullptr);
        delete hooks;
    }

    void init()
    {
        PopupTest::pointerAway();
        // ratingsSent() is compared as a complete list, so the requests of the case before have to
        // be gone.
        portal.post("/_sim/reset", "{}");
    }

    void cleanup()
    {
        PopupRegistry::instance()->closeAll();
        // Popups take a moment to close, and the next case looks them up in the same registry.
        QTRY_VERIFY(PopupRegistry::instance()->popups().isEmpty());
    }

    // Two panes open at once each take only the first answer for their own record.
    void crossedAnswers()
    {
        RoleRows rows({record("11", "Zeile"), record("12", "Zeile")});
        // In the order of the rows: the answer for 12, the one for 11, a second one for 11, and a
        // record without any role.
        RoleRows answers({record("12", "Zwoelf"), record("11", "Elf"), record("11", "Elf nochmal"), {}});
        QPointer<TestPane> a = new TestPane(&host, rows.index(0, 0), &source);
        QPointer<TestPane> b = new TestPane(&host, rows.index(1, 0), &source);

        // The index itself is valid, but it yields no id. Neither pane may take it as its own; the
        // spinner stays, as the wait goes on.
        emit source.answer(answers.index(3, 0)); // a failed lookup carries no id
        QVERIFY(!a->detailsShown());
        QVERIFY(a->spinner());
        // Pane b takes row 0 and pane a row 1. Row 2 has a's id as well, but comes when a is
        // already filled and is ignored.
        for (int r = 0; r < 3; ++r)
            emit source.answer(answers.index(r, 0));

        QCOMPARE(a->log, QStringList{"show Elf"});
        QCOMPARE(b->log, QStringList{"show Zwoelf"});
        QCOMPARE(a->title()->text(), QStringLiteral("Elf"));
        // With the answer the pane moves from the list's row to the index that was sent, and the
        // repeated answer in row 2 does not move it again.
        QCOMPARE(a->paneIndex(), answers.index(1, 0));
        QCOMPARE(b->paneIndex(), answers.index(0, 0));
        QVERIFY(!a->spinner());
        QVERIFY(!b->spinner());
    }

    // Ids compare as item data: the same number written differently is the same record.
    void idsCompare_data()
    {
        QTest::addColumn<QVariant>("a");
        QTest::addColumn<QVariant>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("same text") << QVariant("4711") << QVariant("4711") << true;
        QTest::newRow("number and text") << QVariant(4711) << QVariant("4711") << true;
        // Both read as the number 4711, so the zero in front makes no difference.
        QTest::newRow("leading zero") << QVariant("04711") << QVariant("4711") << true;
        QTest::newRow("other number") << QVariant("4711") << QVariant("4712") << false;
        // A key with "###" is no number and compares as text, start time included.
        QTest::newRow("broadcast keys") << QVariant("88###20300601200000") << QVariant("88###20300601200000") << true;
        QTest::newRow("other start") << QVariant("88###20300601200000") << QVariant("88###20300602200000") << false;
        // Two missing ids are not a match. Otherwise a failed lookup, which carries none, would
        // fill a pane that has no id either.
        QTest::newRow("empty") << QVariant("") << QVariant("") << false;
        QTest::newRow("none") << QVariant() << QVariant() << false;
    }

    void idsCompare()
    {
        QFETCH(QVariant, a);
        QFETCH(QVariant, b);
        QFETCH(bool, same);
        QCOMPARE(masterDetails::sameId(a, b), same);
    }

    // An answer during construction fills the pane at once; the spinner never shows.
    void answerDuringConstruction()
    {
        RoleRows rows({record("21", "Sofort")});
        // The same row serves as list row and as answer, which is the short way to a filled pane
        // in most tests below.
        QPointer<TestPane> pane = new TestPane(&host, rows.index(0, 0), &source, rows.index(0, 0));
        QCOMPARE(pane->log, QStringList{"show Sofort"});
        QVERIFY(!pane->spinner());
        QTRY_VERIFY(isOpen(pane));
        // Asked of the whole widget tree, so a spinner that was created and merely hidden would be
        // found too.
        QCOMPARE(pane->findChildren<WaitingSpinnerWidget*>().size(), 0);
    }

    // Without an answer the spinner shows once the pane has opened; a placeholder answer
    // ends the wait and leaves the pane empty.
    void placeholderAnswer()
    {
        RoleRows rows({record("31", "Zeile")});
        // Same id as the pane's row, so the answer is its own. Name and description are set to
        // show that nothing of a placeholder is copied.
        RoleRows answers({record("31", "Platzhalter", {{R::StubRole, true}, {R::DescriptionRole, "Text"}})});
        QPointer<TestPane> pane = new TestPane(&host, rows.index(0, 0), &source);
        QTRY_VERIFY(isOpen(pane));
        QVERIFY(pane->spinner() && pane->spinner()->isVisible());
        QVERIFY(pane->spinner()->isSpinning());

        emit source.answer(answers.index(0, 0));
        QVERIFY(pane->detailsShown());
        QVERIFY(!pane->spinner());
        // ShowDetails() is not called for a placeholder, although the pane counts its details as
        // shown from now on.
        QCOMPARE(pane->log, QStringList{});
        QVERIFY(pane->title()->text().isEmpty());
        QVERIFY(pane->description()->text().isEmpty());
    }

    // Common fields of a record.
    void commonFields_data()
    {
        // The keys are role numbers written as text, because a QVariantMap has string keys.
        QTest::addColumn<QVariantMap>("roles");
        QTest::addColumn<QString>("below"); // the day is named in German, whatever the system's language
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("duration");
        // Names from the table of lines in commonFields(). A line that is not listed has to be
        // visible, so both directions are checked.
        QTest::addColumn<QStringList>("hidden");

        const QDateTime start(QDate(2030, 6, 3), QTime(20, 0));
        // 20:00 plus 5400 seconds ends at 21:30. The tags in the channel's name come out as typed,
        // and three newlines shrink to two.
        QTest::newRow("broadcast") << QVariantMap{{"256", "1"},
                                                  {"258", "Titel"},
                                                  {"260", "Hörspiel"},
                                                  {"273", start},
                                                  {"278", 5400},
                                                  {"277", "Radio <b>Eins</b>"},
                                                  {"270", "Erster\n\n\nZweiter"}}
                                   << "Montag, 03.06.2030 | 20:00 - 21:30 Uhr | Radio <b>Eins</b>"
                                   << "Erster\n\nZweiter"
                                   << "01:30:00 Stunden" << QStringList{"status"};
        // Three newlines in a row become two, and a single one left over stays: four give three. A
        // duration of 0 is a valid one, with the end equal to the start.
        QTest::newRow("second of three parts")
            << QVariantMap{{"256", "1"}, {"258", "Titel"},      {"273", start}, {"278", 0},
                           {"277", "R"}, {"270", "a\n\n\n\nb"}, {"288", 2},     {"289", 3}}
            << "Montag, 03.06.2030 | 20:00 - 20:00 Uhr | R"
            << "Teil 2 von 3 | a\n\n\nb"
            << "00:00:00 Stunden" << QStringList{"above", "status"};
        // Six newlines are two groups of three and give four. 86399 seconds after 20:00 is
        // 19:59:59 on the next day, but the date shown is that of the start. One part of one gets
        // no prefix, and without a channel the last separator stands alone.
        QTest::newRow("one part, six newlines")
            << QVariantMap{{"256", "1"}, {"258", "Titel"}, {"273", start}, {"278", 86399}, {"270", "a\n\n\n\n\n\nb"},
                           {"288", 1},   {"289", 1}}
            << "Montag, 03.06.2030 | 20:00 - 19:59 Uhr | "
            << "a\n\n\n\nb"
            << "23:59:59 Stunden" << QStringList{"above", "status"};
        // Without a start the date and both times fall away and "Uhr" remains. 24 hours is past
        // the longest duration that has a text, which leaves " Stunden" with its blank.
        QTest::newRow("no start, a day long, no description")
            << QVariantMap{{"256", "1"}, {"258", "Titel"}, {"277", "Sender"}, {"278", 24 * 3600}} << "Uhr | Sender"
            << ""
            << " Stunden" << QStringList{"above", "status", "description"};
        QTest::newRow("negative duration")
            << QVariantMap{{"256", "1"}, {"277", "Sender"}, {"278", -5}} << "Uhr | Sender"
            << ""
            << " Stunden" << QStringList{"title", "above", "status", "description"};
    }

    void commonFields()
    {
        QFETCH(QVariantMap, roles);
        QFETCH(QString, below);
        QFETCH(QString, description);
        QFETCH(QString, duration);
        QFETCH(QStringList, hidden);
        RoleRows rows({ViewTest::rolesOf(roles)});
        QPointer<TestPane> pane = new TestPane(&host, rows.index(0, 0), &source, rows.index(0, 0));
        // Needed before the visibility checks: until the pane is open its lines would all report
        // themselves as not visible.
        QTRY_VERIFY(isOpen(pane));

        QCOMPARE(pane->belowTitle()->text(), below);
        QCOMPARE(pane->description()->text(), description);
        QCOMPARE(pane->durationLine()->text(), duration);
        // Plain text keeps a name such as "Radio <b>Eins</b>" from being read as markup.
        QCOMPARE(pane->belowTitle()->textFormat(), Qt::PlainText);
        const QHash<QString, QLabel*> lines{{"above", pane->aboveTitle()},        {"title", pane->title()},
                                            {"below", pane->belowTitle()},        {"status", pane->statusText()},
                                            {"description", pane->description()}, {"duration", pane->durationLine()}};
        // Visible and listed as hidden must differ for each line; on a failure the message names
        // the line.
        for (auto it = lines.begin(); it != lines.end(); ++it)
            QVERIFY2(it.value()->isVisible() != hidden.contains(it.key()), qPrintable(it.key()));
        QVERIFY(!pane->okPicture()->isVisible());
        QVERIFY(!pane->errorPicture()->isVisible());
    }

    void durationToHours_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("90 minutes") << 5400 << "01:30:00";
        QTest::newRow("zero") << 0 << "00:00:00";
        // The upper end of the range: 0 to 86399 seconds are formatted, while anything below or
        // above gives an empty text instead of a wrapped time.
        QTest::newRow("last second of a day") << 86399 << "23:59:59";
        QTest::newRow("24 hours") << 86400 << "";
        QTest::newRow("25 hours") << 90000 << "";
        QTest::newRow("negative") << -1 << "";
    }

    void durationToHours()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(masterDetails::durationToHours(seconds), text);
    }

    // A function button: a labelled entry in the button column whose click reaches the pane.
    void functionButton()
    {
        RoleRows rows({record("41", "Knopf")});
        QPointer<TestPane> pane = new TestPane(&host, rows.index(0, 0), &source, rows.index(0, 0));
        // The code passed last is kept in the label as fkt, and the pane's click handler tells the
        // buttons apart by it.
        auto* button = qobject_cast<Label*>(
            pane->init_label("Anhoeren", ":/Images/Bubble/Dark-Anhoeren-Unselect-512px.png", contextMenu::LISTEN));
        pane->init_label("Homepage", ":/Images/Bubble/Dark-Webseite-Unselect-512px.png", contextMenu::STATION_HOMEPAGE);
        QVERIFY(button);
        QCOMPARE(pane->functionButtons().size(), 2);
        QCOMPARE(button->text(), QStringLiteral("Anhoeren"));
        QCOMPARE(button->accessibleName(), QStringLiteral("Anhoeren"));
        // The capitals come from the font, so text() and the accessible name keep the normal
        // spelling.
        QCOMPARE(button->font().capitalization(), QFont::AllUppercase);
        QCOMPARE(button->font().pixelSize(), 15);
        QTRY_VERIFY(isOpen(pane));
        // Clicked in reverse order of creation, so the log shows that each label reports its own
        // code: 3 for the homepage, 0 for listening.
        QTest::mouseClick(pane->functionButtons().at(1), Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(pane->log, (QStringList{"show Knopf", "button 3", "button 0"}));
        QVERIFY(!pane->accessibleName().isEmpty());
        QCOMPARE(pane->closeButton()->accessibleName(), QStringLiteral("Schliessen"));
    }

    // The filled part of the stars follows sum / votes.
    void starFill_data()
    {
        QTest::addColumn<int>("votes");
        QTest::addColumn<int>("sum");
        QTest::addColumn<int>("filled");
        QTest::newRow("no votes") << 0 << 0 << 0;
        QTest::newRow("four of five") << 10 << 40 << 80;
        QTest::newRow("all five") << 12 << 60 << 100;
        // A star is 20 pixels wide: 7 / 3 is 2.33 stars or 46.67 pixels, cut to 46. In the same
        // way 40 / 10 gives 80.
        QTest::newRow("thirds") << 3 << 7 << 46;
        // 9 / 1 would be 180 pixels; the fill ends at the width of five stars.
        QTest::newRow("sum beyond five stars") << 1 << 9 << 100;
    }

    void starFill()
    {
        QFETCH(int, votes);
        QFETCH(int, sum);
        QFETCH(int, filled);
        starRating stars;
        stars.resize(stars.sizeHint());
        QCOMPARE(stars.size(), QSize(100, 20));
        stars.setVotes(votes);
        stars.setSum(sum);
        // The picture is made from votes and sum, so both are set first.
        stars.createImage();
        QCOMPARE(stars.filledWidth(), filled);
        // The middle of each star shows which colour it got.
        const QImage image = stars.baseImage().toImage();
        for (int star = 0; star < 5; ++star) {
            // Samples at x = 10, 30, 50, 70 and 90. With 46 pixels filled the first two have the
            // selected colour and the third, at 50, does not.
            const QColor c = image.pixelColor(star * 20 + 10, 12);
            const QColor want = (star * 20 + 10) < filled ? schriftSelect : schriftUnselect;
            QVERIFY2(c.rgb() == want.rgb(), qPrintable(QString("star %1: %2").arg(star).arg(c.name())));
        }
    }

    // 150 ms after the pointer enters the stars light up and the bubble tells the votes.
    void hoverBubble_data()
    {
        QTest::addColumn<int>("votes");
        QTest::addColumn<QString>("text");
        QTest::newRow("no votes yet") << 0 << "Klicken & bewerten | Stimme jetzt ab";
        // A single vote gets the same text as none, which spares a singular form; the number
        // appears from larger counts such as 12.
        QTest::newRow("one vote") << 1 << "Klicken & bewerten | Stimme jetzt ab";
        QTest::newRow("twelve votes") << 12 << "Klicken & bewerten | 12 Stimmen bisher";
    }

    void hoverBubble()
    {
        QFETCH(int, votes);
        QFETCH(QString, text);
        QWidget parent;
        parent.resize(300, 100);
        auto* stars = new starRating(&parent);
        stars->setGeometry(50, 40, 100, 20);
        stars->setVotes(votes);
        stars->setSum(votes * 3);
        stars->createImage();
        parent.show();

        enter(stars, QPoint(45, 10));
        // Entering only starts the delay, so nothing may be lit yet.
        QVERIFY(!stars->isSelecting());
        QTRY_VERIFY(stars->isSelecting());
        QPointer<TooltipPopup> bubble = stars->bubble();
        QVERIFY(bubble);
        QCOMPARE(bubble->text(), text);
        // The bubble belongs to the parent of the stars, not to the small star row itself.
        QCOMPARE(bubble->parentWidget(), &parent);
        QSignalSpy shown(bubble.data(), &TooltipPopup::visible);
        QVERIFY(shown.wait());

        ViewTest::moveTo(stars, QPoint(65, 10));
        QCOMPARE(stars->hoveredStar(), 3);
        leave(stars);
        QVERIFY(!stars->isSelecting());
        QCOMPARE(stars->hoveredStar(), 0);
        QTRY_VERIFY(bubble.isNull());

        // A disabled row never lights up.
        stars->setEnabled(false);
        enter(stars, QPoint(45, 10));
        // Called directly, so the check does not have to wait for the delay to run out.
        stars->enableSelecting();
        QVERIFY(!stars->isSelecting());
        QVERIFY(!stars->bubble());
    }

    // Only a release on one of the five stars is a vote, and it is that star's number.
    void releaseVotes_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("rating"); // 0: none
        // The star is the whole part of x / 20, plus 1: 3 gives star 1, 50 gives star 3 and 99
        // gives star 5.
        QTest::newRow("first star") << 100 << QPoint(3, 10) << 1;
        QTest::newRow("third star") << 100 << QPoint(50, 10) << 3;
        QTest::newRow("fifth star") << 100 << QPoint(99, 10) << 5;
        QTest::newRow("outside") << 100 << QPoint(120, 10) << 0;
        // x = 130 is inside the widget of 160 pixels but past the 100 that the stars take up, so
        // being inside the widget is not enough.
        QTest::newRow("right of the stars in a wider row") << 160 << QPoint(130, 10) << 0;
        QTest::newRow("below the stars in a higher row") << 100 << QPoint(50, 38) << 0;
    }

    void releaseVotes()
    {
        QFETCH(int, width);
        QFETCH(QPoint, at);
        QFETCH(int, rating);
        starRating stars;
        // The case with y = 38 needs a row of 40 pixels to have the point inside the widget; the
        // others use the stars' own height of 20.
        stars.resize(width, at.y() > 20 ? 40 : 20);
        QSignalSpy votes(&stars, &starRating::ratingSelected);
        enter(&stars, at);
        release(&stars, at);
        QCOMPARE(votes.size(), rating ? 1 : 0);
        if (rating)
            QCOMPARE(votes.first().first().toInt(), rating);
        // Without the pointer over the stars nothing counts.
        leave(&stars);
        // The same point would be a vote for star 3 with the pointer over the stars, so the leave
        // event is what makes the difference.
        release(&stars, QPoint(50, 10));
        QCOMPARE(votes.size(), rating ? 1 : 0);
    }

    // The vote sent for each kind of record; recordings take none.
    void sendRating_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QJsonObject>("sent"); // empty: nothing
        // The id goes out as a JSON number here and for podcasts. A broadcast's key cannot be one
        // and is sent as text.
        QTest::newRow("station") << 0 << "4711" << QJsonObject{{"rating_type", "channel"}, {"id", 4711}, {"rating", 3}};
        // All seven digits have to arrive; a floating-point text of six digits would read
        // 1.23457e+06.
        QTest::newRow("station id of seven digits")
            << 0 << "1234567" << QJsonObject{{"rating_type", "channel"}, {"id", 1234567}, {"rating", 3}};
        QTest::newRow("broadcast") << 3 << "880001###20300601200000"
                                   << QJsonObject{{"rating_type", "broadcast"},
                                                  {"id", "880001###20300601200000"},
                                                  {"rating", 3}};
        QTest::newRow("podcast") << 4 << "3301" << QJsonObject{{"rating_type", "podcast"}, {"id", 3301}, {"rating", 3}};
        // Types 4 and 5 are voted on alike, as "podcast".
        QTest::newRow("subscribed podcast")
            << 5 << "3301" << QJsonObject{{"rating_type", "podcast"}, {"id", 3301}, {"rating", 3}};
        QTest::newRow("local recording") << 1 << "201" << QJsonObject{};
        QTest::newRow("cloud recording") << 2 << "55" << QJsonObject{};
    }

    void sendRating()
    {
        QFETCH(int, type);
        QFETCH(QString, id);
        QFETCH(QJsonObject, sent);
        RoleRows rows({record(id, "Bewertet", {{R::ItemTypeRole, type}})});
        QPointer<TestPane> pane = new TestPane(&host, rows.index(0, 0), &source, rows.index(0, 0));
        QTRY_VERIFY(isOpen(pane));
        QSignalSpy votes(pane->rating(), &starRating::ratingSelected);
        enter(pane->rating(), QPoint(50, 10));
        // x = 50 is the third star, which is why each expected vote has the rating 3.
        release(pane->rating(), QPoint(50, 10));
        // The stars signal a vote for recordings too; it is the pane that decides by the type
        // whether to send it.
        QCOMPARE(votes.size(), 1);
        // No waiting is needed here: for the other types the feedback already exists when the
        // release has been handled, as the lookup below shows.
        if (sent.isEmpty()) {
            QVERIFY(!feedback());
            QCOMPARE(ratingsSent(), QList<QJsonObject>{});
            return;
        }
        QPointer<serverResponseFeedback> f = feedback();
        QVERIFY(f);
        QCOMPARE(f->parentWidget(), &host);
        QTRY_COMPARE(f->textLabel()->text(), QStringLiteral("Vielen Dank, deine Stimme wurde gezaehlt"));
        QCOMPARE(ratingsSent(), QList<QJsonObject>{sent});
        // A counted vote switches the stars off, so the same pane cannot send a second one.
        QVERIFY(!pane->rating()->isEnabled());
    }

    // A refused vote keeps the stars for another try.
    void failedVoteKeepsStars()
    {
        // Set before the vote, so that the portal answers this one request with an error.
        TestPortal::fault(portal, "sendRating", "http500");
        RoleRows rows({record("4711", "Sender", {{R::ItemTypeRole, 0}})});
        QPointer<TestPane> pane = new TestPane(&host, rows.index(0, 0), &source, rows.index(0, 0));
        QTRY_VERIFY(isOpen(pane));
        // Calls the slot that a star click leads to, since the way from the pointer to the vote is
        // covered above.
        pane->onRatingSelected(4);
        QPointer<serverResponseFeedback> f = feedback();
        QVERIFY(f);
        // Attached before the event loop runs again, so the signal cannot be missed.
        QSignalSpy done(f.data(), &serverResponseFeedback::done);
        QVERIFY(done.wait());
        QCOMPARE(done.first().first().toBool(), false);
        QCOMPARE(f->textLabel()->text(), QStringLiteral("Fehler beim Uebertragen der Bewertung"));
        // The counterpart to a counted vote, after which the stars are disabled.
        QVERIFY(pane->rating()->isEnabled());
    }
};

// The classes with Q_OBJECT are defined in this source file, so the generated moc code has to be
// included after them.
HALVANA_TEST_MAIN_GUI(tst_masterDetails)
#include "tst_masterDetails.moc"
