/*
 * Checks the kit's small widgets by what a caller can see of them: a label's icon, hover, click
 * and elision behaviour, a picture's size, and a line edit's hint and border. Each test slot
 * builds its own widgets, so nothing carries over from one to the next; a slot with a _data
 * partner runs once per row of that table. Signal spies are set up before the step that should
 * emit. Tests that depend on focus show a window and wait for its exposure first, because focus
 * needs an active window.
 */
#include "base/Globals.h"
#include "kit/Label.h"
#include "kit/LineEdit.h"
#include "kit/animPicture.h"
#include "kit/elideLabel.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {
// The leading colon reads the icon from the Qt resources, so the tests do not depend on the
// working directory.
const QString kIcon = QStringLiteral(":/Images/icons/Dark-Wunschliste-Unselect-512px.png");

// Counts exact matches. QColor::rgb() is opaque and QImage::pixel() carries the alpha, so
// half-transparent pixels at the edge of a shape do not count. An empty image gives 0.
int countColour(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour.rgb();
    return n;
}
}

class tst_labelAndLineEdit : public QObject
{
    Q_OBJECT

private slots:
    // The last argument of setText, 2 here, comes back as the icon's x position and as part of the
    // left padding, so the numbers below belong together.
    void labelIconsAndStyle()
    {
        Label label;
        // A size in pixels, as the program sets them: the icon is large enough to keep whole
        // pixels of the theme colour whatever the screen's DPI.
        QFont font = label.font();
        font.setPixelSize(24);
        label.setFont(font);
        label.setText("Aktuelle Suche", kIcon, true, 2);
        // The 8 is the default iconShrink: a text height of 32 would give an icon 24 pixels high,
        // with 4 pixels free above and below.
        const int height = label.getTextHeight() - 8;
        QVERIFY(label.normalPicture());
        QVERIFY(label.hoverPicture());
        QCOMPARE(label.normalPicture()->height(), height);
        QCOMPARE(label.normalPicture()->pos(), QPoint(2, 4));
        // Both pictures exist as soon as the text is set; hovering swaps which one is hidden.
        QVERIFY(!label.normalPicture()->isHidden());
        QVERIFY(label.hoverPicture()->isHidden());
        QCOMPARE(label.accessibleName(), QString("Aktuelle Suche"));

        // The sheet read back is put together in a fixed order: the caller's own rules, the
        // padding that keeps the text clear of the icon, then the colour. With an icon 24 pixels
        // wide the padding is 2 + 24 = 26px.
        label.setStyleSheet("border: 1px;");
        label.setColor(QColor(255, 0, 0));
        QCOMPARE(label.getStyleSheet(),
                 QString("border: 1px;padding-left: %1px;color: #ff0000;").arg(2 + label.normalPicture()->width()));
        // The text width includes the room for the icon, so a caller that sizes a label by it must
        // not add the icon again.
        QCOMPARE(label.getTextWidth("ab"),
                 label.fontMetrics().horizontalAdvance("ab") + 2 + label.normalPicture()->width());

        // The icon is recoloured to the theme: the hover picture in the highlight colour.
        QVERIFY(countColour(label.hoverPicture()->image, schriftSelect) > 0);
        // Not one highlight pixel may appear in the normal picture; a check of the hover picture
        // alone would also pass if both were drawn in the highlight colour.
        QCOMPARE(countColour(label.normalPicture()->image, schriftSelect), 0);
    }

    void labelIconShrink_data()
    {
        QTest::addColumn<int>("shrink");
        QTest::newRow("default 8") << 8;
        QTest::newRow("menus 0") << 0;
        QTest::newRow("navigation 2") << 2;
    }

