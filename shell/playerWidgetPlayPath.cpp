// The player bar's play path: a play request, the start by item type, the sequences of a
// recording group and of a podcast, and how skipping and the end of a file walk them.
#include "shell/playerWidget.h"

#include "audio/TitleText.h"
#include "data/Database.h"
#include "data/WebActions.h"
#include "data/kalvoroDataModel.h"
#include "data/podcastSeriesDataModel.h"
#include "kit/ScrollText.h"
#include "kit/ShellHooks.h"
#include "kit/customButton.h"
#include "kit/kvSlider.h"
#include "models/localRecordingsSequenceDataModel.h"
#include "shell/splashScreen.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>

namespace {
using Model = kalvoroDataModel;

// -1 for no row at all.
int itemTypeOf(const QModelIndex& index)
{
    return index.isValid() ? index.data(Model::ItemTypeRole).toInt() : -1;
}

// Whatever ended a recording, what it left on disk plays.
bool finished(const QModelIndex& recording)
{
    return Database::instance()->localRecordingPlays(recording.data(Model::IdRole).toString(),
                                                     recording.data(Model::RecordingStatusRole).toInt());
}

int lastFileOf(const QModelIndex& recording)
{
    const int files =
        Database::instance()->getRecordingFilesFromRecording(recording.data(Model::IdRole).toString()).size();
    return qMax(0, files - 1);
}

QModelIndex neighbour(const QModelIndex& index, int step)
{
    if (!index.isValid())
        return QModelIndex();
    return index.model()->index(index.row() + step, 0);
}

// The nearest file of the recording from `from` on (walking back: down to it) that is on disk; -1 for none.
int fileOnDisk(const QModelIndex& recording, int from, bool backward)
{
    const QStringList files =
        Database::instance()->getRecordingFilesFromRecording(recording.data(Model::IdRole).toString());
    for (int f = from; f >= 0 && f < files.size(); f += backward ? -1 : 1) {
        if (QFileInfo(files.at(f)).isFile())
            return f;
    }
    return -1;
}

// From a row and file of a recording group on, the first place that plays: a recording that plays, at
// a file of it on disk. Walking back, each earlier row is entered at its last file. Invalid, with
// file 0, when the walk runs out of rows.
QModelIndex walkToFileOnDisk(QModelIndex at, int* file, bool backward)
{
    while (at.isValid()) {
        if (finished(at)) {
            const int found = fileOnDisk(at, *file, backward);
            if (found >= 0) {
                *file = found;
                return at;
            }
        }
        at = neighbour(at, backward ? -1 : 1);
        *file = at.isValid() && backward ? lastFileOf(at) : 0;
    }
    return at;
}
}

void playerWidget::setPlayPathCalls(std::unique_ptr<PlayPathCalls> calls)
{
    m_calls = std::move(calls);
}

void playerWidget::playIndex(QModelIndex index, QModelIndex seqIndex)
{
    requestPlay(index, seqIndex);
}

void playerWidget::playAtStartUp()
{
    if (m_currentIndex.isValid())
        m_startUpRequest = requestPlay(m_currentIndex, m_seqIndex);
}

void playerWidget::dropStartUpPlay()
{
    if (m_startUpRequest != 0 && m_startUpRequest == m_waitingRequest)
        m_waitingRequest = 0;
    m_startUpRequest = 0;
}

void playerWidget::cancelWaitingPlay()
{
    m_waitingRequest = 0;
}

void playerWidget::takeOver()
{
    cancelWaitingPlay();
    emit playTakenOver();
}

