#pragma once
#include "kit/PopupFactory.h"
#include "kit/contextMenu.h"

#include <QList>
#include <QModelIndex>
#include <QPoint>
#include <QSize>
#include <QString>

class QAbstractItemView;

// One entry of a row menu.
struct RowMenuEntry
{
    QString caption;
    QString icon;
    contextMenu::CONTEXT_MENU_ITEM code;

    bool operator==(const RowMenuEntry& o) const { return caption == o.caption && icon == o.icon && code == o.code; }
};

// The row menus of the list pages: which entries a row offers, decided from its roles and the
// store, and the menu itself, opened next to the pointer.
class RowMenus
{
public:
    // The entries for a row of that kind, in menu order.
    static QList<RowMenuEntry> entries(PopupFactory::RowKind kind, const QModelIndex& index);

    // Builds the menu for the row, hands its choice to the list view's dispatcher (when view is
    // an AbstractListView) and opens it next to the pointer. The menu deletes itself.
    static contextMenu* open(QAbstractItemView* view, const QModelIndex& index, PopupFactory::RowKind kind);

    // Top-left corner of a menu of that size for the pointer, inside the free area (view coordinates).
    static QPoint place(const QPoint& pointer, const QSize& menu, const QSize& free);

    // Seconds before a broadcast's start from which "Anhoeren" is offered.
    static constexpr int kListenAheadSecs = 899;
};
