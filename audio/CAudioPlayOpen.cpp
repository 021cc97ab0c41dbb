// The stream opening of the player core, with its fallback to the reply as a playlist.
#include "audio/CAudioPlay.h"

#include "audio/MAC_HTTPRead.h"
#include "audio/PlaylistParser.h"

bool CAudioPlay::Open(QString url)
{
    if (!streamReader)
        return false;
    QByteArray local = url.toUtf8();
    if (streamReader->OpenURL(local.data(), 0)) {
        broadcast = true;
        // A stop that came meanwhile wins: it clears `broadcast` after setting the reader's stop.
        if (!streamReader->isCancelled())
            return true;
        broadcast = false;
        return false;
    }
    // An entry of a playlist (or a stopped opening) is not parsed again.
    if (!playlistEntries.isEmpty() || streamReader->isCancelled() || destroying) {
        broadcast = false;
        return false;
    }
    ParsePlaylist(QString::fromUtf8(streamReader->replyText()));
    for (playlistIndex = 0; playlistIndex < playlistEntries.size(); ++playlistIndex) {
        if (streamReader->isCancelled() || destroying)
            break;
        if (Open(playlistEntries.at(playlistIndex)))
            return true;
    }
    broadcast = false;
    return false;
}

void CAudioPlay::ParsePlaylist(QString text)
{
    playlistEntries.clear();
    const QStringList lines = PlaylistParser::lines(text);
    if (lines.isEmpty() || PlaylistParser::isHtml(lines))
        return;
    if (ParseASX(lines) || ParseASXREF(lines) || ParsePLS(lines))
        return;
    ParseM3U(lines);
}

bool CAudioPlay::ParseASX(QStringList lines)
{
    return PlaylistParser::parseASX(lines, playlistEntries);
}

bool CAudioPlay::ParseASXREF(QStringList lines)
{
    return PlaylistParser::parseASXREF(lines, playlistEntries);
}

bool CAudioPlay::ParsePLS(QStringList lines)
{
    return PlaylistParser::parsePLS(lines, playlistEntries);
}

bool CAudioPlay::ParseM3U(QStringList lines)
{
    return PlaylistParser::parseM3U(lines, playlistEntries);
}
