/*
 * Draws the filter entries as wrapped plain text and tells the tree how tall a wrapped entry must
 * be. sizeHint() and paint() both break the text with wordWrap() and count ascent plus descent per
 * line, so a change to wrapping or line height has to reach both. They share the public font,
 * which starts as a 14-pixel copy of normalFont.
 */
#include "shell/FilterDelegate.h"

#include "base/Globals.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTreeView>

FilterDelegate::FilterDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , font(normalFont)
{
    font.setPixelSize(14);
}

void FilterDelegate::setFontSize(int pixelSize)
{
    font.setPixelSize(pixelSize);
}

// Accepts as parent either the tree itself or a panel that contains it; nullptr when neither
// holds, so callers check.
QTreeView* FilterDelegate::tree() const
{
    QObject* p = parent();
    if (auto* view = qobject_cast<QTreeView*>(p))
        return view;
    return p ? p->findChild<QTreeView*>() : nullptr;
}

// Moves words from the end of the candidate to the remainder until the candidate fits, then
// repeats with the remainder. If "a b c" is too wide and "a b" fits, the lines are "a b" and "c ".
// Empty text gives no lines.
QStringList FilterDelegate::wordWrap(QString& text, QFontMetrics& metrics, int width) const
{
    QStringList lines;
    QString candidate = text;
    if (candidate.isEmpty())
        return lines;
    for (;;) {
        QString remainder;
        while (metrics.horizontalAdvance(candidate) > width && candidate.contains(QLatin1Char(' '))) {
            const int blank = candidate.lastIndexOf(QLatin1Char(' '));
            remainder = candidate.mid(blank + 1) + QLatin1Char(' ') + remainder;
            candidate = candidate.left(blank);
        }
        lines << candidate;
        // Only blanks left (the blank after a word too wide to fit): no line of its own.
        if (remainder.trimmed().isEmpty())
            return lines;
        candidate = remainder;
    }
}

void FilterDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    auto* panel = qobject_cast<QWidget*>(parent());
    if (!panel)
        return;
    if (option->state & (QStyle::State_Selected | QStyle::State_MouseOver))
        panel->setCursor(Qt::PointingHandCursor);
    else
        panel->unsetCursor();
}

QSize FilterDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.column() == 1)
        return QStyledItemDelegate::sizeHint(option, index);
    QTreeView* view = tree();
    int width = view ? view->columnWidth(0) : option.rect.width();
    // A spanned entry runs across both columns, so its text wraps at their joint width.
    if (view && view->isFirstColumnSpanned(index.row(), index.parent()))
        width += view->columnWidth(1);
    // Child entries start one indentation further right and lose that much width.
    if (view && index.parent().isValid())
        width -= view->indentation();
    QFontMetrics metrics(font);
    QString text = index.data(Qt::DisplayRole).toString();
    const QStringList lines = wordWrap(text, metrics, width);
    return QSize(width, lines.size() * (metrics.ascent() + metrics.descent()) + 2);
}

void FilterDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHints(QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    const int x = option.rect.left() == 0 ? 4 : option.rect.left();
    QFontMetrics metrics(font);
    int baseline = option.rect.top() + 1 + metrics.ascent();

    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const bool lit = opt.state & (QStyle::State_Selected | QStyle::State_MouseOver);
    painter->setPen(lit ? schriftSelect : schriftUnselect);
    painter->setFont(font);

    QString text = opt.text.trimmed();
    const QStringList lines = wordWrap(text, metrics, option.rect.width());
    for (const QString& line : lines) {
        // Elision cuts a single word wider than the entry, which wordWrap() cannot break.
        painter->drawText(x, baseline, metrics.elidedText(line, Qt::ElideRight, option.rect.width()));
        baseline += metrics.ascent() + metrics.descent();
    }
    painter->restore();
}
