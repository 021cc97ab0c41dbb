#pragma once
#include <QFont>
#include <QStringList>
#include <QStyledItemDelegate>

class QFontMetrics;
class QTreeView;

// Paints the filter panel's entries as plain text in the theme's text colours, wrapped at
// word boundaries to the entry's width, and sizes each entry to its lines.
class FilterDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit FilterDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void setFontSize(int pixelSize);
    // The text broken at blanks into lines no wider than width where possible; a word
    // wider than that stands alone on its line; every line after the first ends with a blank.
    QStringList wordWrap(QString& text, QFontMetrics& metrics, int width) const;

    QFont font;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QTreeView* tree() const;
};
