/*
 * Turns playback, download, detail and post calls into lines of text in one shared list, in call
 * order, and starts nothing. A test hands it to the code under test, acts, and compares the list
 * with the lines it expects. Titles and ids are read from the index during the call, so a later
 * change to the model does not alter a recorded line.
 */
#pragma once
#include "data/kalvoroDataModel.h"
#include "shell/PlayPathCalls.h"

#include <QStringList>

// Records what the player bar asks outside itself, one short line per call, instead of playing:
// "station <id>", "episode <title>", "download <podcast id> <episode title>", "details <kind> <id>".
class CallRecorder : public PlayPathCalls
{
public:
    QStringList calls;

    // The calls other than stops and detail lookups.
    QStringList starts() const
    {
        QStringList out;
        // Only the exact line "stop" and lines beginning with "details" are dropped; "seek 30" or
        // "post x" stay in, in their order.
        for (const QString& c : calls)
            if (c != QLatin1String("stop") && !c.startsWith(QLatin1String("details")))
                out << c;
        return out;
    }

    void stop() override { calls << QStringLiteral("stop"); }
    void playChannel(const QVariant& id) override { calls << QStringLiteral("station ") + id.toString(); }
    void playLocalRecording(const QVariant& id, int file) override
    {
        calls << QStringLiteral("recording %1/%2").arg(id.toString()).arg(file);
    }
    void playCloudRecording(const QVariant& id) override { calls << QStringLiteral("cloud ") + id.toString(); }
    void playPodcast(const QModelIndex& episode) override
    {
        calls << QStringLiteral("episode ") + episode.data(kalvoroDataModel::EpisodeTitleRole).toString();
    }
    void playExternUrl(const QModelIndex& row) override
    {
        calls << QStringLiteral("extern ") + row.data(kalvoroDataModel::NameRole).toString();
    }
    void seek(int seconds) override { calls << QStringLiteral("seek %1").arg(seconds); }
    void startDownload(const QModelIndex& podcast, const QModelIndex& episode) override
    {
        // Both texts go into one arg call, which fills the places in a single pass, so a "%1"
        // inside a title is kept as it is.
        calls << QStringLiteral("download %1 %2")
                     .arg(podcast.data(kalvoroDataModel::IdRole).toString(),
                          episode.data(kalvoroDataModel::EpisodeTitleRole).toString());
    }
    void requestDetails(Details kind, const QString& id) override
    {
        calls << QStringLiteral("details %1 %2").arg(int(kind)).arg(id);
    }
    void post(const QJsonObject& request) override
    {
        calls << QStringLiteral("post ") + request.value(QStringLiteral("actionName")).toString();
    }
};
