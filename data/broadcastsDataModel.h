#pragma once
#include "data/kalvoroDataModel.h"

// Broadcast rows: a "sendung" object of the portal (or a detail reply's "broadcast"),
// with "localRecordingId" added when a local recording of it exists.
class broadcastsDataModel : public kalvoroDataModel
{
    Q_OBJECT
public:
    explicit broadcastsDataModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Records what happened to the broadcast's recording (275, 296, 297, 298). Every call
    // on a valid row tells the views, so the status symbol changes at once.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The broadcast key: a single "#" between id and start is widened to "###".
    static QString broadcastKey(const QString& id);
};
