#pragma once
#include "views/masterDetails.h"

#include <QDateTime>

class BroadcastStationChain;

// The detail pane of a programme entry: its texts, time and rating, with planning or changing
// its recording, its web page and, from shortly before its start on, listening to its station.
class broadcastDetails : public masterDetails
{
    Q_OBJECT
public:
    broadcastDetails(QWidget* parent, QModelIndex index);

    void ShowDetails(QModelIndex index) override;
    // "Anhoeren" is offered from this many seconds before the start on; a start that is not
    // known counts as now.
    static bool offersListening(const QDateTime& start, const QDateTime& now);
    static constexpr int kListenLeadSecs = 899;

    // Plays the broadcast's station once its details come; one per pane.
    BroadcastStationChain* chain() const { return m_chain; }

public slots:
    void onFktBtnClicked() override;
    void onOpened() override;

private:
    BroadcastStationChain* m_chain = nullptr;
};
