/*
 * Turns geometric faults in a laid-out widget tree into lines of text. controls() filters the
 * tree, and the four checks each start from its list and test it against a pixel tolerance.
 * Widgets with different parents are compared by mapping their rectangles into root's coordinates;
 * only the text inside a label is measured in the label's own. Nothing is kept between calls and
 * no layout is triggered here, so sizes must be final before a check runs.
 */
#include "support/LayoutCheck.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextDocument>
#include <QWidget>

namespace {
// Matched with QObject::inherits(), so subclasses count: a QPushButton passes as a
// QAbstractButton. Names instead of types also let ScrollText be listed without its header.
const char* const kControlClasses[] = {"QLabel",          "QAbstractButton",  "QComboBox",         "QLineEdit",
                                       "QAbstractSlider", "QAbstractSpinBox", "QAbstractItemView", "QTextEdit",
                                       "QPlainTextEdit",  "ScrollText"};

bool isControl(const QWidget* w)
{
    for (const char* name : kControlClasses)
        if (w->inherits(name))
            return true;
    return false;
}

// Inside a scroll area's viewport, widgets scroll: being cut there is no fault.
bool isViewport(const QWidget* w)
{
    const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
    return area && area->viewport() == w;
}

bool skipped(const QWidget* w, const QWidget* root, const LayoutCheck::Options& options)
{
    // Starts at w itself, so a skipped parent takes its whole subtree along. It stops before root,
    // since root may be a window and would otherwise exclude everything.
    for (const QWidget* p = w; p && p != root; p = p->parentWidget()) {
        if (p->isWindow())
            return true; // another window (a combo box's list, a menu)
        if (options.skip && options.skip(p))
            return true;
    }
    return false;
}

QRect rectIn(const QWidget* w, const QWidget* root)
{
    // mapTo() needs root to be w itself or one of its ancestors.
    return QRect(w->mapTo(root, QPoint(0, 0)), w->size());
}

// What of w its parents let through, in root's coordinates.
QRect shownRect(const QWidget* w, const QWidget* root)
{
    QRect r = rectIn(w, root);
    // Clips by each parent up to and including root. A label at y 90 and 30 high in a viewport 100
    // high keeps 10 px; one scrolled away entirely gives an empty rectangle.
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        r &= rectIn(p, root);
        if (p == root)
            break;
    }
    return r;
}

// Asked by the two text checks alone: a control that elides must still not overlap others or leave
// its parents.
bool elidesOnPurpose(const QWidget* w, const LayoutCheck::Options& options)
{
    if (w->inherits("elideLabel") || w->inherits("ScrollText") || w->inherits("customButton"))
        return true;
    return options.elides && options.elides(w);
}

// Where a QLabel lays out its text: the contents less the margin, and less the indent on the
// aligned sides (a framed label without an indent keeps half an "x" there), as QLabel itself does.
QRect textRoom(const QLabel* label)
{
    QRect room = label->contentsRect();
    const int margin = label->margin();
    room.adjust(margin, margin, -margin, -margin);
    // Resolves leading and trailing alignment to real left and right, so that in a right-to-left
    // layout the indent is taken from the side where the text starts.
    const Qt::Alignment align = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    int indent = label->indent();
    // A negative indent means automatic. With an "x" 7 px wide and no margin it becomes 3; with a
    // margin of 4 it becomes -1, which the test below treats as no indent.
    if (indent < 0 && label->frameWidth())
        indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin;
    if (indent > 0) {
        if (align & Qt::AlignLeft)
            room.setLeft(room.left() + indent);
        if (align & Qt::AlignRight)
            room.setRight(room.right() - indent);
        if (align & Qt::AlignTop)
            room.setTop(room.top() + indent);
        if (align & Qt::AlignBottom)
            room.setBottom(room.bottom() - indent);
    }
    return room;
}

QString size(const QSize& s)
{
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

QString rectText(const QRect& r)
{
    return QStringLiteral("(%1,%2 %3)").arg(r.x()).arg(r.y()).arg(size(r.size()));
}

// The part of a combo box that shows the chosen entry. A style sheet with only a border leaves the
// painting to the base style, whose field is narrower: the narrower one counts.
QRect comboField(const QComboBox* combo)
{
    // Both styles get the same option, so the two fields are in the combo's coordinates and their
    // widths compare directly: 120 px from its own style and 104 from the application's give 104.
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    opt.frame = combo->hasFrame();
    opt.subControls = QStyle::SC_All;
    QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
    const QRect base =
        QApplication::style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
    if (base.width() < field.width())
        field = base;
    return field;
}
}

