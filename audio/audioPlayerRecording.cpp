// The recording side of the playback front end: planned recordings (the recorder), on-touch
// recordings (the window), file names, the writer and its parts, and the row's status.
#include "audio/audioPlayer.h"

#include "audio/CAudioPlay.h"
#include "audio/LeftRecordingFiles.h"
#include "audio/MAC_FileWrite.h"
#include "audio/RecordingFileMark.h"
#include "audio/cWavOutput.h"
#include "base/AsciiDate.h"
#include "base/Clock.h"
#include "base/PlayerDaemonBase.h"
#include "data/CanonicalName.h"
#include "data/Database.h"
#include "data/RecordingJournal.h"
#include "data/RecordingRowWrites.h"
#include "data/RecordingStatus.h"
#include "data/kalvoroDataModel.h"
#include "data/settingsBase.h"
#include "platform/FreeFileName.h"

#include <QElapsedTimer>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

namespace {
int gFirstReopenMs = 2000;
int gMaxReopenMs = 30000;
// A stream that ran this long counts as back: the next drop waits the first delay again.
constexpr qint64 kStableStreamMs = 60000;

qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}
}

void audioPlayer::setReopenDelays(int firstMs, int maxMs)
{
    gFirstReopenMs = qMax(1, firstMs);
    gMaxReopenMs = qMax(gFirstReopenMs, maxMs);
}

audioPlayer::Quality audioPlayer::recordingQualityTable(int quality)
{
    static const Quality table[] = {
        {256, 48000, true}, {196, 44000, false}, {196, 44000, true}, {128, 44000, false}, {128, 44000, true},
        {96, 32000, false}, {96, 32000, true},   {64, 16000, false}, {64, 16000, true},
    };
    if (quality < 1 || quality > 9)
        return {256, 48000, false};
    return table[quality - 1];
}

int audioPlayer::recordingAutoCutTable(int setting)
{
    static const int table[] = {0, 300, 600, 900, 1800, 3600, 5400};
    if (setting < 0 || setting > 6)
        return -1;
    return table[setting];
}

QString audioPlayer::recordingBaseName(const QModelIndex& recording)
{
    QString title = recording.data(kalvoroDataModel::NameRole).toString();
    if (title.isEmpty())
        title = recording.data(kalvoroDataModel::StationNameRole).toString();
    const QString date =
        AsciiDate::format(recording.data(kalvoroDataModel::StartTimeRole).toDateTime(), QStringLiteral("yyyy-MM-dd"));
    const QString pattern =
        settingsBase::getRecordingFileNameFormat() == 0 ? QStringLiteral("%1 - %2") : QStringLiteral("%2 - %1");
    QString name = pattern.arg(date, title);
    const int parts = recording.data(kalvoroDataModel::NumberOfPartsRole).toInt();
    if (parts > 1)
        name +=
            QStringLiteral(" Teil %1 von %2").arg(recording.data(kalvoroDataModel::CurrentPartRole).toInt()).arg(parts);
    return CanonicalName::make(name);
}

void audioPlayer::finishRunningRow(int status)
{
    logPlannedEnd(status);
    RecordingRowWrites::finish(plannedId, status);
}

void audioPlayer::logPlannedEnd(int status)
{
    if (plannedId.isEmpty() || endLogged)
        return;
    endLogged = true;
    PlayerDaemonBase::AddToLog(QStringLiteral("aufnahme %1 beendet mit %2 (%3)")
                                   .arg(plannedId)
                                   .arg(status)
                                   .arg(RecordingStatus::text(status)));
}

void audioPlayer::logStreamUnreachable()
{
    if (plannedId.isEmpty() || openFailureLogged || plannedEnded)
        return;
    openFailureLogged = true;
    const int status = recordingEndStatus();
    PlayerDaemonBase::AddToLog(
        QStringLiteral("aufnahme %1: Stream nicht erreichbar, endet mit %2").arg(plannedId).arg(status));
    // What it ends with is known now; a recorder that dies before the end leaves it to the judge.
    RecordingJournal::Entry cause;
    cause.op = QStringLiteral("cause");
    cause.id = plannedId;
    cause.status = status;
    RecordingJournal::append(cause);
}

