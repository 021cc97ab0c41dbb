/*
 * Keeps subscribed podcasts and their episodes in the tables podcasts and podcasts_folgen. A
 * subscription is stored at once with the logo the cache has, and timers on the event loop replace
 * a default logo later. Episodes without a file leave in two steps, marking and then deleting,
 * while episodes of a removed podcast go in a separate cleanup. Where a file on disk belongs to a
 * row, the table change is committed first and the file is removed afterwards.
 */
#include "data/Database.h"

#include "data/DbTransaction.h"
#include "data/ImageManager.h"
#include "data/LogoBytes.h"
#include "data/PodcastEpisodeWriter.h"
#include "data/RegularFile.h"
#include "data/SqlExec.h"
#include "data/kalvoroDataModel.h"

#include <QPersistentModelIndex>
#include <QSqlQuery>
#include <QTimer>

#include <optional>

namespace {
// The logo is tried at most this many times after the subscription (400 ms, then every 500 ms).
constexpr int kLogoRetries = 4;
constexpr int kFirstLogoTryMs = 400;
constexpr int kLogoRetryMs = 500;
constexpr int kLogoLockWaitMs = 50;

QString text(const QModelIndex& index, int role)
{
    return index.data(role).toString();
}
}

void Database::addPodcastToLocalPodcasts(QModelIndex index)
{
    // A valid row from getPodcastDetailsFromHash replaces the one passed in, so the logo address
    // and all the bound values below come from one and the same row.
    QModelIndex podcast = index;
    const QModelIndex cached = getPodcastDetailsFromHash(text(index, kalvoroDataModel::IdRole));
    if (cached.isValid())
        podcast = cached;

    const QString logoUrl = text(podcast, kalvoroDataModel::ImageRole);
    QImage logo = LogoBytes::cached(logoUrl);
    // The insert below does not wait for the image: it stores what the cache gave, and the timer
    // started here looks again once the request has had time to finish.
    if (LogoBytes::isDefaultLogo(logo)) {
        ImageManager::instance()->getImage(logoUrl, podcast);
        // A plain QModelIndex must not be kept across a return to the event loop. The persistent
        // one follows its row when the model changes and turns invalid when the row goes, which
        // ends the retries.
        const QPersistentModelIndex retry(podcast);
        QTimer::singleShot(kFirstLogoTryMs, this, [this, retry] {
            if (retry.isValid())
                updateLocalPodcastLogo(QModelIndex(retry), 0);
        });
    }

    QSqlQuery q;
    q.prepare(QStringLiteral(
        "insert into podcasts (id,folgen_count,url,title,description,homepage,channel_id,sprache_id,logo,creationtime,"
        "ratingsum,ratingcount,autor,genreText) values (:id,:folgen_count,:url,:title,:description,:homepage,"
        ":channel_id,:sprache_id,:logo,:creationtime,:ratingsum,:ratingcount,:autor,:genreText) on conflict do "
        "nothing"));
    q.bindValue(QStringLiteral(":id"), text(podcast, kalvoroDataModel::IdRole));
    q.bindValue(QStringLiteral(":folgen_count"), text(podcast, kalvoroDataModel::EpisodeCountRole));
    q.bindValue(QStringLiteral(":url"), QString(QLatin1String("")));
    q.bindValue(QStringLiteral(":title"), text(podcast, kalvoroDataModel::NameRole));
    q.bindValue(QStringLiteral(":description"), text(podcast, kalvoroDataModel::DescriptionRole));
    q.bindValue(QStringLiteral(":homepage"), text(podcast, kalvoroDataModel::LinkRole));
    q.bindValue(QStringLiteral(":channel_id"), 0);
    q.bindValue(QStringLiteral(":sprache_id"), 0);
    q.bindValue(QStringLiteral(":logo"), LogoBytes::png(logo));
    q.bindValue(QStringLiteral(":creationtime"), QString(QLatin1String("")));
    q.bindValue(QStringLiteral(":ratingsum"), podcast.data(kalvoroDataModel::RatingSumRole).toInt());
    q.bindValue(QStringLiteral(":ratingcount"), podcast.data(kalvoroDataModel::RatingCountRole).toInt());
    q.bindValue(QStringLiteral(":autor"), text(podcast, kalvoroDataModel::AuthorRole));
    q.bindValue(QStringLiteral(":genreText"), text(podcast, kalvoroDataModel::GenreRole));
    // A podcast already stored stays as it is (every refresh offers it again).
    if (SqlExec::run(q) && q.numRowsAffected() > 0)
        updatePodcastRating(podcast);
}

