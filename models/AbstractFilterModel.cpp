/*
 * Separates owning from showing: m_items owns each FilterItem, while root->children decides what
 * is in the tree. index() puts the item's pointer into the QModelIndex and parent() and data()
 * read it back, so items must outlive the indexes that name them. For this reason clearTopLevel()
 * only unlinks, and reset() queues releaseRetired() to delete later. The mutex guards the tree and
 * is recursive because locked methods call one another.
 */
#include "models/AbstractFilterModel.h"

#include "base/Globals.h"

#include <QFont>
#include <QMutexLocker>
#include <QSet>

AbstractFilterModel::AbstractFilterModel(QObject* parent)
    : QAbstractItemModel(parent)
{
    // The root comes from makeItem() too, so m_items owns it and the destructor frees it with the
    // rest.
    root = makeItem(QStringLiteral("Root"), FilterItem::Genre, -1, 0, nullptr);
}

AbstractFilterModel::~AbstractFilterModel()
{
    selectedItems.clear();
    qDeleteAll(m_items);
    m_items.clear();
}

FilterItem* AbstractFilterModel::makeItem(const QString& name, int type, int id, int level, FilterItem* parentItem)
{
    auto* item = new FilterItem(name, type, id, level, parentItem);
    m_items.append(item);
    return item;
}

FilterItem* AbstractFilterModel::itemOf(const QModelIndex& index)
{
    return index.isValid() ? static_cast<FilterItem*>(index.internalPointer()) : nullptr;
}

QModelIndex AbstractFilterModel::topIndex(int row, int column) const
{
    return index(row, column, QModelIndex());
}

FilterItem* AbstractFilterModel::topItem(int row) const
{
    QMutexLocker lock(&mutex);
    if (row < 0 || row >= root->children.size())
        return nullptr;
    return root->children.at(row);
}

void AbstractFilterModel::clearTopLevel()
{
    QMutexLocker lock(&mutex);
    root->children.clear();
}

QModelIndex AbstractFilterModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex() asks rowCount() and columnCount() before the lock is taken, so the row is checked
    // again below in case the children changed in between.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    QMutexLocker lock(&mutex);
    FilterItem* parentItem = parent.isValid() ? itemOf(parent) : root;
    if (!parentItem || row < 0 || row >= parentItem->children.size())
        return QModelIndex();
    FilterItem* child = parentItem->children.at(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex AbstractFilterModel::parent(const QModelIndex& index) const
{
    QMutexLocker lock(&mutex);
    if (!index.isValid())
        return QModelIndex();
    FilterItem* item = itemOf(index);
    bool found = false;
    // The pointer is looked up in the tree before the item is read, so an index naming an item
    // that has left the tree gives no parent. The search covers top-level rows and their direct
    // children; anything deeper counts as not found.
    for (FilterItem* top : qAsConst(root->children)) {
        if (top == item) {
            found = true;
            break;
        }
        if (top && top->children.contains(item)) {
            found = true;
            break;
        }
    }
    if (!found || !item)
        return QModelIndex();
    FilterItem* p = item->parent.data();
    if (!p || p == root)
        return QModelIndex();
    FilterItem* grand = p->parent.data();
    const int row = grand ? grand->children.indexOf(p) : -1;
    if (row < 0)
        return QModelIndex();
    // Children hang below column 0 only, matching rowCount(), which reports none for other
    // columns.
    return createIndex(row, 0, p);
}

int AbstractFilterModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    QMutexLocker lock(&mutex);
    const FilterItem* item = parent.isValid() ? itemOf(parent) : root;
    return item ? item->children.size() : 0;
}

int AbstractFilterModel::columnCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent)
    return 2;
}

QVariant AbstractFilterModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    QMutexLocker lock(&mutex);
    const FilterItem* item = itemOf(index);
    switch (role) {
    case IdRole:
        return item ? QVariant(item->id) : QVariant();
    case Qt::FontRole: {
        QFont font(listeFont, -1, -1, false);
        // parent() locks the mutex a second time here, which needs the recursive kind.
        const bool child = index.column() == 0 && parent(index).isValid();
        font.setPixelSize(child ? 10 : 8);
        return font;
    }
    case Qt::DisplayRole:
        if (!item)
            return QVariant();
        if (index.column() == 0)
            return item->name;
        // A top-level item of level 1 or more is a chosen entry standing in its header's place; a
        // plain header has level 0 and shows nothing here.
        if (index.column() == 1 && item->parent.data() == root && item->level >= 1)
            return tr("Alle");
        return QVariant();
    default:
        return QVariant();
    }
}

void AbstractFilterModel::setSelectedFilterItems(QList<FilterItem*> items)
{
    if (items == selectedItems)
        return;
    selectedItems = items;
    emit selectChanged(QString());
}

// Expects the tree to be rebuilt already and only makes views read it again. Views forget spans
// and expanded rows in a reset, so both signals must follow it. With currentRow at -1 the emitted
// index is invalid.
void AbstractFilterModel::reset()
{
    beginResetModel();
    endResetModel();
    emit spanColumns();
    emit itemExpanded(topIndex(currentRow, 0));
    // Views dropped their indexes with the reset; what a rebuild retired goes once this event is over.
    if (!m_releaseQueued) {
        m_releaseQueued = true;
        QMetaObject::invokeMethod(
            this, [this] { releaseRetired(); }, Qt::QueuedConnection);
    }
}

int AbstractFilterModel::itemCount() const
{
    QMutexLocker lock(&mutex);
    return m_items.size();
}

void AbstractFilterModel::releaseRetired()
{
    QMutexLocker lock(&mutex);
    m_releaseQueued = false;
    // Marks all that can be reached from the root, the selection and heldItems(), then deletes the
    // rest. Only children are followed, so a kept entry does not keep its parent. If 3 of 33 items
    // are reached, m_items shrinks to those 3 and 30 are deleted.
    QSet<FilterItem*> keep;
    QList<FilterItem*> todo{root};
    todo << selectedItems << heldItems();
    while (!todo.isEmpty()) {
        FilterItem* item = todo.takeLast();
        if (!item || keep.contains(item))
            continue;
        keep.insert(item);
        todo << item->children;
    }
    QList<FilterItem*> alive;
    QList<FilterItem*> retired;
    for (FilterItem* item : qAsConst(m_items))
        (keep.contains(item) ? alive : retired) << item;
    m_items = alive;
    qDeleteAll(retired);
}

void AbstractFilterModel::modelChanged()
{
    // Set before the click, so that clicked() already sees the request to rebuild.
    refreshRequested = true;
    clicked(topIndex(currentRow, 0));
}