// ---- planned recordings (the recorder)

void audioPlayer::startPlannedRecording(QString id)
{
    plannedId = id;
    connect(Database::instance(), &Database::localrecordingsDetailResp, this, &audioPlayer::onStartLocalRecordingResp,
            Qt::UniqueConnection);
    Database::getLocalrecordingsDetails(id);
}

void audioPlayer::takeOverPlannedRecording(QString id)
{
    takenOver = true;
    startPlannedRecording(id);
}

void audioPlayer::onStartLocalRecordingResp(QModelIndex index)
{
    if (!sameId(index.data(kalvoroDataModel::IdRole).toString(), plannedId))
        return;
    recordingIndex = index;
    disconnect(Database::instance(), &Database::localrecordingsDetailResp, this,
               &audioPlayer::onStartLocalRecordingResp);
    const QDateTime now = Clock::now();
    const QDateTime start = index.data(kalvoroDataModel::StartTimeRole).toDateTime();
    // Files of an earlier run stay: new ones are numbered after them. A recorder that went away
    // may have left files whose rows never reached the store: they count as earlier files too.
    // A planned row whose start has passed may have some as well (its mark "running" was lost):
    // it goes on from them, or is judged by them, as a row taken over.
    LeftRecordingFiles::Files files;
    if (takenOver || !(now < start)) {
        files = LeftRecordingFiles::adopt(index);
        earlierFiles = files.count;
        fileCounter = files.lastIndex;
        earlierFileNames = files.all;
        if (!takenOver && files.count > 0) {
            takenOver = true;
            PlayerDaemonBase::AddToLog(
                QStringLiteral("aufnahme %1: %2 Dateien einer frueheren Aufnahme, wird fortgesetzt")
                    .arg(plannedId)
                    .arg(files.count));
        }
    } else {
        earlierFiles = Database::instance()->recordingFileCount(plannedId, &fileCounter);
        if (earlierFiles > 0)
            earlierFileNames = Database::instance()->getRecordingFilesFromRecording(plannedId);
    }
    const QDateTime end = index.data(kalvoroDataModel::EndTimeRole).toDateTime();
    if (end < now) {
        plannedEnded = true;
        // A row taken over keeps what its files say; only a row never begun has missed its time.
        if (takenOver) {
            finishRunningRow(files.count > 0 ? LeftRecordingFiles::statusFromFiles(files.all, end)
                                             : recordingEndStatus());
        } else {
            finishRunningRow(RecordingStatus::TimePassed);
        }
        deleteLater();
        return;
    }
    resumedLate = takenOver && !(now < start);
    RecordingRowWrites::markRunning(plannedId);
    mode = 0;
    playChannel(index.data(kalvoroDataModel::StationIdRole));
    watchRecording();
}

void audioPlayer::watchRecording()
{
    if (plannedEnded)
        return;
    const QDateTime now = Clock::now();
    beginPlannedIfDue(now);
    // The end time is read from the row each time, so a changed end takes effect.
    const QDateTime end = recordingIndex.data(kalvoroDataModel::EndTimeRole).toDateTime();
    if (!(end < now)) {
        // A stream that dropped or ended early while recording is opened again; the writer
        // writes on into the recording's file.
        const bool running = player && player->isRunning();
        streamWasUp = streamWasUp || running;
        // Only a stream that was up has dropped; one that never came is left to fail as before.
        if ((mode == 1 || mode == 2) && streamWasUp && !reopening && !openThread && !running)
            scheduleReopen();
        else if (mode == 2 && player && player->isRunning() && reopenDelayMs > 0
                 && monotonicMs() - streamStartedMs > kStableStreamMs)
            reopenDelayMs = 0;
        // Once a second, and at the start or the end itself when it comes sooner: the recording
        // begins and ends on time, not up to a second late.
        qint64 nextMs = qBound<qint64>(50, now.msecsTo(end) + 1, 1000);
        const QDateTime start = recordingIndex.data(kalvoroDataModel::StartTimeRole).toDateTime();
        if (mode != 2 && now < start)
            nextMs = qMin(nextMs, now.msecsTo(start) + 1);
        QTimer::singleShot(int(nextMs), this, &audioPlayer::watchRecording);
        return;
    }
    endPlannedRecording();
}