// Makes one try at replacing the stored logo and, if that fails, schedules the next. A try needs
// both an image other than the default one in the cache and the write lock; counter is the number
// of tries made before this one.
void Database::updateLocalPodcastLogo(QModelIndex index, int counter)
{
    const QImage logo = LogoBytes::cached(text(index, kalvoroDataModel::ImageRole));
    if (!LogoBytes::isDefaultLogo(logo)) {
        // The recorder stores its podcasts here too: a store locked by the other process is
        // tried again with the next retry instead of holding the thread for the busy wait.
        DbTransaction tx(kLogoLockWaitMs);
        if (tx.active()) {
            QSqlQuery q;
            // A podcast unsubscribed since the timer started matches no row here, so a late logo
            // cannot bring it back.
            q.prepare(QStringLiteral("update podcasts set logo = :logo where id=:id"));
            q.bindValue(QStringLiteral(":id"), text(index, kalvoroDataModel::IdRole));
            q.bindValue(QStringLiteral(":logo"), LogoBytes::png(logo));
            SqlExec::run(q);
            tx.commit();
            return;
        }
    }
    // The first call comes with counter 0 and the one with counter 4 schedules nothing more, so
    // the tries fall roughly 400, 900, 1400, 1900 and 2400 ms after the subscription.
    if (counter + 1 > kLogoRetries)
        return;
    const QPersistentModelIndex retry(index);
    QTimer::singleShot(kLogoRetryMs, this, [this, retry, counter] {
        if (retry.isValid())
            updateLocalPodcastLogo(QModelIndex(retry), counter + 1);
    });
}

// Copies rating sum and count from the model row to the stored podcast; an id that is not in the
// table changes nothing.
void Database::updatePodcastRating(QModelIndex index)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("update podcasts set ratingsum = :ratingsum,ratingcount = :ratingcount where id=:id"));
    q.bindValue(QStringLiteral(":ratingsum"), index.data(kalvoroDataModel::RatingSumRole).toInt());
    q.bindValue(QStringLiteral(":ratingcount"), index.data(kalvoroDataModel::RatingCountRole).toInt());
    q.bindValue(QStringLiteral(":id"), index.data(kalvoroDataModel::IdRole).toLongLong());
    SqlExec::run(q);
}

// Deletes just the podcast's own row. Its episodes and their files stay until cleanupPodcastfolgen
// finds them without a podcast. The signal goes out whether or not the delete succeeded.
void Database::removePodcastFromLocalPodcasts(QModelIndex index)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("delete from podcasts where id = :id"));
    q.bindValue(QStringLiteral(":id"), text(index, kalvoroDataModel::IdRole));
    SqlExec::run(q);
    emit localPodcastChanged();
}

void Database::addPodcastFolge(int podcast_id, QString seqTitle, QString seqDescription, QString seqDate,
                               QString file_url, QString file_name, qlonglong file_size)
{
    PodcastEpisodeWriter().add(podcast_id, seqTitle, seqDescription, seqDate, file_url, file_name, file_size);
}

