/*
 * Checks the two kinds of expandable row, podcast episode and local recording, by building each
 * from a one-row model and reading back what it offers. The data tables choose the roles, such as
 * status, file and times, and the tests compare the resulting function labels, status picture and
 * texts. Tests that depend on width, focus or colour put the row into a shown window and wait for
 * exposure, and values that follow from layout are polled with QTRY macros. The other tests read a
 * row that stays hidden, or call the static text functions with just an index. The test for ended
 * recordings also writes to the default database connection and to a temporary folder.
 */
#include "ViewTestUtil.h"

#include "data/Database.h"
#include "kit/Label.h"
#include "kit/animPicture.h"
#include "kit/elideLabel.h"
#include "support/TestMain.h"
#include "views/localRecordingItem.h"
#include "views/podcastFolgeItem.h"

#include <QAccessible>
#include <QFile>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVBoxLayout>

using R = kalvoroDataModel;
using ViewTest::rolesOf;
using Item = contextMenu::CONTEXT_MENU_ITEM;

namespace {
// 56 characters six times, 336 in all, so it has to be cut on one line at the 400 and 500 pixel
// widths used below.
const QString kLong = QString("Eine sehr lange Zeile, die in keine schmale Zeile passt ").repeated(6);

// The visible function labels of a row as "caption=code", top to bottom.
QStringList functions(const QHasMoreItem* row)
{
    QStringList out;
    for (const Label* label : row->functionLabels()) {
        // Most tests don't show the row, and isVisible() would then be false for its labels.
        // isVisibleTo(row) tells whether a label would show if the row did, so it leaves out just
        // the labels the row itself has hidden.
        if (label->isVisibleTo(row))
            out << QStringLiteral("%1=%2").arg(label->text()).arg(label->fkt);
    }
    return out;
}

// Holds rows at a fixed width, as a pane's scrolling column does.
class Column : public QWidget
{
public:
    // The width is fixed because it decides whether a text is cut. The stretch at the end of the
    // layout takes the spare height, so a collapsed row isn't pulled taller to fill the column.
    explicit Column(int width)
    {
        // Room below the row, so that an expanded row gets the height it asks for.
        setFixedSize(width, 1200);
        layout = new QVBoxLayout(this);
        layout->addStretch();
    }
    // Inserting at 0 keeps rows above the stretch and puts the latest one on top. The layout makes
    // the row a child of the column, which then deletes it, so callers create rows with new and
    // don't free them.
    void add(QWidget* row) { layout->insertWidget(0, row); }
    QVBoxLayout* layout;
};

// A snapshot of several labels at one moment: what they display, possibly cut, and the whole text
// behind it. Entries at the same position belong to the same label.
struct RowTexts
{
    QStringList shown, full;
    bool operator==(const RowTexts& o) const { return shown == o.shown && full == o.full; }
};

RowTexts textsOf(const QList<elideLabel*>& labels)
{
    RowTexts t;
    for (const elideLabel* l : labels) {
        t.shown << l->text();
        t.full << l->fullText();
    }
    return t;
}
}

