#pragma once
#include <QSqlQuery>
#include <QString>

// Stores episodes of a podcast with its statements prepared once, so that a long episode list
// written inside one transaction costs one parse of each statement, not one per episode.
class PodcastEpisodeWriter
{
public:
    PodcastEpisodeWriter();

    enum class Result
    {
        Added,  // a new episode
        Known,  // already stored (same enclosure URL): its mark cleared, its file taken
        Failed, // a statement failed: the episode is neither stored nor unmarked
    };

    // Inserts the episode; one already stored (same enclosure URL) only loses its removal mark
    // and takes the file when one is given.
    Result add(int podcastId, const QString& title, const QString& description, const QString& date, const QString& url,
               const QString& file, qlonglong size);

private:
    QSqlQuery m_insert;
    QSqlQuery m_unmark;
    QSqlQuery m_unmarkWithFile;
};
