// The file play paths of the playback front end: local recordings, Funkwolke recordings and
// downloaded podcast episodes.
#include "audio/audioPlayer.h"

#include "audio/CAudioPlay.h"
#include "audio/cWavOutput.h"
#include "audio/playerTracking.h"
#include "base/GermanDate.h"
#include "data/Database.h"
#include "data/kalvoroDataModel.h"
#include "data/podcastSeriesDataModel.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cmath>

void audioPlayer::prepareSoundOutput()
{
    if (!outputDevice)
        outputDevice = new cWavOutput();
    else
        outputDevice->DeInit();
}

void audioPlayer::playFile(const QString& path)
{
    startPlayerCore(true);
    QByteArray local = QFile::encodeName(path);
    if (!player->PlayFile(local.data())) {
        // Not an audio file we can read: say so instead of a silent, endless "playback".
        emit info(playerWidgetBase::STATUS, tr("Datei nicht abspielbar"));
        return;
    }
    if (outputDevice)
        player->SetOutputDevice(outputDevice);
    startFile();
}

void audioPlayer::startFile()
{
    // Not read before the caller's turn is over: a seek right after the play (a pause resumed) is
    // where the first block comes from, so nothing of the file's start is heard before it.
    fileStartPending = true;
    fileStartAt = 0.0;
    QTimer::singleShot(0, this, [this, p = player] {
        if (!fileStartPending || player != p)
            return;
        fileStartPending = false;
        player->StartAt(fileStartAt);
    });
}

QString audioPlayer::localRecordingTitle(const QModelIndex& recording, int fileIndex, int fileCount)
{
    const int part = recording.data(kalvoroDataModel::CurrentPartRole).toInt();
    const int parts = recording.data(kalvoroDataModel::NumberOfPartsRole).toInt();
    QString suffix;
    if (fileCount > 0)
        suffix = QStringLiteral(" (Datei ") + QString::number(fileIndex + 1) + QStringLiteral("/")
                 + QString::number(fileCount) + QStringLiteral(")");
    if (parts >= 2)
        return tr("Folge ") + QString::number(part) + QStringLiteral("/") + QString::number(parts) + suffix;
    if (fileCount <= 0)
        return QString();
    const QDateTime start = recording.data(kalvoroDataModel::StartTimeRole).toDateTime();
    return GermanDate::format(start, QStringLiteral("dddd, dd.MM.yyyy")) + suffix;
}

void audioPlayer::playlocalRecording(QVariant recordingId, int fileIndex)
{
    fileCounter = fileIndex;
    stop();
    prepareSoundOutput();
    if (!recordingId.isValid()) {
        emit info(playerWidgetBase::STATUS, tr("keine gueltige Datei"));
        return;
    }
    resetDisplay(tr("Lade..."));
    requestedRecordingId = recordingId.toString();
    connect(Database::instance(), &Database::localrecordingsDetailResp, this, &audioPlayer::onPlayLocalRecordingResp,
            Qt::UniqueConnection);
    Database::getLocalrecordingsDetails(requestedRecordingId);
}

void audioPlayer::onPlayLocalRecordingResp(QModelIndex index)
{
    if (requestedRecordingId.isEmpty()
        || !sameId(index.data(kalvoroDataModel::IdRole).toString(), requestedRecordingId))
        return;
    disconnect(Database::instance(), &Database::localrecordingsDetailResp, this,
               &audioPlayer::onPlayLocalRecordingResp);
    requestedRecordingId.clear();
    const QStringList files =
        Database::instance()->getRecordingFilesFromRecording(index.data(kalvoroDataModel::IdRole).toString());
    const QString title = localRecordingTitle(index, fileCounter, files.size());
    if (!title.isEmpty())
        onTitleChanged(title);
    if (files.isEmpty() || fileCounter < 0 || fileCounter >= files.size()
        || !QFileInfo::exists(files.at(fileCounter))) {
        emit info(playerWidgetBase::STATUS, tr("Datei nicht gefunden"));
        return;
    }
    emit info(playerWidgetBase::STATUS, QString());
    playFile(files.at(fileCounter));
}

