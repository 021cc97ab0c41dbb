#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

// One entry of a filter tree: a group header, an entry of a choice list, a sub-entry,
// or a row of a flat list. The filter model that made it owns it; the tree link is
// `parent`, the QObject parent stays unset.
class FilterItem : public QObject
{
    Q_OBJECT
public:
    enum filterType
    {
        Genre = 0,
        Country = 1,
        Language = 2,
        StationType = 3,
        WishList = 4,    // also "Alle Sender" of the flat station lists
        OwnStations = 5, // "Eigene Sender"
        Station = 7,
    };

    explicit FilterItem(const QString& name = QString(), int type = Genre, int id = -1, int level = 0,
                        FilterItem* parentItem = nullptr);

    QPointer<FilterItem> parent;
    QString name;
    QStringList ids;
    int type = Genre;
    int id = -1;
    int level = 0;
    QList<FilterItem*> children;
};
