/*
 * Writes one podcast and its episode list to the database in short transactions driven by a
 * single-shot timer. start() copies the list and runs the first slice at once; runSlice() then
 * either arms the timer for the next slice, arms it for a retry, or ends in finish(). storeSlice()
 * works on local copies of the position and counters and moves them to the members only after its
 * commit, so a failed slice is repeated from the same episode.
 */
#include "service/PodcastEpisodeStore.h"

#include "base/AsciiDate.h"
#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "data/DbTransaction.h"
#include "data/PodcastEpisodeWriter.h"
#include "data/SqlExec.h"

#include <QSqlQuery>

namespace {
int gSliceMs = 50;

QString text(const QModelIndex& index, int role)
{
    return index.data(role).toString();
}
}

int PodcastEpisodeStore::sliceMs()
{
    return gSliceMs;
}

void PodcastEpisodeStore::setSliceMs(int ms)
{
    // At least 1 ms, so the time budget is never zero or negative.
    gSliceMs = qMax(1, ms);
}

PodcastEpisodeStore::PodcastEpisodeStore(const QModelIndex& podcast, QObject* parent)
    : QObject(parent)
    , m_podcast(podcast)
    , m_id(text(podcast, kalvoroDataModel::IdRole))
    , m_name(text(podcast, kalvoroDataModel::NameRole))
    , m_podcastId(int(podcast.data(kalvoroDataModel::IdRole).toLongLong()))
    , m_episodes(nullptr)
{
    m_slice.setSingleShot(true);
    connect(&m_slice, &QTimer::timeout, this, &PodcastEpisodeStore::runSlice);
}

PodcastEpisodeStore::~PodcastEpisodeStore()
{
    // Before the first commit there are no marks to clear, and after finish() the delete has
    // already used them.
    if (!m_marked || m_done)
        return;
    // No wait: marks that stay are harmless, only this podcast's next store reads them.
    DbTransaction tx(lockWaitMs);
    if (!tx.active())
        return;
    QSqlQuery q;
    q.prepare(QStringLiteral("update podcasts_folgen set mark_for_removal=0 where podcast_id = :id"));
    q.bindValue(QStringLiteral(":id"), m_id);
    if (SqlExec::run(q))
        tx.commit();
}

void PodcastEpisodeStore::start()
{
    // The list is copied here: the detail row may be replaced while the slices run.
    m_episodes.podcastIndex = m_podcast;
    m_episodes.fetchMore(QModelIndex());
    // A short list can be complete within this call, so finished() may be emitted before start()
    // returns; connect to it first.
    runSlice();
}

void PodcastEpisodeStore::runSlice()
{
    if (!storeSlice()) {
        // Logged once per store, however many retries follow.
        if (!m_waitLogged) {
            m_waitLogged = true;
            PlayerDaemonBase::AddToLog(QStringLiteral("podcast (%1) wird spaeter weiter gespeichert: Datenbank "
                                                      "belegt oder nicht beschreibbar")
                                           .arg(m_name));
        }
        // Successive failures wait 250, 500, 1000, 2000, 4000 and then 8000 ms each time; a slice
        // that succeeds resets this to 0.
        m_retryMs = m_retryMs == 0 ? firstRetryMs : qMin(2 * m_retryMs, maxRetryMs);
        m_slice.start(m_retryMs);
        return;
    }
    m_retryMs = 0;
    if (m_cleaned)
        finish();
    else
        m_slice.start(pauseMs);
}

bool PodcastEpisodeStore::storeSlice()
{
    QElapsedTimer slice;
    // Started before the lock is requested, so waiting for it and marking the old episodes also
    // use up the slice's time.
    slice.start();
    DbTransaction tx(lockWaitMs);
    if (!tx.active())
        return false;
    Database* db = Database::instance();
    if (!m_marked && m_podcast.isValid()) {
        db->addPodcastToLocalPodcasts(m_podcast);
        if (!db->markPodcastfolgenAsOld(m_podcast))
            return false;
    }
    // Taken over only once the slice is committed.
    int next = m_next;
    int added = m_added;
    PodcastEpisodeWriter writer;
    // At least one episode a slice, however slow the store.
    for (; next < m_episodes.total && (next == m_next || slice.elapsed() < gSliceMs); ++next) {
        const QModelIndex e = m_episodes.index(next, 0);
        const PodcastEpisodeWriter::Result result = writer.add(
            m_podcastId, text(e, kalvoroDataModel::EpisodeTitleRole), text(e, kalvoroDataModel::DescriptionRole),
            AsciiDate::format(e.data(kalvoroDataModel::EpisodeDateRole).toDateTime(), QStringLiteral("yyyy-MM-dd")),
            text(e, kalvoroDataModel::EpisodeUrlRole), QString(QLatin1String("")), 0);
        if (result == PodcastEpisodeWriter::Result::Failed)
            return false;
        if (result == PodcastEpisodeWriter::Result::Added)
            ++added;
    }
    // -1 means the delete has not run in this slice; 0 is a valid result, a delete that found
    // nothing to remove. An empty list gets here in its first slice.
    int removed = -1;
    if (next >= m_episodes.total) {
        removed = db->deleteOldPodcastfolgen(m_id);
        if (removed < 0)
            return false;
    }
    if (!tx.commit())
        return false;
    m_marked = true;
    // Released only after the commit, because a retried first slice needs the index again.
    m_podcast = QPersistentModelIndex();
    m_next = next;
    m_added = added;
    if (removed >= 0) {
        m_removed = removed;
        m_cleaned = true;
    }
    return true;
}

void PodcastEpisodeStore::finish()
{
    PlayerDaemonBase::AddToLog(QStringLiteral("alle alte folgen loeschen"));
    // Set before finished() is emitted, so a store destroyed afterwards skips the unmarking.
    m_done = true;
    // One line for the whole list: a line per episode flooded the log.
    PlayerDaemonBase::AddToLog(
        QStringLiteral("gefunden (%1) %2 folgen, davon %3 neu, %4 alte gelöscht")
            .arg(m_name, QString::number(m_episodes.total), QString::number(m_added), QString::number(m_removed)));
    emit finished();
}
