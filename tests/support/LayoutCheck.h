#pragma once
#include <QRect>
#include <QStringList>

#include <functional>

class QWidget;

// Checks of a laid-out widget tree from its geometry alone, for tests that must show that
// nothing on screen overlaps or is cut. "Controls" are the widgets a user reads or clicks:
// labels, buttons, combo boxes, line edits, sliders, spin boxes, item views, text views and
// the marquee (ScrollText). Each check returns one line per fault (empty: all well).
namespace LayoutCheck {
struct Options
{
    // Subtrees left out (another test's widgets, overlays meant to lie over the window, ...).
    std::function<bool(const QWidget*)> skip;
    // Controls whose text is meant to elide or scroll (elideLabel, ScrollText and image-only
    // buttons are always counted as such).
    std::function<bool(const QWidget*)> elides;
    // Pixels two rectangles may share, and a text may lack, before it counts (rounding).
    int tolerance = 1;
};

// The visible controls under root, root's own subtree only, in a stable order.
QList<QWidget*> controls(QWidget* root, const Options& options = {});
// Two visible controls, neither inside the other, whose rectangles intersect.
QStringList overlaps(QWidget* root, const Options& options = {});
// Visible controls not wholly inside root, or cut by one of their parents (the contents of a
// scroll area scroll and are not counted).
QStringList outside(QWidget* root, const Options& options = {});
// Labels, buttons and combo boxes smaller than their text (every entry, for a combo box) needs.
QStringList cutTexts(QWidget* root, const Options& options = {});
// Labels whose text, where the label draws it, runs past the room the label gives it (its
// contents, less margin and indent) or lies under one of the label's own visible child widgets
// (an icon drawn as a child picture). Plain text only.
QStringList coveredTexts(QWidget* root, const Options& options = {});
// All four.
QStringList check(QWidget* root, const Options& options = {});
// A short name of a widget for messages: class, object name, text.
QString describe(const QWidget* widget);
}