void audioPlayer::beginPlannedIfDue(const QDateTime& now)
{
    if (plannedId.isEmpty() || plannedEnded || mode != 1
        || !(recordingIndex.data(kalvoroDataModel::StartTimeRole).toDateTime() < now))
        return;
    const QString base = recordingBaseName(recordingIndex);
    PlayerDaemonBase::AddToLog(QStringLiteral("start recording ") + base);
    startRecording(base, 0);
    mode = 2;
    // Begun: a recorder that dies from here on leaves files (or a cause) to judge it by.
    RecordingJournal::strikeNotes(plannedId, QStringLiteral("taken"));
}

void audioPlayer::scheduleReopen()
{
    reopening = true;
    // Before the start nothing of the recording is lost yet.
    connectionLost = connectionLost || mode == 2;
    reopenDelayMs = reopenDelayMs == 0 ? gFirstReopenMs : qMin(2 * reopenDelayMs, gMaxReopenMs);
    PlayerDaemonBase::AddToLog(
        QStringLiteral("Verbindung zum Sender verloren, neuer Versuch in %1 ms: ").arg(reopenDelayMs) + plannedId);
    QTimer::singleShot(reopenDelayMs, this, &audioPlayer::reopenLostStream);
}

void audioPlayer::reopenLostStream()
{
    if (plannedEnded || !reopening)
        return;
    // The old player core goes without a word to the writer: its file stays open.
    if (CAudioPlay* old = player) {
        player = nullptr;
        disconnect(old, nullptr, this, nullptr);
        old->DetachDevices();
        old->Stop();
        old->deleteLater();
    }
    streamStartedMs = monotonicMs();
    startOpening(url, recordingIndex.data(kalvoroDataModel::StationNameRole).toString());
}

int audioPlayer::recordingEndStatus() const
{
    // Finished only when something was recorded; a stream that never delivered is a failure,
    // unless an earlier run of the recording left files.
    if (mode != 2 || filesMade.load() == 0) {
        if (earlierFiles > 0)
            return RecordingStatus::ConnectionLost;
        // No folder took the file: the stream may well have been there.
        return fileNotCreated ? RecordingStatus::UnknownError : RecordingStatus::StreamUnreachable;
    }
    if (storageFull)
        return RecordingStatus::FinishedDiskFull;
    // Lost for a while, a part that no folder took, stopped before its end time (the recorder was
    // told to quit), or carried on from a recorder that went away: not run whole.
    if (connectionLost || fileNotCreated || plannedStoppedEarly() || earlierFiles > 0 || resumedLate)
        return RecordingStatus::ConnectionLost;
    return RecordingStatus::Finished;
}

bool audioPlayer::plannedStoppedEarly() const
{
    return !plannedId.isEmpty() && !plannedEnded;
}

void audioPlayer::endPlannedRecording()
{
    plannedEnded = true;
    const int status = recordingEndStatus();
    logPlannedEnd(status);
    RecordingRowWrites::finish(plannedId, status);
    stop();
    deleteLater();
}

// ---- on-touch recordings (the window)

void audioPlayer::startOnTouchRecording(QString id)
{
    requestedOnTouchId = id;
    connect(Database::instance(), &Database::localrecordingsDetailResp, this, &audioPlayer::onStartOnTouchRecordingResp,
            Qt::UniqueConnection);
    Database::getLocalrecordingsDetails(id);
}