quint64 playerWidget::requestPlay(const QModelIndex& index, const QModelIndex& seqIndex)
{
    // Numbered before anyone hears of it: a play requested from a slot of these signals is the
    // newer one and wins.
    const quint64 request = ++m_playRequests;
    m_waitingRequest = request;
    emit playTakenOver();
    emit playRequested(index, seqIndex);
    m_calls->stop();

    // Lists may be reset while the splash is up: hold the rows as persistent indexes, and play
    // nothing when one of them is gone by then.
    const QPersistentModelIndex row(index);
    const QPersistentModelIndex seq(seqIndex);
    const bool withSeq = seqIndex.isValid();
    QWidget* over = ShellHooks::instance()->mainWindow();
    auto* splash = new splashScreen(over ? over : window());
    // A splash that shows lives for seconds: a play requested meanwhile (a click, a command) is
    // the one that starts, and this one never does.
    connect(splash, &QObject::destroyed, this, [this, row, seq, withSeq, request] {
        if (request != m_waitingRequest)
            return;
        m_waitingRequest = 0;
        if (!row.isValid() || (withSeq && !seq.isValid()))
            return;
        _playIndex(row, seq);
    });
    return request;
}

void playerWidget::_playIndex(const QModelIndex& index, const QModelIndex& seqIndex)
{
    m_calls->stop();
    const bool replay = index == m_currentIndex && seqIndex == m_seqIndex;
    if (!replay)
        setIndex(index);

    const int type = itemTypeOf(index);
    switch (type) {
    case Model::StationItem:
        showButtonsFor(type);
        startStation(index);
        break;
    case Model::LocalRecordingItem:
        showButtonsFor(type);
        startRecordingGroup(index, seqIndex, replay);
        break;
    case Model::CloudRecordingItem: {
        showButtonsFor(type);
        const int resume = timeSlider->value();
        m_calls->playCloudRecording(index.data(Model::IdRole));
        if (replay)
            m_calls->seek(resume);
        break;
    }
    case Model::PodcastItem:
    case Model::SubscribedPodcastItem:
        showButtonsFor(type);
        startPodcastSequence(seqIndex, replay, true);
        break;
    case Model::ExternUrlItem:
        m_calls->playExternUrl(index);
        break;
    default:
        break; // shown, nothing to play
    }
}

void playerWidget::showButtonsFor(int itemType)
{
    switch (itemType) {
    case Model::StationItem:
        recordBtn->show();
        for (customButton* b : {skipBackBtn, skipFrontBtn, fastBackwardBtn, fastForwardBtn})
            b->hide();
        break;
    case Model::LocalRecordingItem:
    case Model::PodcastItem:
    case Model::SubscribedPodcastItem:
        recordBtn->hide();
        for (customButton* b : {skipBackBtn, skipFrontBtn, fastBackwardBtn, fastForwardBtn})
            b->show();
        break;
    case Model::CloudRecordingItem:
        recordBtn->hide();
        fastBackwardBtn->show();
        fastForwardBtn->show();
        break;
    default:
        break;
    }
}

void playerWidget::startStation(const QModelIndex& index)
{
    const QString id = index.data(Model::IdRole).toString();
    m_calls->playChannel(index.data(Model::IdRole));
    // The next start begins with this station.
    Database::SetDBSettings(QStringLiteral("recentChannel"), id);
    m_calls->post(WebActions::addToRecentSender(id));
}

void playerWidget::replaceSequenceModel(QAbstractItemModel* model)
{
    if (seqModel)
        seqModel->deleteLater();
    seqModel = model;
}