void audioPlayer::playCloudRecording(QVariant recordingId)
{
    stop();
    prepareSoundOutput();
    resetDisplay(tr("Lade..."));
    requestedRecordingId = recordingId.toString();
    connect(Database::instance(), &Database::cloudrecordingsDetailResp, this, &audioPlayer::onPlayCloudRecordingResp,
            Qt::UniqueConnection);
    Database::getCloudrecordingsDetails(requestedRecordingId);
}

void audioPlayer::onPlayCloudRecordingResp(QModelIndex index)
{
    if (requestedRecordingId.isEmpty()
        || !sameId(index.data(kalvoroDataModel::IdRole).toString(), requestedRecordingId))
        return;
    disconnect(Database::instance(), &Database::cloudrecordingsDetailResp, this,
               &audioPlayer::onPlayCloudRecordingResp);
    requestedRecordingId.clear();
    const QStringList files =
        Database::instance()->getRecordingFilesFromCloudRecording(index.data(kalvoroDataModel::IdRole).toString());
    if (files.isEmpty()) {
        emit info(playerWidgetBase::STATUS, tr("Datei nicht abspielbar"));
        return;
    }
    emit info(playerWidgetBase::STATUS,
              tr("Lade ") + index.data(kalvoroDataModel::NameRole).toString() + QStringLiteral("..."));
    playFile(files.first());
}

void audioPlayer::playPodcast(QModelIndex episode)
{
    stop();
    prepareSoundOutput();
    QString podcastId;
    if (auto* series = qobject_cast<const podcastSeriesDataModel*>(episode.model()))
        podcastId = series->podcastIndex.data(kalvoroDataModel::IdRole).toString();
    emit info(playerWidgetBase::BITRATE, QString());
    onTitleChanged(episode.data(kalvoroDataModel::EpisodeTitleRole).toString());
    onTimeChanged(0, 0);
    const QString file = episode.data(kalvoroDataModel::EpisodeFileRole).toString();
    if (file.isEmpty()) {
        emit info(playerWidgetBase::STATUS, tr("Podcastfolge nicht heruntergeladen."));
        return;
    }
    // A download removed from the disk behind the store's back is no listen either.
    if (!QFileInfo::exists(file)) {
        emit info(playerWidgetBase::STATUS, tr("Datei nicht gefunden"));
        return;
    }
    startPlayerCore(true);
    // A listen once it is heard: a playback that no sound server takes counts nothing.
    pendingListenUrl = episode.data(kalvoroDataModel::EpisodeUrlRole).toString();
    pendingListenPodcast = podcastId;
    QByteArray local = QFile::encodeName(file);
    if (!player->PlayFile(local.data())) {
        emit info(playerWidgetBase::STATUS, tr("Datei nicht abspielbar"));
        return;
    }
    if (outputDevice)
        player->SetOutputDevice(outputDevice);
    startFile();
}

void audioPlayer::countPendingListen()
{
    if (pendingListenUrl.isEmpty())
        return;
    Database::instance()->increasePodcastFolgeListenCount(pendingListenUrl);
    auto* record = new playerTracking();
    record->playStart(pendingListenPodcast);
    delete record;
    pendingListenUrl.clear();
    pendingListenPodcast.clear();
}

void audioPlayer::onOutputStarted()
{
    if (sender() == outputDevice && player && outputDevice->attachedTo == player)
        countPendingListen();
}

void audioPlayer::seek(int seconds)
{
    seconds = std::max(0, seconds); // "<<" within the first 15 s: the start
    if (!player) {
        // Paused: the next play of the file resumes there (the bar's slider shows it, and the replay
        // seeks to the slider's value). A position at or past the end is refused, as the reader does.
        if (resumePosition >= 0.0 && seconds < resumeDuration) {
            resumePosition = double(seconds);
            emit timeChanged(seconds, int(resumeDuration));
        }
        return;
    }
    // Streams cannot seek; the player core refuses a position outside the file.
    if (player->IsSeekable()) {
        const bool resume = resumePosition >= 0.0 && std::fabs(resumePosition - seconds) < 1.0;
        if (fileStartPending)
            fileStartAt = resume ? resumePosition : double(seconds);
        else if (resume)
            player->seekTo(resumePosition);
        else
            player->seek(seconds);
    }
    resumePosition = -1.0;
}
