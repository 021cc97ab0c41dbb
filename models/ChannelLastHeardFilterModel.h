#pragma once
#include "models/FlatFilterModel.h"

// Filter list of the recently heard stations: "Alle Sender", then the genres; a genre
// row is the selection, the first row means none.
class ChannelLastHeardFilterModel : public FlatFilterModel
{
    Q_OBJECT
public:
    explicit ChannelLastHeardFilterModel(QObject* parent = nullptr);

    void clicked(const QModelIndex& index) override;
    // Rebuilds and finds the current row again by id.
    void update();
    void createQueryListModel();

protected:
    bool clearsRefresh = true;
};
