#pragma once
#include "data/podcastDataModel.h"

// The episodes of one podcast, taken at once from role 300 of the podcast's row.
class podcastSeriesDataModel : public podcastDataModel
{
    Q_OBJECT
public:
    explicit podcastSeriesDataModel(QObject* parent = nullptr);

    // Appends every episode of podcastIndex and sets the total to their number; further calls
    // do nothing until a reset.
    void fetchMore(const QModelIndex& parent) override;

    QModelIndex podcastIndex; // set by the owner before fetchMore; not watched
};