// QtTest runs the private slots in order and calls a test once for each row of the table built by
// the slot of the same name with _data at the end.
class tst_expandableRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QSignalSpy stores signal arguments as QVariant, so the enum has to be a registered type
        // before the first spy on clicked is made.
        qRegisterMetaType<contextMenu::CONTEXT_MENU_ITEM>();
        ViewTest::setUpWindowLayer();
    }

    // Buttons and status picture follow the episode's file (304) and the recording's status (275).
    void buttonsByRole_data()
    {
        // The keys in roles are role numbers written as strings, which rolesOf turns into a model
        // row. Buttons are listed as functions() returns them.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariantMap>("roles");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("picture");

        const QString ok = "Status-OK-Gruen", warn = "Eingeplant-Warnung-Rot", fail = "Fehler-bei-Aufnahme";
        // An empty path and a missing role 304 must both count as not downloaded; the next case
        // covers the missing one.
        QTest::newRow("episode not downloaded")
            << "episode" << QVariantMap{{"304", ""}} << QStringList{"Anhoeren=0", "Herunterladen=22"} << QString();
        QTest::newRow("episode without 304")
            << "episode" << QVariantMap{} << QStringList{"Anhoeren=0", "Herunterladen=22"} << QString();
        QTest::newRow("episode downloaded") << "episode" << QVariantMap{{"304", "/tmp/folge.mp3"}}
                                            << QStringList{"Anhoeren=0", "Loeschen=23"} << QString();
        // The listening button has code 11 on a recording but 0 on an episode, so the caption
        // alone doesn't identify the action.
        QTest::newRow("finished 2") << "recording" << QVariantMap{{"275", 2}}
                                    << QStringList{"Anhoeren=11", "Loeschen=10"} << ok;
        QTest::newRow("finished 3 (disk full)")
            << "recording" << QVariantMap{{"275", 3}} << QStringList{"Anhoeren=11", "Loeschen=10"} << ok;
        // Status 4 is positive but still expects the failure picture, so the sign of the status
        // doesn't separate success from failure. The failed cases here carry no recording id in
        // role 256, and deleting is all they offer.
        QTest::newRow("finished 4") << "recording" << QVariantMap{{"275", 4}} << QStringList{"Loeschen=10"} << fail;
        QTest::newRow("failed -3") << "recording" << QVariantMap{{"275", -3}} << QStringList{"Loeschen=10"} << fail;
        QTest::newRow("failed -50") << "recording" << QVariantMap{{"275", -50}} << QStringList{"Loeschen=10"} << fail;
        QTest::newRow("running") << "recording" << QVariantMap{{"275", 1}} << QStringList{"Abbrechen=9"} << ok;
        QTest::newRow("planned") << "recording" << QVariantMap{{"275", 0}} << QStringList{"Loeschen=10"} << ok;
        // A missing role reads as 0, which is why this case expects the same result as the planned
        // one.
        QTest::newRow("no status role") << "recording" << QVariantMap{} << QStringList{"Loeschen=10"} << ok;
        // Statuses 5 and -7 are both still planned recordings: they keep the plain delete button
        // and differ from status 0 just in the warning picture.
        QTest::newRow("planned, disk low")
            << "recording" << QVariantMap{{"275", 5}} << QStringList{"Loeschen=10"} << warn;
        QTest::newRow("planned, overlap")
            << "recording" << QVariantMap{{"275", -7}} << QStringList{"Loeschen=10"} << warn;
        QTest::newRow("post-processing") << "recording" << QVariantMap{{"275", 6}} << QStringList{"Loeschen=10"} << ok;
    }
    void buttonsByRole()
    {
        QFETCH(QString, kind);
        QFETCH(QVariantMap, roles);
        QFETCH(QStringList, buttons);
        QFETCH(QString, picture);

        RoleRows model({rolesOf(roles)});
        const QModelIndex index = model.index(0, 0);
        // The two branches have different pointer types, so one is cast to the common base for the
        // conditional to compile. The row has no parent and is freed by the scoped pointer, before
        // the model declared above it.
        QScopedPointer<QHasMoreItem> row(kind == "episode" ? static_cast<QHasMoreItem*>(new podcastFolgeItem(index))
                                                           : new localRecordingItem(index));
        QCOMPARE(functions(row.data()), buttons);
        // The cast gives null for an episode, which skips the picture checks, so the empty picture
        // in the episode cases is a mere filler.
        if (auto* rec = qobject_cast<localRecordingItem*>(row.data())) {
            QVERIFY2(rec->statusPicturePath.contains(picture), qPrintable(rec->statusPicturePath));
            // A right path isn't enough: the image must also have loaded from it.
            QVERIFY(!rec->statusPicture->image.isNull());
        }
        // Screen readers and the end-to-end run find each button by its caption.
        for (const Label* label : row->functionLabels())
            QCOMPARE(label->accessibleName(), label->text());
    }

    // A recording cut short (the recorder's quit, a lost connection) or failed otherwise offers
    // "Anhoeren" while a file of it is on disk; its status picture stays the failure's.
    void endedRecordingListensWhileOnDisk_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("onDisk");
        QTest::addColumn<QStringList>("buttons");
        // Statuses -3 and -50 appear here with a file, and -3 and -4 without one, so the file on
        // disk decides about listening rather than the kind of failure.
        QTest::newRow("cut -3, on disk") << -3 << true << QStringList{"Anhoeren=11", "Loeschen=10"};
        QTest::newRow("cut -3, gone") << -3 << false << QStringList{"Loeschen=10"};
        QTest::newRow("error -50, on disk") << -50 << true << QStringList{"Anhoeren=11", "Loeschen=10"};
        QTest::newRow("end passed -4, gone") << -4 << false << QStringList{"Loeschen=10"};
    }
    void endedRecordingListensWhileOnDisk()
    {
        QFETCH(int, status);
        QFETCH(bool, onDisk);
        QFETCH(QStringList, buttons);
        // The folder and its content are removed when the test function returns, so no case can
        // find the file of an earlier one.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("Sendung.wav"));
        // When onDisk is false the path still goes into the table below, but no file exists there.
        // The row must therefore look at the disk and not just at the database entry.
        if (onDisk) {
            // The file object ends with this block, which flushes and closes it before a row looks
            // for the file.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(QByteArray(4096, '\0')), qint64(4096));
        }
        QSqlQuery q;
        // The cases share the id 8801 and the same database, so the entry of the previous case is
        // removed first and exactly one is left per run.
        QVERIFY(q.exec(QStringLiteral("delete from localRecording_files where localRecordingId = '8801'")));
        q.prepare(QStringLiteral("insert into localRecording_files (localRecordingId,filename,index_nr) values "
                                 "('8801',?,0)"));
        q.addBindValue(path);
        QVERIFY(q.exec());
        // Role 256 links the model row to the entry inserted above; both use the id 8801.
        RoleRows model({rolesOf({{"256", "8801"}, {"275", status}})});
        localRecordingItem row(model.index(0, 0));
        QCOMPARE(functions(&row), buttons);
        QVERIFY2(row.statusPicturePath.contains("Fehler-bei-Aufnahme"), qPrintable(row.statusPicturePath));
    }

    // The rows colour their texts through the palette (no style sheet per row): inside a pane's
    // scroll area, with its style sheet, the texts still show in the theme's text colour.
    void textsInTheThemeColour_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("episode") << "episode";
        QTest::newRow("recording") << "recording";
    }
    void textsInTheThemeColour()
    {
        QFETCH(QString, kind);
        RoleRows model({rolesOf({})});
        QScrollArea area;
        area.setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        // Created without a parent: setWidget below hands it to the scroll area, and the layout
        // makes the row its child, so the area on the stack frees them all.
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        QHasMoreItem* row = kind == "episode" ? static_cast<QHasMoreItem*>(new podcastFolgeItem(model.index(0, 0)))
                                              : new localRecordingItem(model.index(0, 0));
        layout->addWidget(row);
        area.setWidget(content);
        area.setWidgetResizable(true);
        area.resize(600, 200);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // Counts the labels really examined, because a loop that skipped them all would otherwise
        // pass.
        int checked = 0;
        for (QLabel* label : row->findChildren<QLabel*>()) {
            // The function labels have colours of their own (normal and hover).
            bool function = false;
            // findChildren also returns the function labels, since they are QLabels too. They are
            // recognised by comparing pointers.
            for (Label* f : row->functionLabels())
                function = function || static_cast<QLabel*>(f) == label;
            if (function)
                continue;
            // Without this the label could cut the test text instead of drawing it.
            if (auto* elided = qobject_cast<elideLabel*>(label))
                elided->elideEnabled = false;
            ++checked;
            QFont font = label->font();
            // Large upright strokes have pixels that the glyph covers completely. Smaller text
            // might consist of blended edge pixels alone, none of which has the exact text colour.
            font.setPixelSize(40);
            label->setFont(font);
            label->setText(QStringLiteral("IIII"));
            label->show(); // "mehr" shows only for cut texts
            label->resize(200, 60);
            const QImage shot = label->grab().toImage();
            bool found = false;
            // One matching pixel is enough, so both loops stop at the first. The mask drops the
            // alpha byte and compares red, green and blue.
            for (int y = 0; y < shot.height() && !found; ++y)
                for (int x = 0; x < shot.width() && !found; ++x)
                    found = (shot.pixel(x, y) & 0xffffff) == (schriftSelect.rgb() & 0xffffff);
            QVERIFY2(found, label->metaObject()->className());
        }
        QVERIFY(checked >= 3); // the texts and the "mehr" link
    }

    // The texts the panes give their rows.
    void rowTexts_data()
    {
        QTest::addColumn<QVariantMap>("roles");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("infoTail");
        QTest::addColumn<QString>("episodeTitle");

        const QDateTime start(QDate(2021, 2, 1), QTime(20, 0));
        // 5400 seconds after 20:00 is 21:30, and the same number gives 01:30:00. With a part count
        // (289) of 1 the title has no part prefix, and three line feeds in the description shrink
        // to two.
        QTest::newRow("one part, finished 90 minutes")
            << QVariantMap{{"258", "Jazz"}, {"289", 1},          {"288", 1},       {"273", start}, {"278", 5400},
                           {"275", 2},      {"270", "a\n\n\nb"}, {"301", "Folge"}, {"302", start}}
            << "Jazz"
            << "a\n\nb"
            << "01.02.2021 | 20:00 - 21:30 Uhr | 01:30:00 Stunden | Aufnahme abgeschlossen"
            << "01.02.2021 | Folge";
        // Part 2 (288) of 3 (289) gives the prefix "Teil 2 von 3 | ". Four line feeds become
        // three, so a run loses one and isn't reduced to a fixed length. The invalid episode date
        // leaves the bare title.
        QTest::newRow("part 2 of 3, four line feeds")
            << QVariantMap{{"258", "Jazz"},       {"289", 3},       {"288", 2},
                           {"273", start},        {"278", 600},     {"275", 0},
                           {"270", "a\n\n\n\nb"}, {"301", "Folge"}, {"302", QDateTime()}}
            << "Teil 2 von 3 | Jazz"
            << "a\n\n\nb"
            << "01.02.2021 | 20:00 - 20:10 Uhr | 00:10:00 Stunden | "
            << "Folge";
        QTest::newRow("no roles") << QVariantMap{} << ""
                                  << ""
                                  << "Uhr | 00:00:00 Stunden | "
                                  << "";
        // 25 hours after 20:00 is 21:00 on the next day, but the line names the starting date
        // alone. From 24 hours on the duration doesn't fit a clock time, and the expected text has
        // nothing between the two spaces before "Stunden".
        QTest::newRow("25 hours") << QVariantMap{{"273", start}, {"278", 25 * 3600}, {"275", 1}} << ""
                                  << ""
                                  << "01.02.2021 | 20:00 - 21:00 Uhr |  Stunden | "
                                  << "";
    }
    void rowTexts()
    {
        QFETCH(QVariantMap, roles);
        QFETCH(QString, title);
        QFETCH(QString, description);
        QFETCH(QString, infoTail);
        QFETCH(QString, episodeTitle);
        RoleRows model({rolesOf(roles)});
        const QModelIndex index = model.index(0, 0);
        QCOMPARE(localRecordingItem::titleText(index), title);
        QCOMPARE(localRecordingItem::descriptionText(index), description);
        const QString info = localRecordingItem::infoText(index);
        // A map without 275 gives 0 here, so the case without roles expects the text of status 0
        // at the end.
        const int status = roles.value("275").toInt();
        // The line starts with the weekday, which infoTail leaves out; hence contains() and not a
        // full comparison.
        QVERIFY2(info.contains(infoTail), qPrintable(info));
        QVERIFY2(info.endsWith(Database::getRecordingStatusText(status)), qPrintable(info));
        QCOMPARE(podcastFolgeItem::titleText(index), episodeTitle);
    }

    // A function label reports its own code through the row's clicked.
    void functionLabelsReportTheirCode_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        // An episode doesn't depend on the recording status, so 0 is just a filler.
        QTest::newRow("episode") << "episode" << 0;
        QTest::newRow("finished recording") << "recording" << 2;
        QTest::newRow("running recording") << "recording" << 1;
    }
    void functionLabelsReportTheirCode()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        RoleRows model({ViewTest::row({{R::RecordingStatusRole, status}})});
        QScopedPointer<QHasMoreItem> row(kind == "episode"
                                             ? static_cast<QHasMoreItem*>(new podcastFolgeItem(model.index(0, 0)))
                                             : new localRecordingItem(model.index(0, 0)));
        // An episode makes its delete button when needed: here at once, to check its code too.
        if (auto* episode = qobject_cast<podcastFolgeItem*>(row.data()))
            episode->deleteButton();
        QSignalSpy spy(row.data(), &QHasMoreItem::clicked);
        // Goes through the hidden labels as well, so their codes are checked whatever the status
        // shows.
        for (Label* label : row->functionLabels()) {
            label->emulateClick();
            // The signal must arrive during emulateClick, as nothing waits for it. takeFirst also
            // empties the spy, so the next label's signal is again the first.
            QCOMPARE(spy.takeFirst().at(0).value<Item>(), static_cast<Item>(label->fkt));
        }
    }

    // An episode's delete button, made when the episode is on disk, takes the place it had when
    // every row made it: after "Herunterladen" in the list, the column and the focus chain.
    void deleteButtonInItsPlace()
    {
        RoleRows model({rolesOf({})});
        Column column(600);
        auto* row = new podcastFolgeItem(model.index(0, 0));
        column.add(row);
        column.add(new podcastFolgeItem(model.index(0, 0))); // its widgets come later in the focus chain
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        const QString download = QStringLiteral("Herunterladen=%1").arg(int(Item::DOWNLOAD_EPISODE));
        const QString remove = QStringLiteral("Loeschen=%1").arg(int(Item::DELETE_EPISODE));
        QCOMPARE(functions(row), (QStringList{"Anhoeren=0", download}));

        row->showDownloaded(true);
        QCOMPARE(functions(row), (QStringList{"Anhoeren=0", remove}));
        // Index 2 comes after "Anhoeren" and "Herunterladen". value() gives null if the list is
        // too short, so the comparison fails instead of reading past the end.
        QCOMPARE(row->functionLabels().value(2), row->deleteButton());
        // Qt puts a new widget at the end of the window's focus chain, here behind the second
        // row's widgets. The row has to move the button forward, and without the second row a
        // forgotten move could go unnoticed.
        QCOMPARE(row->downloadButton->nextInFocusChain(), static_cast<QWidget*>(row->deleteButton()));
        QCOMPARE(row->deleteButton()->accessibleName(), QString("Loeschen"));
        QTRY_VERIFY(row->deleteButton()->isVisible());
        // Below "Anhoeren", where "Herunterladen" was.
        QTRY_COMPARE(row->deleteButton()->y(), row->downloadButton->y());

        // Going back hides the delete button but keeps it, and the next showDownloaded(true) has
        // to reuse it. A second button would make the list longer than 3.
        row->showDownloaded(false);
        QCOMPARE(functions(row), (QStringList{"Anhoeren=0", download}));
        row->showDownloaded(true);
        QCOMPARE(row->functionLabels().size(), 3); // made once
    }

    // "mehr" appears only when a text had to be cut at the row's width.
    void moreOnlyWhenCut_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("more");
        QTest::newRow("episode fits") << "episode"
                                      << "Folge 1"
                                      << "Kurz." << false;
        QTest::newRow("episode long title") << "episode" << kLong << "Kurz." << true;
        QTest::newRow("episode long description") << "episode"
                                                  << "Folge 1" << kLong << true;
        // Both words fit the width, but a line break alone counts as cut, because the collapsed
        // row doesn't show the second line.
        QTest::newRow("episode description over lines") << "episode"
                                                        << "Folge 1"
                                                        << "eins\nzwei" << true;
        QTest::newRow("recording fits") << "recording"
                                        << "Nachrichten"
                                        << "Kurz." << false;
        QTest::newRow("recording long description") << "recording"
                                                    << "Nachrichten" << kLong << true;
    }
    void moreOnlyWhenCut()
    {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, description);
        QFETCH(bool, more);

        RoleRows model({ViewTest::row({{R::RecordingStatusRole, 2}})});
        Column column(500);
        QHasMoreItem* row = nullptr;
        if (kind == "episode") {
            auto* e = new podcastFolgeItem(model.index(0, 0), &column);
            e->titleLabel->setText(title);
            e->descriptionLabel->setText(description);
            row = e;
        } else {
            auto* r = new localRecordingItem(model.index(0, 0), &column);
            r->titleLabel->setText(title);
            // Short enough to fit 500 pixels, so the description alone decides whether "mehr"
            // appears.
            r->infoLabel->setText("Montag | 20:00 - 21:00 Uhr");
            r->descriptionLabel->setText(description);
            row = r;
        }
        column.add(row);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        // Whether a text is cut is known once the row has its final width, so the visibility is
        // polled.
        QTRY_COMPARE(row->toggle()->isVisible(), more);
        QCOMPARE(row->toggle()->text(), QString("mehr"));
    }

    // Expanding shows the full texts without a height limit; collapsing twice comes back to the
    // first height and the same cut texts.
    void expandCollapseRestores_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("episode") << "episode";
        QTest::newRow("recording") << "recording";
    }
    void expandCollapseRestores()
    {
        QFETCH(QString, kind);
        RoleRows model({ViewTest::row({{R::RecordingStatusRole, 2}})});
        Column column(400);
        QHasMoreItem* row = nullptr;
        QList<elideLabel*> labels;
        if (kind == "episode") {
            auto* e = new podcastFolgeItem(model.index(0, 0), &column);
            labels = {e->titleLabel, e->descriptionLabel};
            row = e;
        } else {
            auto* r = new localRecordingItem(model.index(0, 0), &column);
            labels = {r->titleLabel, r->infoLabel, r->descriptionLabel};
            row = r;
        }
        for (elideLabel* l : labels)
            l->setText(kLong);
        column.add(row);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        // Wait for "mehr" before taking the first values: it shows that the texts have been cut at
        // the final width.
        QTRY_VERIFY(row->toggle()->isVisible());

        const int firstMax = row->maximumHeight();
        const int firstHeight = row->height();
        const RowTexts first = textsOf(labels);
        // If nothing were cut, restoring the cut texts would prove nothing.
        QVERIFY(first.shown != first.full);

        // The second round catches a state that drifts, such as a height limit taken from the
        // expanded row.
        for (int round = 0; round < 2; ++round) {
            row->toggle()->emulateClick();
            QVERIFY(row->isExpanded());
            QCOMPARE(row->toggle()->text(), QString("weniger"));
            QCOMPARE(row->toggle()->accessibleName(), QString("weniger"));
            QCOMPARE(row->maximumHeight(), QWIDGETSIZE_MAX);
            for (elideLabel* l : labels)
                QCOMPARE(l->text(), kLong);
            // The state and the height limit change with the click and are compared at once. The
            // real height follows with the next layout pass, so it is polled; exceeding firstMax
            // shows that the old limit is gone.
            QTRY_VERIFY(row->height() > firstMax);

            row->toggle()->emulateClick();
            QVERIFY(!row->isExpanded());
            QCOMPARE(row->toggle()->text(), QString("mehr"));
            QCOMPARE(row->maximumHeight(), firstMax);
            QTRY_COMPARE(row->height(), firstHeight);
            // The labels cut their texts again after they get their collapsed size, so this needs
            // polling too, while the full texts must be unchanged at any time.
            QTRY_COMPARE(textsOf(labels).shown, first.shown);
            QCOMPARE(textsOf(labels).full, first.full);
            QVERIFY(row->toggle()->isVisible());
        }
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its moc output has to be included after it.
HALVANA_TEST_MAIN_GUI(tst_expandableRows)
#include "tst_expandableRows.moc"
