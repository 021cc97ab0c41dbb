/*
 * Clears clearsRefresh, so making a selection leaves refreshRequested standing.
 */
#include "models/ChannelNearByFilterModel.h"

ChannelNearByFilterModel::ChannelNearByFilterModel(QObject* parent)
    : ChannelLastHeardFilterModel(parent)
{
    clearsRefresh = false;
}
