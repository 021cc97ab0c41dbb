#pragma once
#include "views/AbstractViewDelegate.h"

class QFontMetrics;

// Tiles of broadcasts (and, through its subclasses, of recordings): the image under a blurred
// band with genre, title and part, and a date line led by status symbols or the download
// progress; grouped recordings carry a count badge.
class BroadcastDelegate : public AbstractViewDelegate
{
    Q_OBJECT
public:
    explicit BroadcastDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Status icon and, for an unfinished recording of an active rule, the regular icon, drawn
    // left of the date line; offset grows by what was drawn.
    void showStatusSymbol(int status, QPainter* painter, QRect& lineRect, int& offset, const QModelIndex* index) const;

    // The title as drawn: display text plus " | Teil n/m" for several parts, its first
    // " | Teil " segment shortened (with "...") until it needs at most three lines.
    static QString fitTitle(const QString& display, int part, int parts, const QFontMetrics& metrics, int boxWidth);
    // The status icon's resource for a status ("" for none); -99 shows the green one only with
    // a local recording.
    static QString statusIcon(int status, bool hasLocalRecording);
    // Whether a recording shows the regular icon: unfinished, in a rule that is active.
    static bool showsRegularIcon(int status, int groupId, int ruleActive);
    // The date line: the download progress while one runs, else the date text.
    static QString dateLineText(int progress, const QString& dateText);
    // The status to show and the row it belongs to: a -99 row takes its local recording's;
    // nothing when that recording cannot be found.
    static bool statusSource(const QModelIndex& row, int* status, QModelIndex* source);
};
