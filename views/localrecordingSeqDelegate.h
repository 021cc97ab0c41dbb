#pragma once
#include "views/BroadcastDelegate.h"

#include <QFont>

// One text line per part of a recording: the title left, the date or "Teil n/m" right.
class localrecordingSeqDelegate : public BroadcastDelegate
{
    Q_OBJECT
public:
    explicit localrecordingSeqDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The right-hand text of a row.
    static QString rightText(const QModelIndex& index);

private:
    QFont m_font;
};