void audioPlayer::onStartOnTouchRecordingResp(QModelIndex index)
{
    if (!sameId(index.data(kalvoroDataModel::IdRole).toString(), requestedOnTouchId))
        return;
    disconnect(Database::instance(), &Database::localrecordingsDetailResp, this,
               &audioPlayer::onStartOnTouchRecordingResp);
    requestedOnTouchId.clear();
    // A recording still running is finished before its row is forgotten.
    if (recordingOpen) {
        stopRecording();
        onRecordingFinished();
    }
    recordingIndex = index;
    startRecording(recordingBaseName(index), 0);
    mode = 2;
}

void audioPlayer::stopRecording()
{
    // A row whose lookup has not answered (the store did not give it back) never starts: the
    // recording ends here, and the row says it was not made.
    if (!requestedOnTouchId.isEmpty()) {
        disconnect(Database::instance(), &Database::localrecordingsDetailResp, this,
                   &audioPlayer::onStartOnTouchRecordingResp);
        const QString id = requestedOnTouchId;
        requestedOnTouchId.clear();
        RecordingRowWrites::finishWithEnd(id, RecordingStatus::UnknownError,
                                          AsciiDate::format(Clock::now(), QStringLiteral("yyyyMMddhhmmss")),
                                          [id] { Database::instance()->removeLocalRecordingFromHash(id); });
        if (!recordingOpen)
            emit recordingFinished();
    }
    // Detaching closes the writer's file; its notice finishes the row.
    if (writer && player)
        player->RemoveOutputDevice(writer);
    // A recording that still waits for its stream (none plays yet, or its opening failed) has
    // no file to close: it ends all the same.
    onRecordingFinished();
}

// ---- the writer

bool audioPlayer::startRecording(QString baseName, int fallback)
{
    const bool mp3 = settingsBase::getRecordingFileFormat() == QLatin1String("MP3");
    const QString ext = mp3 ? QStringLiteral("mp3") : QStringLiteral("wav");
    // The names are made from the cleaned folder: a folder typed with a trailing slash must not
    // give a second spelling of a file's name.
    const QString folder =
        QDir::cleanPath(fallback ? settingsBase::getDefaultFolder() : settingsBase::getRecordingFolder());
    fileTemplate = folder + QLatin1Char('/') + baseName + QStringLiteral("%1.") + ext;
    firstFilePath = folder + QLatin1Char('/') + baseName + QStringLiteral(".") + ext;
    // A recording's files take rising numbers of its name row: a row taken over goes on after the
    // files it has, so that whoever adopts files left without rows finds its further ones.
    int from = 0;
    for (const QString& earlier : qAsConst(earlierFileNames))
        from = qMax(from, FreeFileName::numberOf(firstFilePath, QDir::cleanPath(earlier)) + 1);
    const QString fileName = FreeFileName::firstFree(firstFilePath, QString(), from);
    PlayerDaemonBase::AddToLog(QStringLiteral("audioPlayer::startRecording aufnahme starten...") + fileName);

    if (!fallback) {
        QFile probe(fileName);
        if (probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            probe.close();
            probe.remove();
        } else {
            PlayerDaemonBase::AddToLog(QStringLiteral("audioPlayer::startRecording unable to write to ") + fileName
                                       + QStringLiteral(". Retry with fallback..."));
            startRecording(baseName, 1);
            return true;
        }
    }

    const Quality quality = recordingQualityTable(settingsBase::getRecordingQuality());
    const QByteArray local = QFile::encodeName(fileName);
    MAC_FileWrite* w = mp3 ? new MAC_FileWrite(local.constData(), 1, quality.kbps, quality.hz, quality.vbr)
                           : new MAC_FileWrite(local.constData(), 2);
    // A name taken meanwhile (another recording of the same name) moves on in this row.
    w->setNameRow(firstFilePath);

    // The window's earlier writer has done its work by now.
    if (writer && writer != outputDevice)
        releaseWriter(writer);
    filesMade = 0;
    recordingOpen = true;

    // The row is the recording's that this writer was made for, also when its notice arrives
    // after the window has started the next recording.
    const QString recordingId = recordingIndex.data(kalvoroDataModel::IdRole).toString();
    // Counted where the file is made, so a finish that overtakes the queued notice still knows;
    // marked there too, before its first sound, with the row it belongs to.
    connect(
        w, &cOutputDevice::FileCreated, this,
        [this, recordingId](QString name) {
            if (QFileInfo::exists(name)) {
                markFile(name, recordingId);
                ++filesMade;
            }
        },
        Qt::DirectConnection);
    connect(w, &cOutputDevice::FileCreated, this,
            [this, recordingId](QString name) { registerFile(recordingId, name); });
    connect(w, &cOutputDevice::Error, this, &audioPlayer::onError);
    // A file closed on the player thread is a part change (auto-cut, full WAV); the final close
    // (detach, reset, deletion) happens on this thread.
    QThread* own = thread();
    connect(
        w, &cOutputDevice::RecordingFinished, this,
        [this, w, own] {
            if (QThread::currentThread() != own || w != writer)
                return;
            onRecordingFinished();
        },
        Qt::DirectConnection);

    const int cut = recordingAutoCutTable(settingsBase::getRecordingAutoCut());
    if (cut >= 0)
        autoCutSeconds = cut;
    if (autoCutSeconds > 0) {
        // Cut on the writing thread, right at the second that passes the part length: from
        // here a queued check would let a fast stream run on for seconds into the part.
        const int partSeconds = autoCutSeconds;
        const QString first = firstFilePath;
        connect(
            w, &cOutputDevice::FileSizeChanged, this, [w, partSeconds, first] { cutPartIfDue(w, partSeconds, first); },
            Qt::DirectConnection);
    }

    // The writer stays known even when no player runs yet, so parts are still cut once the
    // recorder's stream starts with it as the output device.
    writer = w;
    if (!outputDevice)
        outputDevice = w;
    if (player)
        player->SetOutputDevice(w);
    return true;
}

