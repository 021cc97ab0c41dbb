/*
 * Checks how FilterDelegate wraps, measures and paints the entries of a filter tree. Expected
 * widths and line heights are computed from the delegate's own font, so they hold whatever its
 * metrics are. The genre list is loaded once up front, because sizeHints() opens the "Genre" group
 * and needs rows below it. Painting goes into an image whose pixels are counted, without showing a
 * window.
 */
#include "../models/FilterTestUtil.h"

#include "base/Globals.h"
#include "models/ChannelSearchFilterModel.h"
#include "shell/FilterDelegate.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QPainter>
#include <QTreeView>

class tst_filterDelegate : public PortalTestCase
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestDatabase::fresh();
        QVERIFY(startPortal());
        QVERIFY(loadChoiceList(FilterChoiceLists::genre()));
    }

    void wordWrap_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("widthOf"); // the width is that of this text
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << ""
                               << "abc" << QStringList();
        QTest::newRow("fits") << "Pop Rock"
                              << "Pop Rock" << QStringList({"Pop Rock"});
        // The comparison is exact: a remainder left after a break keeps a trailing blank ("heute
        // "), while the full line before it has none.
        QTest::newRow("two words, then the third") << "Alte Musik heute"
                                                   << "Alte Musik" << QStringList({"Alte Musik", "heute "});
        QTest::newRow("two of three words") << "a b c"
                                            << "a b" << QStringList({"a b", "c "});
        // A word wider than the line is neither cut nor preceded by an empty line.
        QTest::newRow("one word too wide") << "Nachrichtenmagazin"
                                           << "Nachr" << QStringList({"Nachrichtenmagazin"});
        QTest::newRow("a word too wide after the first line") << "Pop Nachrichtenmagazin"
                                                              << "Pop" << QStringList({"Pop", "Nachrichtenmagazin"});
    }

    void wordWrap()
    {
        QFETCH(QString, text);
        QFETCH(QString, widthOf);
        QFETCH(QStringList, lines);
        FilterDelegate delegate;
        QFontMetrics metrics(delegate.font);
        // The limit is the exact width of a text, so the "fits" row also proves that a line as
        // wide as the limit is not broken.
        QCOMPARE(delegate.wordWrap(text, metrics, metrics.horizontalAdvance(widthOf)), lines);
    }

    void sizeHints()
    {
        QWidget panel;
        auto* delegate = new FilterDelegate(&panel);
        auto* tree = new QTreeView(&panel);
        tree->setItemDelegate(delegate);
        tree->setIndentation(15);
        ChannelSearchFilterModel model;
        tree->setModel(&model);
        // The header has sections to resize only once the model is set, so the widths come after
        // setModel().
        tree->setColumnWidth(0, 120);
        tree->setColumnWidth(1, 40);
        // Opens "Genre" and fills it; without this there would be no child row to measure.
        model.clicked(findByName(&model, "Genre"));
        tree->setFirstColumnSpanned(0, QModelIndex(), true);

        QFontMetrics metrics(delegate->font);
        // Expected heights are the number of lines times this value, plus 2: line + 2 for one
        // line, 2 for none.
        const int line = metrics.ascent() + metrics.descent();
        // Left at its defaults, with no widget and an empty rect, so the expected widths come from
        // the columns set above.
        QStyleOptionViewItem option;
        const QModelIndex genre = model.index(0, 0);
        // Spanned, hence both columns: 120 + 40 = 160.
        QCOMPARE(delegate->sizeHint(option, genre), QSize(160, line + 2));
        const QModelIndex pop = model.index(0, 0, genre);
        // One level down, the indentation comes off the first column: 120 - 15 = 105.
        QCOMPARE(delegate->sizeHint(option, pop).width(), 105);
        QCOMPARE(model.index(1, 0).data().toString(), QString("Land"));
        QCOMPARE(delegate->sizeHint(option, model.index(1, 0)), QSize(120, line + 2)); // not spanned

        // An empty text is two pixels high.
        QCOMPARE(delegate->sizeHint(option, QModelIndex()).height(), 2);
    }

    void paintColoursAndCursor_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("lit");
        QTest::newRow("plain") << int(QStyle::State_Enabled) << false;
        QTest::newRow("selected") << int(QStyle::State_Enabled | QStyle::State_Selected) << true;
        QTest::newRow("under the mouse") << int(QStyle::State_Enabled | QStyle::State_MouseOver) << true;
    }

    void paintColoursAndCursor()
    {
        QFETCH(int, state);
        QFETCH(bool, lit);
        // A new panel for each row, so a cursor set by the row before can't be mistaken for this
        // one's.
        QWidget panel;
        auto* delegate = new FilterDelegate(&panel);
        delegate->setFontSize(20);
        ChannelSearchFilterModel model;
        QImage image(200, 40, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels; filling it keeps chance matches out of the count.
        image.fill(Qt::black);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 200, 40);
        option.state = QStyle::State(state);
        {
            // The block ends the painter before the pixels are read.
            QPainter p(&image);
            delegate->paint(&p, option, model.index(0, 0)); // "Genre"
        }
        int select = 0, unselect = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                // Adds 1 for an exact match. Smoothed glyph edges are blended with the black
                // ground and usually match neither colour, so the test relies on strokes thick
                // enough to have fully covered pixels, hence the large font.
                select += c == schriftSelect.rgb();
                unselect += c == schriftUnselect.rgb();
            }
        }
        QCOMPARE(select > 0, lit);
        QCOMPARE(unselect > 0, !lit);
        // setCursor() sets this attribute and unsetCursor() clears it, so it tells a cursor of the
        // panel's own from an inherited one.
        QCOMPARE(panel.testAttribute(Qt::WA_SetCursor), lit);
        if (lit)
            QCOMPARE(panel.cursor().shape(), Qt::PointingHandCursor);
    }
};

HALVANA_TEST_MAIN_GUI(tst_filterDelegate)
#include "tst_filterDelegate.moc"
