#pragma once
#include "data/localrecordingsDataModel.h"

#include <QStringList>

// Every recording of one group, whatever its status: the parts of one recording first part
// first, a periodic series newest first (or next date first when `ascending` is set).
class localRecordingsSequenceDataModel : public localrecordingsDataModel
{
    Q_OBJECT
public:
    explicit localRecordingsSequenceDataModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Reads the next page from the store; the rows are in the list when it returns.
    void fetchMore(const QModelIndex& parent) override;
    int onAddRows(const QJsonObject& reply) override;

    // The ids of a group (role 294: ids joined by ",") ordered by their start time, earliest
    // first, as the model takes them: its first id decides the order of the list. Ids that are
    // no integer or have no row are left out.
    static QStringList idsByStartTime(const QString& groupIds);

    // Whether a recording listed plays (Database::localRecordingPlays): what "Anhoeren" is offered by.
    bool anyPlays() const;
    // The same for a group (role 294) as the player bar lists it: its first page.
    static bool groupPlays(const QString& groupIds);

    QStringList itemIds;    // the row ids to list, as decimal text
    bool ascending = false; // oldest first even for a series
};