void playerWidget::startRecordingGroup(const QModelIndex& index, const QModelIndex& seqIndex, bool replay)
{
    const int resume = timeSlider->value();
    const qint64 wanted = seqIndex.isValid() ? seqIndex.data(Model::IdRole).toLongLong() : -1;
    const int startRow = seqIndex.isValid() ? seqIndex.row() : 0;

    // The model keeps only integer ids and binds each of them.
    auto* group = new localRecordingsSequenceDataModel(this);
    group->itemIds = localRecordingsSequenceDataModel::idsByStartTime(index.data(Model::GroupIdsRole).toString());
    replaceSequenceModel(group);
    group->fetchMore(QModelIndex());

    QModelIndex at = group->index(startRow, 0);
    while (at.isValid() && wanted != -1 && at.data(Model::IdRole).toLongLong() != wanted)
        at = neighbour(at, 1);
    while (at.isValid() && !finished(at))
        at = neighbour(at, 1);
    // From its first file on disk. With nothing of the group on disk it is tried all the same, so
    // that the audio player says the file is missing.
    int file = fileNumber;
    const QModelIndex onDisk = walkToFileOnDisk(at, &file, false);
    if (onDisk.isValid()) {
        at = onDisk;
        fileNumber = file;
    }
    m_seqIndex = at;
    m_currentIndex = at;
    updateSkipButtons();
    if (!at.isValid())
        return;
    upperLine->setText(TitleText::shown(at.data(Model::NameRole).toString()));
    m_calls->playLocalRecording(at.data(Model::IdRole), fileNumber);
    if (replay)
        m_calls->seek(resume);
}

void playerWidget::startPodcastSequence(const QModelIndex& seqIndex, bool replay, bool updateButtons)
{
    auto* episodes = new podcastSeriesDataModel(this);
    episodes->podcastIndex = m_currentIndex;
    replaceSequenceModel(episodes);
    episodes->fetchMore(QModelIndex());
    m_seqIndex = episodes->index(seqIndex.isValid() ? seqIndex.row() : 0, 0);

    // Without episodes yet, the detail answer starts the first one.
    if (m_seqIndex.isValid()) {
        if (!m_seqIndex.data(Model::EpisodeFileRole).toString().isEmpty()) {
            const int resume = timeSlider->value();
            m_calls->playPodcast(m_seqIndex);
            if (replay)
                m_calls->seek(resume);
        } else {
            playOrDownloadEpisode();
        }
    }
    if (updateButtons)
        updateSkipButtons();
}

void playerWidget::playOrDownloadEpisode()
{
    if (!m_seqIndex.data(Model::EpisodeFileRole).toString().isEmpty()) {
        m_calls->playPodcast(m_seqIndex);
        return;
    }
    // Not on disk: download it first; it plays when the download is done.
    lowerLine->setText(TitleText::shown(m_seqIndex.data(Model::EpisodeTitleRole).toString()));
    autoDownload = true;
    m_calls->startDownload(m_currentIndex, m_seqIndex);
}

int playerWidget::sequenceItemType() const
{
    return itemTypeOf(m_seqIndex);
}

int playerWidget::lastFileOfSequenceRow() const
{
    if (!m_seqIndex.isValid() || sequenceItemType() != Model::LocalRecordingItem)
        return 0;
    return lastFileOf(m_seqIndex);
}

QModelIndex playerWidget::skipLanding(bool backward, int* file) const
{
    *file = fileNumber;
    if (!m_seqIndex.isValid())
        return QModelIndex();
    QModelIndex at = m_seqIndex;
    if (backward) {
        if (fileNumber > 0) {
            --*file;
        } else {
            at = neighbour(m_seqIndex, -1);
            if (itemTypeOf(at) == Model::LocalRecordingItem)
                *file = lastFileOf(at);
        }
    } else if (fileNumber < lastFileOfSequenceRow()) {
        ++*file;
    } else {
        at = neighbour(m_seqIndex, 1);
        *file = 0;
    }
    // Rows with nothing recorded and files that are gone are passed over.
    if (itemTypeOf(at) == Model::LocalRecordingItem)
        at = walkToFileOnDisk(at, file, backward);
    return at;
}

void playerWidget::updateSkipButtons()
{
    if (!seqModel)
        return;
    int file = 0;
    skipBackBtn->setEnabled(skipLanding(true, &file).isValid());
    skipFrontBtn->setEnabled(skipLanding(false, &file).isValid());
}

