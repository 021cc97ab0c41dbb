#pragma once
#include <QJsonObject>
#include <QString>

// The usage records of the store as one "sendTracking" upload: at most 50 listening rows and
// 50 podcasts (with all their play rows). The tag names the rows the upload carries, so that
// exactly those are deleted once the portal has them.
class UsageUpload
{
public:
    struct Batch
    {
        QJsonObject request; // without the envelope
        QString tag;         // "<listen_time ids>[|<podcast_usage ids>]"; empty: nothing to send
    };

    static const int Limit = 50;

    // Reads the next batch; localeName is a locale name such as "de_DE".
    static Batch next(const QString& localeName);
    // Deletes the rows a tag names (ids that are no integers are dropped), through the store's
    // write queue; false when the deletion waits there (the store is held, or failed for a
    // passing reason). Rows waiting to be deleted are in no later batch of this process.
    static bool remove(const QString& tag);
    // "de_DE" -> "de", "DE"; a name without "_" (the C locale) gives an empty region.
    static void splitLocale(const QString& localeName, QString* language, QString* region);
};
