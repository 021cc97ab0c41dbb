#pragma once
#include <QAccessible>

class QWidget;

// Tells screen readers what a widget stands for where Qt cannot know it: a label that is a
// heading, a paragraph or a link, a clickable Label that is a menu entry or a button, a popup
// that is a menu. Such a label is named by its text as plain text; a link also offers the press
// action, which activates its first anchor (QLabel::linkActivated), and a menu entry or button
// made of a Label the press action, which clicks it.
namespace AccessibleRole {
void set(QWidget* widget, QAccessible::Role role);
// The first anchor's address in a label's rich text; empty when it has none.
QString firstLink(const QString& richText);
}
