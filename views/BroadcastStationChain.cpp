/*
 * Runs two lookups in a row, broadcast then station, and hands the station found to the shell for
 * playing. Each step connects to the database signal before asking, because the answer may arrive
 * during the call, and disconnects once its own answer has come.
 */
#include "views/BroadcastStationChain.h"

#include "data/Database.h"
#include "data/kalvoroDataModel.h"
#include "kit/ShellHooks.h"

namespace {
// Ids match as text or as numbers, so "007" equals "7". Two empty ids do not match, which keeps an
// answer without an id from being taken.
bool sameId(const QString& a, const QString& b)
{
    if (a == b)
        return !a.isEmpty();
    bool okA = false;
    bool okB = false;
    const qint64 na = a.toLongLong(&okA);
    const qint64 nb = b.toLongLong(&okB);
    return okA && okB && na == nb;
}
}

BroadcastStationChain::BroadcastStationChain(QObject* parent)
    : QObject(parent)
{ }

void BroadcastStationChain::cancel()
{
    disconnect(m_broadcast);
    disconnect(m_station);
    m_broadcast = {};
    m_station = {};
}

void BroadcastStationChain::start(const QString& broadcastKey)
{
    cancel();
    if (broadcastKey.isEmpty())
        return;
    m_broadcastKey = broadcastKey;
    m_broadcast = connect(Database::instance(), &Database::broadcastDetailResp, this,
                          &BroadcastStationChain::onBroadcastDetailResp);
    // May answer before it returns.
    Database::getBroadcastDetails(broadcastKey);
}

void BroadcastStationChain::onBroadcastDetailResp(QModelIndex index)
{
    if (!m_broadcast || !sameId(index.data(kalvoroDataModel::IdRole).toString(), m_broadcastKey))
        return;
    // From here on a repeated broadcast answer is ignored while the station lookup runs.
    disconnect(m_broadcast);
    m_broadcast = {};
    lookUpStation(index.data(kalvoroDataModel::StationIdRole).toString());
}

void BroadcastStationChain::playStation(const QString& stationId)
{
    cancel();
    lookUpStation(stationId);
}

void BroadcastStationChain::lookUpStation(const QString& stationId)
{
    m_stationId = stationId;
    if (m_stationId.isEmpty())
        return;
    m_station =
        connect(Database::instance(), &Database::stationDetailResp, this, &BroadcastStationChain::onChannelDetailResp);
    // May answer before it returns.
    Database::getStationDetails(m_stationId);
}

void BroadcastStationChain::onChannelDetailResp(QModelIndex index)
{
    if (!m_station || !sameId(index.data(kalvoroDataModel::IdRole).toString(), m_stationId))
        return;
    // Ended before playing, so isWaiting is already false then and a second answer cannot play
    // again.
    disconnect(m_station);
    m_station = {};
    ShellHooks::instance()->playIndex(index, QModelIndex());
}
