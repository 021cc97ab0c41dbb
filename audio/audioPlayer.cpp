#include "audio/audioPlayer.h"

#include "audio/CAudioPlay.h"
#include "audio/MAC_HTTPRead.h"
#include "audio/TitleText.h"
#include "audio/cOutputDevice.h"
#include "audio/cWavOutput.h"
#include "audio/openUrlThread.h"
#include "audio/playerTracking.h"
#include "base/Clock.h"
#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "data/RowValue.h"
#include "data/kalvoroDataModel.h"
#include "data/testMaster.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <cmath>

namespace {
// Well below the web interface's transfer timeout (30 s): a listener should not stare at
// "Lade..." for longer than this.
int gStationDetailWaitMs = 10000;
}

void audioPlayer::setStationDetailWait(int ms)
{
    gStationDetailWaitMs = qMax(1, ms);
}

int audioPlayer::stationDetailWait()
{
    return gStationDetailWaitMs;
}

bool audioPlayer::sameId(const QString& a, const QString& b)
{
    bool okA = false;
    bool okB = false;
    const qint64 na = a.toLongLong(&okA);
    const qint64 nb = b.toLongLong(&okB);
    if (okA && okB)
        return na == nb;
    return a == b;
}

audioPlayer::audioPlayer(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("audioPlayer"));
    qRegisterMetaType<playerWidgetBase::INFOTYPE>("playerWidgetBase::INFOTYPE");
    stationDetailTimer = new QTimer(this);
    stationDetailTimer->setSingleShot(true);
    connect(stationDetailTimer, &QTimer::timeout, this, &audioPlayer::onStationDetailOverdue);
}

audioPlayer::~audioPlayer()
{
    disconnect(this, nullptr, nullptr, nullptr);
    stop();
    if (openThread) {
        // Its end is no longer of interest; the thread object goes with us.
        openThread->wait();
        delete openThread;
        openThread = nullptr;
    }
    if (writer && writer != outputDevice)
        releaseWriter(writer);
    writer = nullptr;
    if (outputDevice)
        outputDevice->deleteLater();
    outputDevice = nullptr;
}

void audioPlayer::resetDisplay(const QString& loadingText)
{
    emit info(playerWidgetBase::STATUS, loadingText);
    emit info(playerWidgetBase::BITRATE, QString());
    onTitleChanged(QString());
    onTimeChanged(0, 0);
}

void audioPlayer::startPlayerCore(bool fileEnd)
{
    player = new CAudioPlay();
    player->Init();
    endOfFileReached = false;
    connect(player, &CAudioPlay::timeChanged, this, &audioPlayer::onTimeChanged);
    connect(player, &CAudioPlay::titleChanged, this, &audioPlayer::onTitleChanged);
    connect(player, &CAudioPlay::streamParamsChanged, this, &audioPlayer::onStreamParamsChanged);
    if (fileEnd)
        connect(player, &CAudioPlay::endOfFile, this, &audioPlayer::onEndOfFile);
    // The sound output says when it gives up (the recorder's writer has its own connection).
    if (auto* sound = qobject_cast<cWavOutput*>(outputDevice)) {
        connect(sound, &cOutputDevice::Error, this, &audioPlayer::onError, Qt::UniqueConnection);
        connect(sound, &cOutputDevice::OutputRestored, this, &audioPlayer::onOutputRestored, Qt::UniqueConnection);
        connect(sound, &cOutputDevice::OutputStarted, this, &audioPlayer::onOutputStarted, Qt::UniqueConnection);
    }
}

void audioPlayer::dropPlayLookups()
{
    stationDetailTimer->stop();
    // Nothing waits: leave the store alone (it may be gone already at the end of the process).
    if (requestedStationId.isEmpty() && requestedRecordingId.isEmpty())
        return;
    Database* db = Database::instance();
    disconnect(db, &Database::stationDetailResp, this, &audioPlayer::onPlayChannelResp);
    disconnect(db, &Database::cloudrecordingsDetailResp, this, &audioPlayer::onPlayCloudRecordingResp);
    disconnect(db, &Database::localrecordingsDetailResp, this, &audioPlayer::onPlayLocalRecordingResp);
    requestedStationId.clear();
    requestedRecordingId.clear();
}

// ---- stations and stream URLs

void audioPlayer::playChannel(QVariant stationId)
{
    stop();
    if (outputDevice)
        outputDevice->DeInit();
    resetDisplay(tr("Lade..."));
    requestedStationId = stationId.toString();
    connect(Database::instance(), &Database::stationDetailResp, this, &audioPlayer::onPlayChannelResp,
            Qt::UniqueConnection);
    stationDetailTimer->start(gStationDetailWaitMs);
    Database::getStationDetails(requestedStationId);
}

bool audioPlayer::awaitsStationDetails() const
{
    return stationDetailTimer->isActive();
}

bool audioPlayer::playsStation(const QString& stationId) const
{
    // A wait for details that has ended shows the station as unreachable: it does not play.
    if (!requestedStationId.isEmpty())
        return awaitsStationDetails() && sameId(requestedStationId, stationId);
    // A stream that failed to open, or ended, leaves its player core behind without a thread.
    return player && (openThread || player->isRunning()) && sameId(playingStationId, stationId);
}