QString LayoutCheck::describe(const QWidget* w)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(w))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        text = button->text();
    else if (const auto* combo = qobject_cast<const QComboBox*>(w))
        text = combo->currentText();
    else if (const auto* edit = qobject_cast<const QLineEdit*>(w))
        text = edit->text();
    // Image-only controls have no text, so the accessible name identifies them in a message.
    if (text.isEmpty())
        text = w->accessibleName();
    // Keeps 37 characters plus three dots, so a long text takes exactly 40.
    if (text.size() > 40)
        text = text.left(37) + QStringLiteral("...");
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char('#') + w->objectName();
    return text.isEmpty() ? name : name + QStringLiteral(" \"") + text + QLatin1Char('"');
}

QList<QWidget*> LayoutCheck::controls(QWidget* root, const Options& options)
{
    QList<QWidget*> found;
    // The search is recursive and leaves root itself out. Its order follows the tree, which keeps
    // the fault lines in the same order from run to run.
    const QList<QWidget*> all = root->findChildren<QWidget*>();
    for (QWidget* w : all) {
        // isVisibleTo() asks whether w would show if root did, so a root that was never shown can
        // be checked too.
        if (!isControl(w) || !w->isVisibleTo(root) || w->size().isEmpty() || skipped(w, root, options))
            continue;
        // Scrolled out of sight entirely: nothing of it shows.
        if (shownRect(w, root).isEmpty())
            continue;
        found << w;
    }
    return found;
}

QStringList LayoutCheck::overlaps(QWidget* root, const Options& options)
{
    QStringList faults;
    const QList<QWidget*> list = controls(root, options);
    for (int i = 0; i < list.size(); ++i) {
        // Uses the clipped rectangles: parts hidden by a parent cannot collide on screen.
        const QRect a = shownRect(list[i], root);
        // Starting at i + 1 reports a pair once and never compares a control with itself.
        for (int j = i + 1; j < list.size(); ++j) {
            // A control inside another one, such as a label on a button, shares its area by
            // design.
            if (list[i]->isAncestorOf(list[j]) || list[j]->isAncestorOf(list[i]))
                continue;
            const QRect both = a & shownRect(list[j], root);
            // Both sides must exceed the tolerance. At 1, a shared strip of 1x20 px passes and one
            // of 2x20 is a fault.
            if (both.width() > options.tolerance && both.height() > options.tolerance)
                faults << QStringLiteral("%1 %2 overlaps %3 %4")
                              .arg(describe(list[i]), rectText(a), describe(list[j]),
                                   rectText(shownRect(list[j], root)));
        }
    }
    return faults;
}

QStringList LayoutCheck::outside(QWidget* root, const Options& options)
{
    QStringList faults;
    const QRect whole = root->rect();
    for (QWidget* w : controls(root, options)) {
        // The unclipped rectangle is needed here: shownRect() would fit inside every parent by
        // construction and hide the fault.
        const QRect r = rectIn(w, root);
        if (!whole.adjusted(-options.tolerance, -options.tolerance, options.tolerance, options.tolerance).contains(r)) {
            faults << QStringLiteral("%1 %2 lies outside %3 %4")
                          .arg(describe(w), rectText(r), describe(root), size(whole.size()));
            // One line per control is enough; its parents are not examined as well.
            continue;
        }
        for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget()) {
            // Tested before the size comparison, because the scrolled contents may be larger than
            // the viewport. The walk ends here, so parents further up are not compared either.
            if (isViewport(p))
                break;
            const QRect pr =
                rectIn(p, root).adjusted(-options.tolerance, -options.tolerance, options.tolerance, options.tolerance);
            if (!pr.contains(r)) {
                faults << QStringLiteral("%1 %2 is cut by its parent %3 %4")
                              .arg(describe(w), rectText(r), describe(p), rectText(rectIn(p, root)));
                // The nearest parent that cuts the control is named, and the rest are left out.
                break;
            }
        }
    }
    return faults;
}