void audioPlayer::releaseWriter(cOutputDevice* old)
{
    if (!old || old == outputDevice)
        return;
    disconnect(old, nullptr, this, nullptr);
    if (player)
        player->RemoveOutputDevice(old);
    if (old == writer)
        writer = nullptr;
    old->deleteLater();
}

QString audioPlayer::nextFreeFileName(cOutputDevice* device, const QString& firstPath)
{
    // The extension actually written (a WAV fall-back of an MP3 recording keeps ".wav").
    const QString current = device ? device->fileName() : QString();
    QString ext = QFileInfo(current).suffix();
    if (ext.isEmpty())
        ext = QFileInfo(firstPath).suffix();
    // After the current part's number: a gap below it (a file the user removed) is never filled,
    // so a recording's numbers rise.
    return FreeFileName::firstFree(firstPath, ext, FreeFileName::numberOf(firstPath, current) + 1);
}

void audioPlayer::markFile(const QString& path, const QString& recordingId)
{
    int error = 0;
    if (RecordingFileMark::mark(path, recordingId, &error) != RecordingFileMark::Result::Failed)
        return;
    // Noted beside the store: whoever adopts files left without rows judges this one by its name
    // and times, as in a folder that keeps no marks.
    PlayerDaemonBase::AddToLog(
        QStringLiteral("aufnahme %1: Datei nicht markiert (%2): ").arg(recordingId, qt_error_string(error)) + path);
}

bool audioPlayer::cutPartIfDue(cOutputDevice* device, int partSeconds, const QString& firstPath)
{
    if (!device || partSeconds <= 0 || device->recordedSeconds() <= partSeconds)
        return false;
    device->setFileName(nextFreeFileName(device, firstPath));
    return true;
}

void audioPlayer::onFileCreated(QString filename)
{
    registerFile(recordingIndex.data(kalvoroDataModel::IdRole).toString(), filename);
}