void audioPlayer::onStationDetailOverdue()
{
    // The portal did not answer for this station (held, failed, or answered for another id).
    // The lookup stays connected: should its answer still come, the station plays then.
    if (!requestedStationId.isEmpty()) {
        emit info(playerWidgetBase::STATUS, tr("stream nicht erreichbar"));
        logStreamUnreachable();
        // A live recording that waits for this station's sound would wait on unseen.
        if (plannedId.isEmpty() && recordingOpen && !player)
            stopRecording();
    }
}

void audioPlayer::onPlayChannelResp(QModelIndex index)
{
    // A lookup of another station (a detail pane, an earlier click) is not ours.
    if (!sameId(index.data(kalvoroDataModel::IdRole).toString(), requestedStationId))
        return;
    disconnect(Database::instance(), &Database::stationDetailResp, this, &audioPlayer::onPlayChannelResp);
    requestedStationId.clear();
    stationDetailTimer->stop();
    if (openThread) {
        emit info(playerWidgetBase::STATUS, tr("...nicht so hektisch..."));
        return;
    }

    QString streamUrl;
    if (index.data(kalvoroDataModel::IdRole).toString().toLongLong() < 0) {
        streamUrl = index.data(kalvoroDataModel::StreamsRole).toString();
        streamId = QVariant();
    } else {
        const QJsonObject streams = index.data(kalvoroDataModel::StreamsRole).toJsonObject();
        QJsonArray list = streams.value(QStringLiteral("stream")).toArray();
        if (list.isEmpty())
            list = QJsonArray{streams.value(QStringLiteral("stream")).toObject()};
        QStringList urls;
        QStringList ids;
        for (const QJsonValue& v : qAsConst(list)) {
            const QJsonObject s = v.toObject();
            urls << s.value(QStringLiteral("url")).toString();
            ids << RowValue::idText(s.value(QStringLiteral("id")));
        }
        streamUrl = urls.value(0);
        streamId = ids.value(0);
    }
    // A play path that ran meanwhile without stopping leaves no second player behind.
    if (player)
        stop();
    playingStationId = index.data(kalvoroDataModel::IdRole).toString();
    startOpening(streamUrl, index.data(kalvoroDataModel::NameRole).toString());
}

void audioPlayer::startOpening(const QString& streamUrl, const QString& name)
{
    auto* thread = new openUrlThread();
    openThread = thread;
    thread->url = streamUrl;
    url = streamUrl;
    emit info(playerWidgetBase::STATUS, tr("Lade ") + name + QStringLiteral("..."));
    startPlayerCore(false);
    thread->player = player;
    connect(thread, &QThread::finished, this, &audioPlayer::onOpenThreadFinished);
    thread->start(QThread::InheritPriority);
}

void audioPlayer::playExternUrl(QModelIndex index)
{
    if (openThread) {
        emit info(playerWidgetBase::STATUS, tr("...nicht so hektisch..."));
        return;
    }
    // The caller stops first; a playback left running would otherwise play on unowned.
    if (player)
        stop();
    streamId = QVariant();
    startOpening(index.data(kalvoroDataModel::LinkRole).toString(), index.data(kalvoroDataModel::NameRole).toString());
    onTitleChanged(QString());
}

void audioPlayer::onOpenThreadFinished()
{
    auto* thread = qobject_cast<openUrlThread*>(sender());
    if (thread)
        thread->deleteLater();
    // Only the opening of the current player core starts it; an older one ended by a stop
    // must not start whatever plays now.
    const bool current = thread && thread == openThread && thread->player == player;
    if (thread == openThread)
        openThread = nullptr;
    if (!abortOpen && player && current) {
        if (!player->Start(0, 0)) {
            emit info(playerWidgetBase::STATUS, tr("stream nicht erreichbar"));
            // A reopen that fails says so in its own line.
            if (!reopening)
                logStreamUnreachable();
            // A live recording of this stream records nothing: it ends now, not at the next press.
            if (plannedId.isEmpty() && recordingOpen)
                stopRecording();
        } else {
            if (streamId.isValid()) {
                delete tracking;
                tracking = new playerTracking();
                trackingStarted = false;
            }
            if (reopening) {
                // A planned recording's stream came back: its writer goes on in the same file.
                player->ContinueOutputDevice(outputDevice);
                if (writer != outputDevice)
                    player->ContinueOutputDevice(writer);
            } else {
                if (outputDevice)
                    player->SetOutputDevice(outputDevice);
                // A live recording started while the station was still looked up records from
                // the first sound (one attached during the opening is attached already).
                if (recordingOpen && writer && writer != outputDevice)
                    player->SetOutputDevice(writer);
            }
        }
    }
    if (current)
        reopening = false;
    if (!openThread)
        abortOpen = false;
}

