/*
 * Paints a recording row as a single text line, the title left and a date or part number right,
 * both in one font set at construction. The right text is laid out first and the title is cut to
 * the width that remains, so a long title never runs into it.
 */
#include "views/localrecordingSeqDelegate.h"

#include "base/GermanDate.h"
#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "data/kalvoroDataModel.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>

localrecordingSeqDelegate::localrecordingSeqDelegate(QObject* parent)
    : BroadcastDelegate(parent)
{
    m_font.setFamily(normalFont);
    m_font.setPixelSize(PlayerMainBase::scaleToSystem(14));
}

QString localrecordingSeqDelegate::rightText(const QModelIndex& index)
{
    // A row without a part count reads as 0 and is treated like a single recording, showing its
    // start time.
    const int parts = index.data(kalvoroDataModel::NumberOfPartsRole).toInt();
    if (parts < 2)
        return GermanDate::format(index.data(kalvoroDataModel::StartTimeRole).toDateTime(),
                                  QStringLiteral("dd.MM. | hh:mm"))
               + QStringLiteral(" Uhr");
    return QStringLiteral("Teil %1/%2").arg(index.data(kalvoroDataModel::CurrentPartRole).toInt()).arg(parts);
}

void localrecordingSeqDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    const bool lit = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
    painter->save();
    painter->setPen(lit ? schriftSelect : schriftUnselect);
    painter->setFont(m_font);
    const QFontMetrics metrics(m_font);
    const QString right = rightText(index);
    // With a row 300 wide and a right text of 80, the title gets 300 - 5 - 80 = 215; the 5 keeps a
    // gap between them.
    const int leftWidth = option.rect.width() - 5 - metrics.horizontalAdvance(right);
    const QString left = metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, qMax(0, leftWidth));
    painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignTop, left);
    painter->drawText(option.rect, Qt::AlignRight | Qt::AlignTop, right);
    painter->restore();
}

QSize localrecordingSeqDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Must use the same font as paint(), or the text would be clipped; the width of -1 expresses
    // no wish.
    return QSize(-1, QFontMetrics(m_font).height() + 2);
}