    // iconShrink is set before setText, and the icon is measured right after it. Half the shrink
    // becomes the y position: 2 gives y = 1, 0 gives y = 0, and the default 8 gives y = 4.
    void labelIconShrink()
    {
        QFETCH(int, shrink);
        Label label;
        QCOMPARE(label.iconShrink, 8);
        label.iconShrink = shrink;
        // Set before setText and read again at the end: setting the text must leave fkt alone.
        label.fkt = 5;
        label.setText("Details", kIcon, true, 2);
        QCOMPARE(label.normalPicture()->height(), label.getTextHeight() - shrink);
        QCOMPARE(label.normalPicture()->pos(), QPoint(2, shrink / 2));
        QCOMPARE(label.fkt, 5);
    }

    // Enter and leave events are sent straight to the label, so the real pointer plays no part.
    // sendEvent returns after delivery, which lets the counts and colours be checked at once.
    void labelHover()
    {
        Label label;
        label.setText("Eintrag", kIcon, true, 2);
        // The first colour is the resting one, the second is used for hovering and for the checked
        // state.
        label.defineColors(schriftUnselect, schriftSelect);
        QCOMPARE(label.currentColor(), schriftUnselect);
        QSignalSpy hovered(&label, &Label::hovered);
        QSignalSpy leaved(&label, &Label::leaved);
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&label, &enter);
        QCOMPARE(hovered.size(), 1);
        QCOMPARE(label.currentColor(), schriftSelect);
        QVERIFY(label.normalPicture()->isHidden());
        QVERIFY(!label.hoverPicture()->isHidden());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&label, &leave);
        QCOMPARE(leaved.size(), 1);
        QCOMPARE(label.currentColor(), schriftUnselect);

        // Checking happens while the label is at rest, so the highlight found after the next leave
        // event comes from the checked state and not from an earlier hover.
        label.setChecked(true);
        QApplication::sendEvent(&label, &leave);
        QCOMPARE(label.currentColor(), schriftSelect); // a checked label keeps its highlight

        label.setChecked(false);
        // The spy still holds the one signal from the first enter event, so a count of 1 below
        // means that none was added.
        label.setEnabled(false);
        QApplication::sendEvent(&label, &enter);
        QCOMPARE(hovered.size(), 1); // no hover on a disabled label
    }

    // The input string picks the branch in labelClicks(). A string without a branch falls through
    // to the Space key, so a new kind of input needs its own branch there.
    void labelClicks_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("clicks");
        QTest::newRow("press and release") << "click" << 1;
        QTest::newRow("release outside after a press") << "pressReleaseOutside" << 1;
        QTest::newRow("release without a press") << "release" << 0;
        QTest::newRow("Return") << "return" << 1;
        QTest::newRow("Enter") << "enter" << 1;
        QTest::newRow("another key") << "space" << 0;
    }

    void labelClicks()
    {
        QFETCH(QString, input);
        QFETCH(int, clicks);
        Label label("Knopf");
        // The size gives the two positions below their meaning: (5, 5) lies inside 100 by 30 and
        // (500, 500) well outside.
        label.resize(100, 30);
        QSignalSpy clicked(&label, &Label::clicked);
        if (input == "click") {
            QTest::mouseClick(&label, Qt::LeftButton);
        } else if (input == "pressReleaseOutside") {
            // A press arms the label and the release completes the click wherever it happens. This
            // differs from Qt's own buttons, which drop a click released outside them.
            QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(500, 500));
        } else if (input == "release") {
            QTest::mouseRelease(&label, Qt::LeftButton);
        } else if (input == "return") {
            // Qt has separate codes for the main Return key and the keypad's Enter, so both need a
            // test.
            QTest::keyClick(&label, Qt::Key_Return);
        } else if (input == "enter") {
            QTest::keyClick(&label, Qt::Key_Enter);
        } else {
            QTest::keyClick(&label, Qt::Key_Space);
        }
        QCOMPARE(clicked.size(), clicks);
    }

    // A focusable label of plain text holds no text document (QLabel builds one per focusable
    // label), also with the focus, which it still takes, clicking on Return; rich text keeps its
    // document.
    void plainTextWithoutDocument_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("document");
        QTest::newRow("label") << "label"
                               << "Herunterladen" << false;
        QTest::newRow("label, updated text") << "update"
                                             << "42 %" << false;
        // Twenty repeats make 280 characters, far longer than the other texts in this table.
        QTest::newRow("eliding label") << "elide" << QString("Worum es geht ").repeated(20) << false;
        QTest::newRow("rich text") << "label"
                                   << "<b>fett</b>" << true;
    }
    // The document is looked for twice, after the window is shown and again after focus and a key
    // press, since either step could make QLabel build one.
    void plainTextWithoutDocument()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, document);
        QWidget window;
        // Polished under a style sheet, as the panes' rows are.
        window.setStyleSheet("QWidget { color: #123456; }");
        auto* layout = new QVBoxLayout(&window);
        // The window owns the label, and both kinds go through the same Label pointer from here
        // on.
        Label* label = kind == "elide" ? new elideLabel(&window) : new Label(&window);
        if (auto* elide = qobject_cast<elideLabel*>(label)) {
            elide->elideEnabled = true;
            elide->setText(text);
        } else if (kind == "update") {
            // The icon and first text come from setText; updateText then replaces the text, so
            // this row covers the second way in.
            label->setText("lade...", kIcon, true, 2);
            label->updateText(text);
        } else {
            label->setText(text, kIcon, true, 2);
        }
        layout->addWidget(label);
        layout->addWidget(new Label("Nachbar", &window));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // findChildren also searches deeper levels, so a document held by a helper object inside
        // the label is found too.
        QCOMPARE(!label->findChildren<QTextDocument*>().isEmpty(), document);

        // A widget has the focus only in the active window, so activation comes first. It may take
        // effect later through the event loop, hence the retrying check below.
        QApplication::setActiveWindow(&window);
        QCOMPARE(label->focusPolicy(), Qt::StrongFocus);
        label->setFocus();
        QTRY_VERIFY(label->hasFocus());
        QSignalSpy clicked(label, &Label::clicked);
        QTest::keyClick(label, Qt::Key_Return);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(!label->findChildren<QTextDocument*>().isEmpty(), document);
    }

    void elideSignals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("elided");
        QTest::newRow("fits") << "Jazz" << 300 << false;
        QTest::newRow("too long") << "Ein sehr langer Sendername, der nicht passt" << 60 << true;
        // A line feed counts as elided even where the width would do. The shown text need not end
        // in an ellipsis then, so the test leaves that check out for this row.
        QTest::newRow("line feed that fits") << "Zeile 1\nZeile 2" << 300 << true;
    }

    void elideSignals()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(bool, elided);
        elideLabel label;
        label.elideEnabled = true;
        // Sized before the spy exists, so a signal caused by the resize could not be mistaken for
        // the one from setText.
        label.resize(width, 30);
        QSignalSpy spy(&label, &elideLabel::elided);
        label.setText(text);
        // The signal comes exactly once per setText here, also when the text fits; its argument
        // tells the two outcomes apart.
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), elided);
        QCOMPARE(label.isElided, elided);
        // Shortening affects just the displayed text: fullText() and the accessible name keep the
        // whole of it.
        QCOMPARE(label.fullText(), text);
        QCOMPARE(label.accessibleName(), text);
        // 0x2026 is the single ellipsis character, not three dots.
        if (elided && !text.contains('\n'))
            QVERIFY(label.text().endsWith(QChar(0x2026)));
    }

    // Narrowing and widening must be reversible, so the label has to shorten from the full text
    // and not from what it last displayed.
    void elideAgainOnResize()
    {
        QWidget window;
        auto* label = new elideLabel(&window);
        label->elideEnabled = true;
        label->resize(1000, 30);
        // A visible widget gets its resize event within resize(), while a hidden one gets it when
        // shown. The direct checks after each resize below rely on this.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString text = "Wellenkamm Kultur - Das Feuilleton im Radio";
        label->setText(text);
        QCOMPARE(label->text(), text);
        QSignalSpy spy(label, &elideLabel::elided);
        label->resize(80, 30);
        // One resize may report more than once, so the last signal decides.
        QVERIFY(spy.size() >= 1);
        QCOMPARE(spy.last().at(0).toBool(), true);
        QVERIFY(label->text() != text);
        label->resize(1000, 30);
        QCOMPARE(spy.last().at(0).toBool(), false);
        QCOMPARE(label->text(), text);

        // Without eliding the text stands as set, also after a resize.
        auto* plain = new elideLabel(&window);
        plain->setText(text);
        plain->resize(50, 30);
        QCOMPARE(plain->text(), text);
    }

    // The image size becomes the minimum size as well, so a layout cannot squeeze the picture
    // below 40 by 20.
    void pictureSize()
    {
        animPicture picture;
        picture.SetImage(QImage(40, 20, QImage::Format_ARGB32));
        QCOMPARE(picture.size(), QSize(40, 20));
        QCOMPARE(picture.minimumSize(), QSize(40, 20));
    }

    void lineEditHint_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("hint");
        QTest::newRow("empty, unfocused") << "" << false << true;
        QTest::newRow("empty, focused") << "" << true << false;
        QTest::newRow("with text") << "Jazz" << false << false;
    }

    // Whether the hint is drawn is read from the pixels. The text and frame of the field must not
    // use exactly schriftUnselect, or the rows that expect no hint would fail.
    void lineEditHint()
    {
        QFETCH(QString, text);
        QFETCH(bool, focused);
        QFETCH(bool, hint);
        QWidget window;
        auto* edit = new LineEdit(&window);
        // A second field takes the focus in the unfocused rows. It sits at y = 40, below the 34
        // pixels of the first, so the two do not overlap.
        auto* other = new LineEdit(&window);
        other->move(0, 40);
        QFont f = edit->font();
        f.setPixelSize(20);
        edit->setFont(f);
        edit->resize(200, 34);
        edit->hintText = "Stichwort";
        edit->setText(text);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (focused) {
            QApplication::setActiveWindow(&window);
            edit->setFocus();
            QTRY_VERIFY(edit->hasFocus());
        } else {
            other->setFocus();
        }
        // grab() renders the field itself, so other windows on the screen cannot affect the
        // picture.
        const QImage image = edit->grab().toImage();
        QCOMPARE(countColour(image, schriftUnselect) > 0, hint);
    }

    // The border passes through several states: red at once after the error signal, then the
    // highlight colour by itself, and the muted colour when the field is disabled.
    void lineEditErrorBorder()
    {
        LineEdit edit;
        QSignalSpy resized(&edit, &LineEdit::resized);
        edit.show();
        edit.resize(120, 30);
        QTRY_VERIFY(resized.size() >= 1);
        edit.showErrorSignal();
        // Compared without retrying, because the red is temporary; the next check allows two
        // seconds for it to give way.
        QCOMPARE(edit.styleSheet(), QString("QLineEdit{ border: 1px solid #cc0000; }"));
        QTRY_COMPARE_WITH_TIMEOUT(edit.styleSheet(), "QLineEdit{ border: 1px solid " + schriftSelect.name() + "; }",
                                  2000);
        edit.setEnabled(false);
        QCOMPARE(edit.styleSheet(), "QLineEdit{ border: 1px solid " + schriftUnselect.name() + "; }");
        LineEdit framed("Start", nullptr);
        QCOMPARE(framed.text(), QString("Start"));
        QCOMPARE(framed.styleSheet(), QString("QLineEdit{ border: 1px solid gray; }"));
    }
};

// The .moc include must follow, since a Q_OBJECT class defined in a .cpp file needs its generated
// code in the same file.
HALVANA_TEST_MAIN_GUI(tst_labelAndLineEdit)
#include "tst_labelAndLineEdit.moc"
