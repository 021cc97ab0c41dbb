/*
 * Implements the pure virtual methods of QAbstractItemModel so that the class can be instantiated,
 * each with the empty answer. The answers agree: with zero rows and columns there is no valid
 * index, parent or data to return.
 */
#pragma once
#include <QAbstractItemModel>

// An empty item model (no rows, no columns).
class FilterModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    using QAbstractItemModel::QAbstractItemModel;

    QModelIndex index(int, int, const QModelIndex& = QModelIndex()) const override { return QModelIndex(); }
    QModelIndex parent(const QModelIndex&) const override { return QModelIndex(); }
    int rowCount(const QModelIndex& = QModelIndex()) const override { return 0; }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return 0; }
    bool hasChildren(const QModelIndex& = QModelIndex()) const override { return false; }
    QVariant data(const QModelIndex&, int = Qt::DisplayRole) const override { return QVariant(); }
};
