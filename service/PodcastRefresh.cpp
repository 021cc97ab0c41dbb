#include "service/PodcastRefresh.h"

#include "base/Clock.h"
#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "data/DetailModel.h"
#include "data/SqlExec.h"
#include "data/podcastManager.h"
#include "data/podcastSeriesDataModel.h"
#include "data/settingsBase.h"
#include "service/PodcastEpisodeStore.h"

#include <QJsonArray>
#include <QSqlQuery>

namespace {
int gStepMs = 1000;
// Two minutes at the normal step: beyond the lookup's own failure answer (30 s) and poll bound.
int gDetailWaitSteps = 120;

QString roleText(const QModelIndex& index, int role)
{
    return index.data(role).toString();
}
}

int PodcastRefresh::stepMs()
{
    return gStepMs;
}

void PodcastRefresh::setStepMs(int ms)
{
    gStepMs = qMax(1, ms);
}

int PodcastRefresh::detailWaitSteps()
{
    return gDetailWaitSteps;
}

void PodcastRefresh::setDetailWaitSteps(int steps)
{
    gDetailWaitSteps = qMax(1, steps);
}

PodcastRefresh::PodcastRefresh(bool active, QObject* parent)
    : QObject(parent)
    , podcastModel(nullptr)
    , m_active(active)
{
    lastPodcastUpdate = Clock::now().addDays(-1);
    m_step.setSingleShot(true);
    connect(&m_step, &QTimer::timeout, this, [this] {
        // A copy: GCC's sanitizer build warns of the member pointer called in place.
        if (const auto step = m_nextStep)
            (this->*step)();
    });
    connect(&podcastModel, &QAbstractItemModel::rowsInserted, this, &PodcastRefresh::onRowsInserted);
    connect(Database::instance(), &Database::podcastDetailResp, this, &PodcastRefresh::onPodcastDetails);
    connect(podcastManager::instance(), &cloudRecordingManager::done, this, &PodcastRefresh::onPodcastDownloadDone);
}

bool PodcastRefresh::isDue() const
{
    return lastPodcastUpdate.addSecs(CycleSeconds) < Clock::now();
}

void PodcastRefresh::arm(void (PodcastRefresh::*step)())
{
    // One pending step at a time: a finished download and the waiting step never run as two chains.
    m_nextStep = step;
    m_step.start(gStepMs);
}

void PodcastRefresh::startCycle()
{
    ++m_cycle;
    m_step.stop();
    m_nextStep = nullptr;
    // A podcast still being stored stops where it is; what it stored stays.
    delete m_store;
    m_store = nullptr;
    m_awaitedPodcast.clear();
    m_awaitedDownload.clear();
    m_skipped.clear();
    podcastRefreshPhase = false;
    podcastStepReady = false;
    podcastPos = -1;
    episodePos = 0;

    Database* db = Database::instance();
    db->clearLocalPodcastHash();
    db->clearPodcastHash();
    podcastModel.resetContent();
    podcastModel.fetchMore(QModelIndex());
    lastPodcastUpdate = Clock::now();
}

void PodcastRefresh::onRowsInserted(QModelIndex parent, int first, int last)
{
    Q_UNUSED(parent)
    Q_UNUSED(first)
    Q_UNUSED(last)
    if (!m_active)
        return;
    if (podcastModel.canFetchMore(QModelIndex())) {
        podcastModel.fetchMore(QModelIndex());
        return;
    }
    PlayerDaemonBase::AddToLog(QStringLiteral("alle podcasts gelesen, nun aktualisieren..."));
    podcastStepReady = true;
    podcastPos = 0;
    podcastRefreshPhase = true;
    getNextPodcast();
}

void PodcastRefresh::getNextPodcast()
{
    if (!podcastStepReady) {
        // Details being stored are no missing answer.
        if (!m_store && ++m_waitedSteps > gDetailWaitSteps) {
            // The lookup never answered (it gave up, or the portal named another podcast).
            PlayerDaemonBase::AddToLog(QStringLiteral("keine Infos für Podcast: ") + m_awaitedPodcast);
            m_skipped.insert(DetailKey::of(m_awaitedPodcast));
            m_awaitedPodcast.clear();
            podcastStepReady = true;
            ++podcastPos;
        }
        arm(&PodcastRefresh::getNextPodcast);
        return;
    }
    const QModelIndex row = podcastModel.index(podcastPos, 0);
    if (row.isValid()) {
        podcastStepReady = false;
        m_waitedSteps = 0;
        const QString id = roleText(row, kalvoroDataModel::IdRole);
        m_awaitedPodcast = id;
        PlayerDaemonBase::AddToLog(QStringLiteral("hole infos für Podcast: ") + id + QLatin1Char(' ')
                                   + roleText(row, kalvoroDataModel::NameRole));
        const quint64 cycle = m_cycle;
        // A cached answer comes during this call and may already have moved on.
        Database::getPodcastDetails(id);
        if (cycle == m_cycle)
            arm(&PodcastRefresh::getNextPodcast);
        return;
    }
    podcastRefreshPhase = false;
    podcastPos = 0;
    episodePos = 0;
    PlayerDaemonBase::AddToLog(QStringLiteral("podcasts aktualisiert...nun folgen prüfen"));
    arm(&PodcastRefresh::getNextPodcastFolgen);
}

