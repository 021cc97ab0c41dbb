/*
 * Name, ranges and character count all come from line(), which asks the widget anew each time, so
 * no copy here can go stale.
 */
#include "kit/ScrollTextAccessible.h"

#include "kit/ScrollText.h"

ScrollTextAccessible::ScrollTextAccessible(ScrollText* line)
    : QAccessibleWidget(line, QAccessible::StaticText)
{ }

QString ScrollTextAccessible::line() const
{
    return static_cast<const ScrollText*>(object())->text();
}

QString ScrollTextAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name) {
        // An accessible name set on the widget wins over the line; the text interface still reads
        // the line.
        const QString name = widget()->accessibleName();
        return name.isEmpty() ? line() : name;
    }
    return QAccessibleWidget::text(t);
}

void* ScrollTextAccessible::interface_cast(QAccessible::InterfaceType t)
{
    // The cast matters: through void* the caller needs the address of the text interface base, not
    // of the whole object.
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

void ScrollTextAccessible::selection(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
}

QString ScrollTextAccessible::text(int startOffset, int endOffset) const
{
    const QString whole = line();
    // Offsets are clamped and a negative end means the end of the line: for "Radio", (3, 99) gives
    // "io", (4, 2) gives an empty string.
    const int from = qBound(0, startOffset, whole.size());
    const int to = endOffset < 0 ? whole.size() : qBound(from, endOffset, whole.size());
    return whole.mid(from, to - from);
}

int ScrollTextAccessible::characterCount() const
{
    return line().size();
}

QRect ScrollTextAccessible::characterRect(int) const
{
    // The marquee moves its characters all the time: no place to report.
    return QRect();
}

int ScrollTextAccessible::offsetAtPoint(const QPoint&) const
{
    return -1;
}

QString ScrollTextAccessible::attributes(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}