void audioPlayer::playStream(QVariant id, QString streamUrl)
{
    if (player)
        stop();
    streamId = id;
    url = streamUrl;
    player = new CAudioPlay();
    player->setObjectName(id.toString() + QStringLiteral("audioPlay"));
    player->Init();
    endOfFileReached = false;
    connect(player, &CAudioPlay::titleChanged, this, &audioPlayer::onTitleChanged);
    connect(player, &CAudioPlay::streamParamsChanged, this, &audioPlayer::onStreamParamsChanged);
    player->Open(streamUrl);
    if (outputDevice)
        player->SetOutputDevice(outputDevice);
}

void audioPlayer::play(QModelIndex index)
{
    const int type = index.data(kalvoroDataModel::ItemTypeRole).toInt();
    if (!index.data(kalvoroDataModel::ItemTypeRole).isValid())
        return;
    if (type == kalvoroDataModel::StationItem)
        playChannel(index.data(kalvoroDataModel::IdRole));
    else if (type == kalvoroDataModel::CloudRecordingItem)
        playCloudRecording(index.data(kalvoroDataModel::IdRole));
}

// ---- what every playback shares

void audioPlayer::stop()
{
    // A lookup still unanswered belongs to the playback being ended.
    dropPlayLookups();
    playingStationId.clear();
    if (!player) {
        // A planned recording between a dropped stream and its reopening: its file is finished
        // here (the writer's notice finishes the row).
        if (mode == 2 && recordingOpen && writer) {
            writer->DeInit();
            mode = 1;
        }
        return;
    }
    if (mode == 2) {
        onRecordingFinished();
        mode = 1;
    }
    while (openThread && openThread->isRunning()) {
        abortOpen = true;
        // The opening can be cancelled: its reader gives up at its next poll.
        if (openThread->player == player && player->streamReader)
            player->streamReader->Stop();
        openThread->wait(50);
    }
    disconnect(player, nullptr, this, nullptr);
    if (tracking) {
        tracking->deleteLater();
        tracking = nullptr;
    }
    CAudioPlay* p = player;
    player = nullptr;
    fileStartPending = false;
    // The sound ends now, not when the player thread has finished its delivery; a file shows
    // (and a pause resumes from) the position heard.
    resumePosition = -1.0;
    if (outputDevice && outputDevice->attachedTo == p) { // without the player thread's lock
        const double heard = outputDevice->Silence();
        // Heard before its notice came through: the episode was listened to.
        if (heard >= 0.0)
            countPendingListen();
        if (p->IsSeekable())
            resumePosition = heard;
        resumeDuration = p->GetFileDuration();
        if (resumePosition >= 0.0)
            emit timeChanged(int(std::lround(resumePosition)), int(resumeDuration));
    }
    pendingListenUrl.clear();
    pendingListenPodcast.clear();
    p->Stop();
    // The writer's file is closed now; other devices move on to the next player untouched,
    // so this one's late deletion resets nothing they serve by then.
    if (writer && p->attachedDevices().contains(writer))
        p->RemoveOutputDevice(writer);
    p->DetachDevices();
    p->deleteLater();
    emit endOfFile(endOfFileReached);
}

void audioPlayer::onEndOfFile()
{
    // Posted from the player thread: an end that a replaced player sent before its stop arrives
    // after the next play has begun, and must not end that one.
    if (sender() != player)
        return;
    endOfFileReached = true;
    stop();
}

void audioPlayer::onTimeChanged(int position, int duration)
{
    // A report at 0 during a recording (its playback just started) does not end the recording.
    if (position == 0 && !recordingOpen) {
        mode = 1;
        // A planned recording taken up after its start (taken over, or started late) records
        // from the stream's first sound, not from the next look a second later.
        beginPlannedIfDue(Clock::now());
    }
    if (tracking && !trackingStarted) {
        tracking->playStart(streamId.toString(), url);
        trackingStarted = true;
    }
    emit timeChanged(position, duration);
    emit info(playerWidgetBase::POSITION, PlayerMainBase::secToTimeString(position));
}

void audioPlayer::onTitleChanged(QString title)
{
    // Every title that is shown passes here: streams, files and episodes.
    emit info(playerWidgetBase::STREAMTITLE, TitleText::shown(title));
}

void audioPlayer::onStreamParamsChanged(QString codec_name, int bitrate, int nChannels, int samplesPerSec,
                                        int avgBytesPerSec)
{
    codecName = codec_name;
    // A playback that no server hears keeps saying so; the codec is shown once one does.
    auto* sound = qobject_cast<cWavOutput*>(outputDevice);
    if (!(sound && player && sound->attachedTo == player && sound->isUnheard()))
        emit info(playerWidgetBase::STATUS, codec_name);
    emit info(playerWidgetBase::BITRATE, QString::number(bitrate));
    emit streamParamsChanged(codec_name, bitrate, nChannels, samplesPerSec, avgBytesPerSec);
    if (gLiveStreamScanner && player)
        testMaster::SendManuellTestResult(QStringLiteral("ok"), url, streamId, codec_name, bitrate, nChannels,
                                          samplesPerSec, avgBytesPerSec);
}