void playerWidget::playSequenceRow()
{
    switch (sequenceItemType()) {
    case Model::LocalRecordingItem:
        upperLine->setText(TitleText::shown(m_seqIndex.data(Model::NameRole).toString()));
        m_calls->playLocalRecording(m_seqIndex.data(Model::IdRole), fileNumber);
        break;
    case Model::PodcastItem:
    case Model::SubscribedPodcastItem:
        playOrDownloadEpisode();
        break;
    default:
        break;
    }
}

void playerWidget::skip(bool backward)
{
    if (!seqModel)
        return;
    takeOver();
    int file = 0;
    const QModelIndex at = skipLanding(backward, &file);
    // With nowhere to land the sequence stays where it is, and what plays goes on to its end.
    if (at.isValid()) {
        m_seqIndex = at;
        fileNumber = file;
        playSequenceRow();
    }
    updateSkipButtons();
}

void playerWidget::onEndOfFile(bool reachedEnd)
{
    const int lastFile = lastFileOfSequenceRow();
    statusLabel->setText(tr("Abspielen beendet"));
    bitrateLabel->hide();
    if (!reachedEnd)
        return; // stopped, by the user or by a new play request
    {
        const QSignalBlocker quiet(timeSlider);
        timeSlider->setValue(0);
    }
    if (!m_seqIndex.isValid())
        return;
    if (fileNumber < lastFile) {
        ++fileNumber;
    } else {
        m_seqIndex = neighbour(m_seqIndex, 1);
        fileNumber = 0;
        if (!m_seqIndex.isValid())
            return; // the sequence is over
    }
    const int type = sequenceItemType();
    if (type == Model::LocalRecordingItem) {
        // Rows with nothing recorded and files that are gone are passed over; past the last row
        // the sequence is over.
        m_seqIndex = walkToFileOnDisk(m_seqIndex, &fileNumber, false);
        if (m_seqIndex.isValid())
            playSequenceRow();
        updateSkipButtons();
    } else if (type == Model::PodcastItem || type == Model::SubscribedPodcastItem) {
        playSequenceRow();
        updateSkipButtons();
    }
}

void playerWidget::onSkipFrontBtn()
{
    skip(false);
}

void playerWidget::onSkipBackBtn()
{
    skip(true);
}

void playerWidget::setIndex(const QModelIndex& index)
{
    autoDownload = false;
    m_currentIndex = index;
    fileNumber = 0;
    connectLogoUpdates();
    updateLogo(index);
    upperLine->setText(TitleText::shown(index.data(Model::NameRole).toString()));

    m_pendingDetailId.clear();
    const QString id = index.data(Model::IdRole).toString();
    const int type = itemTypeOf(index);
    // A row without a sequence ends where it ends: its end must not start an older podcast's or
    // group's next entry.
    if (type != Model::LocalRecordingItem && type != Model::PodcastItem && type != Model::SubscribedPodcastItem)
        m_seqIndex = QModelIndex();
    switch (type) {
    case Model::StationItem:
        m_pendingDetailId = id;
        // Shown for what it is before it plays: the menu's "Anhoeren" and Rec start it without
        // passing the dispatch, and a stream has nothing to skip or wind.
        showButtonsFor(type);
        m_calls->requestDetails(PlayPathCalls::Details::Station, id);
        break;
    case Model::ExternUrlItem:
        skipBackBtn->hide();
        skipFrontBtn->hide();
        break;
    case Model::CloudRecordingItem:
        m_pendingDetailId = id;
        m_calls->requestDetails(PlayPathCalls::Details::CloudRecording, id);
        break;
    case Model::PodcastItem:
    case Model::SubscribedPodcastItem:
        if (index.data(Model::EpisodesRole).toJsonArray().isEmpty()) {
            m_pendingDetailId = id;
            const auto kind =
                type == Model::PodcastItem ? PlayPathCalls::Details::Podcast : PlayPathCalls::Details::LocalPodcast;
            QTimer::singleShot(100, this, [this, kind, id] { m_calls->requestDetails(kind, id); });
        }
        break;
    default:
        break;
    }
}
