#pragma once
#include "data/RecordingStatus.h"

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QPointer>

class DownloadManager;

// Base of every list: the rows exactly as the portal sends them (one JSON object per
// row), loaded page by page through DownloadManager, or built from SQL by the leaves
// backed by the database. Readers ask a row for a role and never read the JSON.
class kalvoroDataModel
    : public QAbstractListModel
    , public RecordingStatusCodes
{
    Q_OBJECT
public:
    enum dataRole
    {
        IdRole = Qt::UserRole, // 256
        StubRole = 257,
        NameRole = 258,
        LinkRole = 259,
        GenreRole = 260,
        GenreIdsRole = 261,
        ImageRole = 262,
        SubEntriesRole = 263,
        SubEntryIdsRole = 264,
        LanguageRole = 265,
        CountryRole = 266,
        RatingCountRole = 267,
        RatingSumRole = 268,
        FavoriteRole = 269,
        DescriptionRole = 270,
        StationTypeRole = 271,
        StreamsRole = 272,
        StartTimeRole = 273,
        EndTimeRole = 274,
        RecordingStatusRole = 275,
        WishKeywordRole = 276,
        StationNameRole = 277,
        DurationRole = 278,
        StationIdRole = 279,
        PreTimeRole = 280,
        PostTimeRole = 281,
        FormatRole = 282, // no list answers it yet: a saved download's format stays empty
        GroupIdRole = 283,
        RuleActiveRole = 284,
        BroadcastIdRole = 285,
        ImageSourceRole = 286,
        PhotographerRole = 287,
        CurrentPartRole = 288,
        NumberOfPartsRole = 289,
        ItemTypeRole = 290,
        AuthorRole = 291,
        GroupSizeRole = 293,
        GroupIdsRole = 294,
        LocalRecordingIdRole = 296,
        ServerRecordingIdRole = 297,
        RecordingRole = 298,
        EpisodeCountRole = 299,
        EpisodesRole = 300,
        EpisodeTitleRole = 301,
        EpisodeDateRole = 302,
        EpisodeUrlRole = 303,
        EpisodeFileRole = 304,
        ListenCountRole = 305,
    };

    enum itemType
    {
        StationItem = 0,
        LocalRecordingItem = 1,
        CloudRecordingItem = 2,
        BroadcastItem = 3,
        PodcastItem = 4,
        SubscribedPodcastItem = 5,
        WishlistItem = 6,
        ExternUrlItem = 7,
        UserStationItem = 8,
    };

    // The recording status codes (Planned, Running, ...) come from RecordingStatusCodes.
    using recordingStatus = Code;

    explicit kalvoroDataModel(QObject* parent = nullptr);
    ~kalvoroDataModel() override;

    // A flat list: the top level holds the rows, a row has no children.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;

    // Sends one page request; an equal request already on its way is not sent again.
    void doFetchMore(const QJsonObject& request);

    // The reply's "total" as a row count: 0 when it is missing, no number, negative or beyond int.
    static int announcedTotal(const QJsonObject& reply);

    // Appends the rows of one reply (through stageRow) and returns how many.
    virtual int onAddRows(const QJsonObject& reply);
    // A page request failed (transport, HTTP, time-out); rows staged here are inserted all the same.
    virtual void onFailedReply() { }

    int total = -1;           // announced by the source (at least the rows shown); -1 until a reply gave one
    int page = 1;             // the next page to ask for
    QList<QJsonObject*> rows; // owned; the store appends detail rows here directly
    int pendingRequests = 0;
    QPointer<DownloadManager> lastManager; // of the last request made; only used to abort it
    QJsonObject lastRequest;               // sent and not yet answered; empty otherwise
    bool filtered = false;                 // the last fetch applied a filter entry or a keyword

signals:
    void requestStarted();
    void requestDone();
    void totalCountChanged(int count);
    // An answer to a fetch is in the list: its rows inserted (none when it failed).
    void answerTaken();

public slots:
    void addRows(const QJsonObject& obj);
    void addRows();
    virtual void resetContent();

protected:
    // The row object of a valid index whose row is below the row count; null otherwise.
    const QJsonObject* rowAt(const QModelIndex& index) const;
    QJsonObject* rowAt(const QModelIndex& index);
    // Leaves call this from onAddRows; the rows become visible inside the insert notice.
    void stageRow(const QJsonObject& row);
    // Inserts the staged rows inside one insert notice.
    void insertStaged();
    // True while an insert is announced: a synchronous fetch must not run from inside it.
    bool announcing() const { return m_announcing; }

private:
    void clearRows();

    QList<QJsonObject*> m_staged;
    // Set while an insert is announced (both notices): a fetch asked for from inside one would
    // change the row count under it.
    bool m_announcing = false;
    // Raised by every reset: a reply to a request sent before it belongs to another list.
    quint64 m_generation = 0;
    QList<QPointer<DownloadManager>> m_inFlight;
};
