#pragma once
#include "models/AbstractFilterModel.h"

// Shared rebuild of the flat filter lists: fixed first rows, then one row per genre of the
// genre choice list. A rebuild takes the old rows out of the list; they stay alive for a
// selection that still names them.
class FlatFilterModel : public AbstractFilterModel
{
    Q_OBJECT
public:
    explicit FlatFilterModel(QObject* parent = nullptr);

    virtual void executeQuery();

public slots:
    void onRequestDone();

protected:
    struct FixedRow
    {
        QString name;
        int type;
        int id;
    };
    QList<FixedRow> fixedRows;
    bool withGenres = true;
    bool withSubIds = false; // the local recording lists match sub-genres too

    // The row at `currentRow`'s remembered id again after a rebuild (by id, and by type
    // when byType); currentRow stays when none matches. Returns the matching row item.
    FilterItem* rebuildKeeping(bool byType);
};

// The flat lists whose selection is the current genre row (the first row means all):
// top stations and the four recording lists.
class GenreFlatFilterModel : public FlatFilterModel
{
    Q_OBJECT
public:
    explicit GenreFlatFilterModel(QObject* parent = nullptr);

    void clicked(const QModelIndex& index) override;
    void createQueryListModel();

signals:
    void genreChanged(int index);
};
