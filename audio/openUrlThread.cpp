/*
 * Calls the player's Open() from run(), so url and player must be set before start().
 */
#include "audio/openUrlThread.h"

#include "audio/CAudioPlay.h"

openUrlThread::openUrlThread(QObject* parent)
    : QThread(parent)
{ }

void openUrlThread::run()
{
    if (player)
        player->Open(url);
}
