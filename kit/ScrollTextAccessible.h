#pragma once
#include <QAccessibleWidget>

class ScrollText;

// What screen readers see of a marquee: a static text whose name is the whole line (not the
// part that is scrolled into view), readable through the text interface. ScrollText installs
// the factory before its first instance exists and reports its changes itself.
class ScrollTextAccessible
    : public QAccessibleWidget
    , public QAccessibleTextInterface
{
public:
    explicit ScrollTextAccessible(ScrollText* line);

    QString text(QAccessible::Text t) const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    // Read-only text without selection or caret.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override { }
    void removeSelection(int) override { }
    void setSelection(int, int, int) override { }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override { }
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int, int) override { }
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    QString line() const;
};
