#pragma once
#include "data/kalvoroDataModel.h"

// Podcast and episode rows. Subscribed (269), and an episode's file (304) and listen
// count (305), come from the store on every call.
class podcastDataModel : public kalvoroDataModel
{
    Q_OBJECT
public:
    explicit podcastDataModel(QObject* parent = nullptr);

    // Every text role outside 256..305 answers the name; Qt's typed roles (size hint, font,
    // colours, alignment, check state, decoration) answer nothing.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};
