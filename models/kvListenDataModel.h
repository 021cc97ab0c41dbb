#pragma once
#include "data/kalvoroDataModel.h"

// One choice list of the portal ("genre", "sprache", "sendertyp", "land"), loaded with
// one request and not paged. Entries may carry sub-entries (sub-genres).
class kvListenDataModel : public kalvoroDataModel
{
    Q_OBJECT
public:
    kvListenDataModel(QObject* parent, const QString& listName);

    // Roles 0, 256, 260, 263 and 264 of a row.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The roles of any entry or sub-entry object (262 only here).
    QVariant data(const QJsonObject& entry, int role) const;

    // Asks for the whole list while it is incomplete (an equal request on its way is not
    // sent again).
    void fetchMore(const QModelIndex& parent) override;
    int onAddRows(const QJsonObject& reply) override;

    const QString listName;
};