void PodcastRefresh::onPodcastDetails(QModelIndex index)
{
    if (!m_active || !podcastRefreshPhase || podcastStepReady || m_awaitedPodcast.isEmpty())
        return;
    // Answers to other lookups (the window's, an earlier cycle's) pass by; the answer to this one
    // counts however the portal spells its id ("4711.0" for "4711").
    if (!DetailKey::same(roleText(index, kalvoroDataModel::IdRole), m_awaitedPodcast))
        return;
    m_awaitedPodcast.clear();
    if (index.data(kalvoroDataModel::StubRole).toBool()) {
        // The lookup failed: what is stored of this podcast stays as it is until the next cycle,
        // neither cleaned up nor downloaded.
        PlayerDaemonBase::AddToLog(QStringLiteral("keine Infos für Podcast: ")
                                   + roleText(index, kalvoroDataModel::IdRole));
        m_skipped.insert(DetailKey::of(roleText(index, kalvoroDataModel::IdRole)));
    } else {
        storeDetails(index);
        return;
    }
    podcastStepReady = true;
    ++podcastPos;
}

void PodcastRefresh::onStored()
{
    m_store->deleteLater();
    m_store = nullptr;
    podcastStepReady = true;
    ++podcastPos;
}

void PodcastRefresh::storeDetails(const QModelIndex& index)
{
    // The step stays unready until the episodes are in: the walk waits for the store.
    m_store = new PodcastEpisodeStore(index, this);
    connect(m_store, &PodcastEpisodeStore::finished, this, &PodcastRefresh::onStored);
    m_store->start();
}

void PodcastRefresh::getNextPodcastFolgen()
{
    const int mode = settingsBase::getAutodownloadPodcast();
    if (mode == 0) {
        emit downloadWalkEnded();
        return;
    }
    if (!podcastStepReady) {
        arm(&PodcastRefresh::getNextPodcastFolgen);
        return;
    }
    QString id;
    {
        QSqlQuery q;
        q.prepare(QStringLiteral("select id from podcasts order by id limit ?,1"));
        q.addBindValue(podcastPos);
        if (SqlExec::run(q) && q.next())
            id = q.value(0).toString();
    }
    if (id.isEmpty()) {
        emit downloadWalkEnded();
        return;
    }
    if (m_skipped.contains(DetailKey::of(id))) {
        ++podcastPos;
        episodePos = 0;
        arm(&PodcastRefresh::getNextPodcastFolgen);
        return;
    }

    // Only the episode at this position is read: a podcast's whole list can be long.
    const QJsonObject part = Database::localPodcastJson(id, episodePos, 1);
    const QJsonArray found =
        part.value(QStringLiteral("episodeList")).toObject().value(QStringLiteral("episode")).toArray();
    if (found.isEmpty()) {
        ++podcastPos;
        episodePos = 0;
        arm(&PodcastRefresh::getNextPodcastFolgen);
        return;
    }
    const QModelIndex details = m_partModel.put(id, part);
    podcastSeriesDataModel episodes(nullptr);
    episodes.podcastIndex = details;
    episodes.fetchMore(QModelIndex());
    const QModelIndex episode = episodes.index(0, 0);

    const QString file = roleText(episode, kalvoroDataModel::EpisodeFileRole);
    const int listened = episode.data(kalvoroDataModel::ListenCountRole).toInt();
    if (file.isEmpty() && listened == 0) {
        podcastStepReady = false;
        // The manager's key; a download of it still running from an earlier cycle ends this wait too.
        m_awaitedDownload =
            roleText(details, kalvoroDataModel::IdRole) + QLatin1Char('|') + QString::number(episodePos);
        const quint64 cycle = m_cycle;
        podcastManager::instance()->startDownload(details, episode, episodePos);
        if (cycle == m_cycle && !m_step.isActive())
            arm(&PodcastRefresh::getNextPodcastFolgen);
        return;
    }
    if (mode == 1) {
        ++podcastPos;
        episodePos = 0;
    } else {
        ++episodePos;
    }
    arm(&PodcastRefresh::getNextPodcastFolgen);
}

void PodcastRefresh::onPodcastDownloadDone(QString key, bool ok)
{
    Q_UNUSED(ok)
    if (!m_active || podcastPos == -1 || m_awaitedDownload.isEmpty() || key != m_awaitedDownload)
        return;
    m_awaitedDownload.clear();
    podcastStepReady = true;
    if (settingsBase::getAutodownloadPodcast() == 1) {
        ++podcastPos;
        episodePos = 0;
    } else {
        ++episodePos;
    }
    arm(&PodcastRefresh::getNextPodcastFolgen);
}