// Gives up an episode's file but keeps its row, with the path emptied and the listen count raised
// by one. An episode that is not in the table counts as success; false means that the lock, a
// statement or the commit failed, and then the file is left alone.
bool Database::removePodcastFolge(QString podcastId, QString enclosureUrl)
{
    QString path;
    {
        DbTransaction tx;
        if (!tx.active())
            return false;
        QSqlQuery q;
        q.prepare(QStringLiteral("select datei_pfad from podcasts_folgen where podcast_id = :podcast_id AND "
                                 "enclosure_url = :enclosure_url"));
        q.bindValue(QStringLiteral(":podcast_id"), podcastId);
        q.bindValue(QStringLiteral(":enclosure_url"), enclosureUrl);
        if (!SqlExec::run(q))
            return false;
        if (!q.next())
            return true;
        path = q.value(0).toString();
        // The path is copied out before this, since finish() drops the result; the select must not
        // stay open over the update and the commit.
        q.finish();
        QSqlQuery update;
        update.prepare(QStringLiteral("update podcasts_folgen set datei_pfad = '', listen_count = listen_count+1 where "
                                      "podcast_id = :podcast_id AND enclosure_url = :enclosure_url"));
        update.bindValue(QStringLiteral(":podcast_id"), podcastId);
        update.bindValue(QStringLiteral(":enclosure_url"), enclosureUrl);
        if (!SqlExec::run(update) || !tx.commit())
            return false;
    }
    // Comes after the commit on purpose: an interruption in between leaves a stray file, not a row
    // that points to a missing one.
    RegularFile::remove(path);
    return true;
}

// The address is unique in podcasts_folgen, so no podcast id is needed to hit a single row.
void Database::increasePodcastFolgeListenCount(QString enclosureUrl)
{
    QSqlQuery q;
    q.prepare(QStringLiteral(
        "update podcasts_folgen set listen_count = listen_count+1 where enclosure_url = :enclosure_url"));
    q.bindValue(QStringLiteral(":enclosure_url"), enclosureUrl);
    SqlExec::run(q);
}

// First step of dropping outdated episodes: marks the podcast's rows that have no file. A row
// whose mark is cleared or that gets a file path before deleteOldPodcastfolgen runs survives the
// second step.
bool Database::markPodcastfolgenAsOld(QModelIndex index)
{
    QSqlQuery q;
    q.prepare(
        QStringLiteral("update podcasts_folgen set mark_for_removal=1 where podcast_id = :id AND datei_pfad = ''"));
    q.bindValue(QStringLiteral(":id"), text(index, kalvoroDataModel::IdRole));
    return SqlExec::run(q);
}

int Database::deleteOldPodcastfolgen(const QString& podcastId)
{
    QSqlQuery q;
    q.prepare(QStringLiteral(
        "delete from podcasts_folgen where podcast_id = :id AND mark_for_removal = 1 AND datei_pfad = ''"));
    q.bindValue(QStringLiteral(":id"), podcastId);
    if (!SqlExec::run(q))
        return -1;
    // numRowsAffected() may answer -1 for an unknown count; raising that to 0 keeps -1 for a
    // failed statement alone.
    return qMax(0, q.numRowsAffected());
}

// Deletes the episode rows whose podcast is no longer stored, then their files. A negative
// lockWaitMs takes the default guard with its own choice of wait; zero or more is the wait in
// milliseconds.
void Database::cleanupPodcastfolgen(int lockWaitMs)
{
    QStringList files;
    {
        std::optional<DbTransaction> guard;
        if (lockWaitMs < 0)
            guard.emplace();
        else
            guard.emplace(lockWaitMs);
        DbTransaction& tx = *guard;
        if (!tx.active())
            return;
        // Both lists run in step: urls.at(i) and paths.at(i) come from the same row. They are
        // filled completely first, so that no row is deleted while the select is still reading the
        // table.
        QStringList urls;
        QStringList paths;
        QSqlQuery q;
        // With an empty podcasts table every episode row counts as orphaned. If the select fails,
        // the lists stay empty and nothing is deleted.
        if (SqlExec::run(q, QStringLiteral("select enclosure_url,datei_pfad from podcasts_folgen where podcast_id not "
                                           "in(select id from podcasts)"))) {
            while (q.next()) {
                urls << q.value(0).toString();
                paths << q.value(1).toString();
            }
        }
        q.finish();
        QSqlQuery del;
        del.prepare(QStringLiteral("delete from podcasts_folgen where enclosure_url = :enclosure_url"));
        for (int i = 0; i < urls.size(); ++i) {
            del.bindValue(QStringLiteral(":enclosure_url"), urls.at(i));
            // A row that stays keeps its file.
            if (SqlExec::run(del))
                files << paths.at(i);
        }
        // After a failed commit the rows are still there, so their files must stay too.
        if (!tx.commit())
            return;
    }
    for (const QString& file : qAsConst(files))
        RegularFile::remove(file);
}
