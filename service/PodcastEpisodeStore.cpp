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
    m_slice.setInterval(0);
    connect(&m_slice, &QTimer::timeout, this, &PodcastEpisodeStore::storeSlice);
}

PodcastEpisodeStore::~PodcastEpisodeStore()
{
    if (!m_marked || m_done)
        return;
    QSqlQuery q;
    q.prepare(QStringLiteral("update podcasts_folgen set mark_for_removal=0 where podcast_id = :id"));
    q.bindValue(QStringLiteral(":id"), m_id);
    SqlExec::run(q);
}

void PodcastEpisodeStore::start()
{
    Database* db = Database::instance();
    db->addPodcastToLocalPodcasts(m_podcast);
    // The list is copied here: the detail row may be replaced while the slices run.
    m_episodes.podcastIndex = m_podcast;
    m_episodes.fetchMore(QModelIndex());
    db->markPodcastfolgenAsOld(m_podcast);
    m_podcast = QModelIndex();
    m_marked = true;
    storeSlice();
}

void PodcastEpisodeStore::storeSlice()
{
    QElapsedTimer slice;
    slice.start();
    {
        DbTransaction tx;
        PodcastEpisodeWriter writer;
        for (; m_next < m_episodes.total && slice.elapsed() < gSliceMs; ++m_next) {
            const QModelIndex e = m_episodes.index(m_next, 0);
            const bool added = writer.add(
                m_podcastId, text(e, kalvoroDataModel::EpisodeTitleRole), text(e, kalvoroDataModel::DescriptionRole),
                AsciiDate::format(e.data(kalvoroDataModel::EpisodeDateRole).toDateTime(), QStringLiteral("yyyy-MM-dd")),
                text(e, kalvoroDataModel::EpisodeUrlRole), QString(QLatin1String("")), 0);
            if (added)
                ++m_added;
        }
        tx.commit();
    }
    if (m_next < m_episodes.total)
        m_slice.start();
    else
        finish();
}

void PodcastEpisodeStore::finish()
{
    PlayerDaemonBase::AddToLog(QStringLiteral("alle alte folgen loeschen"));
    const int removed = Database::instance()->deleteOldPodcastfolgen();
    m_done = true;
    // One line for the whole list: a line per episode flooded the log.
    PlayerDaemonBase::AddToLog(
        QStringLiteral("gefunden (%1) %2 folgen, davon %3 neu, %4 alte gelöscht")
            .arg(m_name, QString::number(m_episodes.total), QString::number(m_added), QString::number(removed)));
    emit finished();
}