QStringList LayoutCheck::cutTexts(QWidget* root, const Options& options)
{
    QStringList faults;
    const int tol = options.tolerance;
    for (QWidget* w : controls(root, options)) {
        if (elidesOnPurpose(w, options))
            continue;
        QSize need;
        if (const auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty())
                continue;
            if (label->wordWrap()) {
                // A wrapped text has no fixed height: narrower means more lines. The height is
                // therefore asked for at the label's present width.
                need = QSize(label->minimumSizeHint().width(), label->heightForWidth(label->width()));
            } else {
                need = label->minimumSizeHint();
            }
        } else if (const auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (button->text().isEmpty())
                continue;
            need = button->minimumSizeHint();
        } else if (const auto* combo = qobject_cast<QComboBox*>(w)) {
            // Every entry must fit the field, since each may be the one shown.
            const QFontMetrics fm(combo->font());
            // The current text is measured as well as the entries, since an editable combo box can
            // hold a text that is not in its list.
            int widest = fm.horizontalAdvance(combo->currentText());
            for (int i = 0; i < combo->count(); ++i)
                widest = qMax(widest, fm.horizontalAdvance(combo->itemText(i)));
            const QRect field = comboField(combo);
            // With a tolerance of 1, a 128 px field for a 130 px entry is a fault (129 < 130),
            // while 129 px passes.
            if (field.width() + tol < widest || w->height() + tol < combo->minimumSizeHint().height())
                faults << QStringLiteral("%1 shows %2 px of text that needs %3 (field %4)")
                              .arg(describe(w))
                              .arg(field.width())
                              .arg(widest)
                              .arg(rectText(field));
            continue;
        } else if (qobject_cast<QLineEdit*>(w)) {
            // A field scrolls its text; it must only be tall enough for a line.
            need = QSize(0, w->minimumSizeHint().height());
        } else {
            // Sliders, spin boxes and views have no single text to measure.
            continue;
        }
        if (w->width() + tol < need.width() || w->height() + tol < need.height())
            faults << QStringLiteral("%1 is %2 but needs %3").arg(describe(w), size(w->size()), size(need));
    }
    return faults;
}

QStringList LayoutCheck::coveredTexts(QWidget* root, const Options& options)
{
    QStringList faults;
    const int tol = options.tolerance;
    for (QWidget* w : controls(root, options)) {
        const auto* label = qobject_cast<QLabel*>(w);
        if (!label || label->text().isEmpty() || elidesOnPurpose(w, options))
            continue;
        // Font metrics would measure the tags as characters, so rich text is left out. For
        // AutoText, the same Qt guess decides that QLabel relies on.
        const bool rich = label->textFormat() == Qt::RichText
                          || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        if (rich)
            continue;
        const QRect room = textRoom(label);
        const int flags = int(QStyle::visualAlignment(label->layoutDirection(), label->alignment()))
                          | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
        // Places the text in the room with the label's own alignment and wrapping. The result may
        // be larger than the room, which is what the next test looks for.
        const QRect text = label->fontMetrics().boundingRect(room, flags, label->text());
        // Only the horizontal run is compared. In a room of 4..95 with tolerance 1, a text ending
        // at 96 passes and one ending at 97 is a fault.
        if (text.left() + tol < room.left() || text.right() > room.right() + tol) {
            faults << QStringLiteral("%1 draws its text at x %2..%3 in room %4..%5")
                          .arg(describe(w))
                          .arg(text.left())
                          .arg(text.right())
                          .arg(room.left())
                          .arg(room.right());
        }
        // Direct children only: their geometry() is in the label's coordinates, as the text
        // rectangle is, so no mapping is needed.
        for (const QWidget* child : label->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!child->isVisibleTo(label))
                continue;
            const QRect both = text & child->geometry();
            if (both.width() > tol && both.height() > tol) {
                faults << QStringLiteral("%1 has its text %2 under %3 %4")
                              .arg(describe(w), rectText(text), describe(child), rectText(child->geometry()));
                break;
            }
        }
    }
    return faults;
}

QStringList LayoutCheck::check(QWidget* root, const Options& options)
{
    // Each check collects the controls anew, so the skip callback runs several times per widget
    // and should answer the same each time. One control can appear in several lines.
    return overlaps(root, options) + outside(root, options) + cutTexts(root, options) + coveredTexts(root, options);
}
