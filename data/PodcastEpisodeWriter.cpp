/*
 * Stores an episode by trying the insert first and letting the table's own constraints decide
 * whether it is new. When the insert runs but adds no row, a second statement updates the row
 * found by its enclosure URL. The three queries live as long as the writer and use the default
 * database connection, which has to be open before a writer is made.
 */
#include "data/PodcastEpisodeWriter.h"

#include "data/SqlExec.h"

#include <QVariant>

PodcastEpisodeWriter::PodcastEpisodeWriter()
{
    // A conflict is no error here: the statement succeeds and affects no row, which is how add
    // tells a known episode from a failed insert.
    m_insert.prepare(QStringLiteral(
        "insert into podcasts_folgen (podcast_id,titel,description,enclosure_url,enclosure_size,datei_pfad,"
        "listen_count,datum,mark_for_removal) values (:podcast_id,:title,:description,:enclosure_url,"
        ":enclosure_size,:datei_pfad,0,:datum,0) on conflict do nothing"));
}

PodcastEpisodeWriter::Result PodcastEpisodeWriter::add(int podcastId, const QString& title, const QString& description,
                                                       const QString& date, const QString& url, const QString& file,
                                                       qlonglong size)
{
    m_insert.bindValue(QStringLiteral(":podcast_id"), podcastId);
    m_insert.bindValue(QStringLiteral(":title"), title);
    m_insert.bindValue(QStringLiteral(":description"), description);
    m_insert.bindValue(QStringLiteral(":enclosure_url"), url);
    m_insert.bindValue(QStringLiteral(":enclosure_size"), size);
    // A null QString would be bound as NULL; this stores '' instead.
    m_insert.bindValue(QStringLiteral(":datei_pfad"), file.isNull() ? QString(QLatin1String("")) : file);
    m_insert.bindValue(QStringLiteral(":datum"), date);
    // Every refresh offers the known episodes again: they are no failure.
    const bool ran = SqlExec::run(m_insert);
    // Read before finish(), which gives up the statement's result but keeps it prepared for the
    // next episode.
    const bool added = ran && m_insert.numRowsAffected() > 0;
    m_insert.finish();
    if (!ran)
        return Result::Failed;
    if (added)
        return Result::Added;

    // Known episode: only its file and its mark change.
    QSqlQuery& update = file.isEmpty() ? m_unmark : m_unmarkWithFile;
    // Prepared when first needed: a single new episode needs neither.
    if (update.lastQuery().isEmpty()) {
        update.prepare(file.isEmpty() ? QStringLiteral("update podcasts_folgen set mark_for_removal=0 where "
                                                       "enclosure_url = :enclosure_url")
                                      : QStringLiteral("update podcasts_folgen set datei_pfad=:datei_pfad, "
                                                       "mark_for_removal=0 where enclosure_url = :enclosure_url"));
    }
    // The placeholder exists only in the statement that sets a file; without a file the stored
    // path stays untouched.
    if (!file.isEmpty())
        update.bindValue(QStringLiteral(":datei_pfad"), file);
    update.bindValue(QStringLiteral(":enclosure_url"), url);
    const bool unmarked = SqlExec::run(update);
    update.finish();
    return unmarked ? Result::Known : Result::Failed;
}