void audioPlayer::registerFile(const QString& recordingId, const QString& filename)
{
    // A name the writer could not make gets no row.
    if (!QFileInfo::exists(filename))
        return;
    RecordingRowWrites::addFile(recordingId, filename, ++fileCounter);
    PlayerDaemonBase::AddToLog(QStringLiteral("audioPlayer::onFileCreated ...") + filename);
}

void audioPlayer::onFileSizeChanged()
{
    if (!writer || autoCutSeconds <= 0)
        return;
    if (sender() && sender() != writer)
        return;
    cutPartIfDue(writer, autoCutSeconds, firstFilePath);
}

void audioPlayer::onRecordingFinished()
{
    // Detach, reset and stop may each report the end; the row is finished once.
    if (!recordingOpen)
        return;
    recordingOpen = false;
    const int status = recordingEndStatus();
    const QString id = recordingIndex.data(kalvoroDataModel::IdRole).toString();
    // The lists reload once the row says so.
    auto reload = [id] { Database::instance()->removeLocalRecordingFromHash(id); };
    // An on-touch recording ends now; a planned one keeps its planned end, also when it was
    // stopped before it (its status says so).
    if (plannedId.isEmpty()) {
        RecordingRowWrites::finishWithEnd(id, status, AsciiDate::format(Clock::now(), QStringLiteral("yyyyMMddhhmmss")),
                                          reload);
    } else {
        logPlannedEnd(status);
        // Stopped before its end: the recorder quits. When the store does not take this before
        // the process goes, the row stays running and the next recorder records it on.
        if (plannedStoppedEarly())
            RecordingRowWrites::finishAtQuit(id, status, reload);
        else
            RecordingRowWrites::finish(id, status, reload);
    }
    if (mode == 2)
        mode = 1;
    emit recordingFinished();
}

void audioPlayer::onOutputRestored()
{
    auto* sound = qobject_cast<cWavOutput*>(outputDevice);
    if (sender() == outputDevice && sound && !sound->isUnheard() && player)
        emit info(playerWidgetBase::STATUS, codecName);
}

void audioPlayer::onError(int err)
{
    if (err == cWavOutput::kOutputStalled) {
        // No sound server hears the playback (the output says why in the log): shown as a stream
        // that fails. A file or an episode stops there, where it was heard, for a later Play, and
        // is not taken as heard to its end; a station waits for a server (onOutputRestored).
        if (sender() != outputDevice)
            return;
        // The output's state is the current one: a notice of a playback since replaced stops nothing.
        auto* sound = qobject_cast<cWavOutput*>(outputDevice);
        if (sound && sound->state() == cWavOutput::State::Unheard && player && sound->attachedTo == player)
            stop();
        emit info(playerWidgetBase::STATUS, tr("stream nicht erreichbar"));
        return;
    }
    if (err != 2)
        return;
    auto* device = qobject_cast<cOutputDevice*>(sender());
    if (!device)
        return;
    const QString name = device->fileName();
    emit info(playerWidgetBase::RECORDERROR, tr("Datei kann nicht geschrieben werden. ") + name);
    PlayerDaemonBase::AddToLog(QStringLiteral("audioPlayer::onError ...") + name);
    const auto* fileWriter = qobject_cast<MAC_FileWrite*>(device);
    // A writer that could not even make its file (neither the recording folder nor the fallback
    // took it) records nothing more: the row says so, not that the stream failed.
    const bool created = !name.isEmpty() && QFileInfo::exists(name);
    if (!created) {
        fileNotCreated = true;
        PlayerDaemonBase::AddToLog(
            QStringLiteral("aufnahme %1: keine Datei angelegt, Ordner nicht beschreibbar: %2")
                .arg(recordingIndex.data(kalvoroDataModel::IdRole).toString(), QFileInfo(name).absolutePath()));
    }
    // A full disk ends a planned recording at once: what is in the file stays, the row says why.
    if (fileWriter && !plannedId.isEmpty() && !plannedEnded && mode == 2 && (fileWriter->storageFull() || !created)) {
        storageFull = fileWriter->storageFull();
        endPlannedRecording();
    }
}
