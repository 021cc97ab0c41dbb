#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// One selected entry of the filter panel, as the list requests read it.
struct WebFilterItem
{
    enum Type
    {
        Genre = 0,
        Country = 1,
        Language = 2,
        StationType = 3,
        WishList = 4,
        OwnStations = 5,
        Station = 7
    };
    int type = Genre;
    qint64 id = 0;
};
using WebSelection = QList<WebFilterItem>;

// The request object of every portal action (without the envelope, which DownloadManager adds).
// One builder per action, so every caller sends the same keys with the same types: "page",
// "filter", "genre" and "genre_id" are numbers, ids are decimal text unless noted.
class WebActions
{
public:
    // ---- list actions: page counts from 1; the selection is walked in order (the last item of a kind wins)
    static QJsonObject myBroadcasts(int page, const WebSelection& sel,
                                    const QString& keyword); // getSkinDependentContent
    static QJsonObject broadcastSearch(int page, const WebSelection& sel,
                                       const QString& keyword); // getSkinDependentContent
    // getProgrammSuche when a station is selected, else getSkinDependentContent.
    static QJsonObject skinBroadcasts(int page, const WebSelection& sel, const QString& keyword);
    static QJsonObject skinStations(int page, const WebSelection& sel,
                                    const QString& keyword); // getSkinDependentContent
    static QJsonObject skinPodcasts(int page, const WebSelection& sel,
                                    const QString& keyword); // getSkinDependentContent
    static QJsonObject broadcastTips(int page, const WebSelection& sel,
                                     const QString& keyword); // getProgrammTippsMobile
    static QJsonObject wishLists(int page);                   // getWishLists
    static QJsonObject cloudRecordingsFinished(int page, const WebSelection& sel,
                                               const QString& keyword); // getRecordingsList 2
    static QJsonObject cloudRecordingsPlanned(int page, const WebSelection& sel,
                                              const QString& keyword); // getRecordingsList 1
    static QJsonObject choiceList(const QString& liste);               // getListen
    static QJsonObject favoriteStations(int page, const WebSelection& sel, const QString& keyword); // getFavoriten
    static QJsonObject nearbyStations(int page, const WebSelection& sel, const QString& keyword); // getNearestChannels
    static QJsonObject recentStations(int page, const WebSelection& sel, const QString& keyword); // getRecentSender
    static QJsonObject stationSearch(int page, const WebSelection& sel, const QString& keyword);  // getSenderMobile
    static QJsonObject topStations(int page, const WebSelection& sel, const QString& keyword);    // getTopsenderMobile
    static QJsonObject subscribedPodcasts(int page);                                              // getFavoritePodcasts
    static QJsonObject podcastSearch(int page, const WebSelection& sel, const QString& keyword);  // getPodcasts

    // ---- lookups and services
    static QJsonObject stationDetail(const QString& stationId);      // getStationDetailRaw
    static QJsonObject podcastDetails(const QString& podcastId);     // getPodcastDetails
    static QJsonObject broadcastDetail(const QString& broadcastKey); // getBroadcastDetail (key as given)
    static QJsonObject recordingDetail(const QString& recordingId);  // getRecordingDetail
    static QJsonObject findBroadcast(const QString& channelId, const QString& start,
                                     const QString& stop);                             // sucheSendung
    static QJsonObject favoriteIds();                                                  // getFavoriteIds
    static QJsonObject mobileId();                                                     // getMobileId
    static QJsonObject versionInfo(const QString& version = QStringLiteral("4.00.9")); // getVersionInfo
    // sendTracking; an empty list is left out.
    static QJsonObject tracking(const QString& region, const QString& language, const QJsonArray& streams,
                                const QJsonArray& podcasts);
    static QJsonObject trackingStream(const QString& streamId, const QString& from, const QString& till,
                                      const QString& durationConnect);
    static QJsonObject trackingPodcast(const QString& podcastId, qint64 count);
    // getBroadcastNextDates: the key with "###"; "4" items for rule type 2, "SERIES" for 3.
    static QJsonObject broadcastNextDates(const QString& broadcastKey, int regularType);
    static QJsonObject cloudSpace(); // getCloudSpace

    // ---- user actions (ids: one id, or several joined by "," where the caller allows it)
    static QJsonObject addFavorite(const QString& stationId);        // addToFavoriten
    static QJsonObject removeFavorite(const QString& stationIds);    // removeFromFavoriten
    static QJsonObject recordBroadcast(const QString& broadcastKey); // recordBroadcast, "###" sent as "#"
    // recordBroadcast of a local recording plan; genreId text ("0" when the row has none).
    static QJsonObject recordStation(const QString& channelId, const QString& start, const QString& end,
                                     const QString& title, const QString& genreId, const QString& url);
    // recordBroadcast of the manual recording dialog; genreId a number.
    static QJsonObject recordManual(const QString& channelId, const QString& start, const QString& end,
                                    const QString& title, int genreId, const QString& url);
    // recordBroadcast of an external timer call with no broadcast found.
    static QJsonObject recordTimer(const QString& channelId, const QString& start, const QString& end,
                                   const QString& title);
    static QJsonObject removeRecording(const QString& recordingIds);                   // removeRecording
    static QJsonObject changeRecordingSeries(const QString& recordingId, bool series); // "SERIES" / "NONE"
    // changeRecording of a periodic rule: days Monday..Sunday, weeks 1..5 (monthly only).
    static QJsonObject changeRecordingSchedule(const QString& recordingId, bool monthly, const QList<bool>& days,
                                               const QList<bool>& weeks);
    // addToWishList; an empty object when both keyword and genre are empty (then nothing is sent).
    static QJsonObject addToWishList(const QString& keyword, int genreId);
    static QJsonObject removeFromWishList(const QString& wishListIds);
    static QJsonObject subscribePodcast(const QString& podcastId);   // addToFavoritePodcasts
    static QJsonObject unsubscribePodcast(const QString& podcastId); // removeFromFavoritePodcasts
    static QJsonObject addPodcast(const QString& feedUrl);           // addPodcast
    // sendRating by the pane's item type: 0 channel (number id), 3 broadcast (text id),
    // 4 and 5 podcast (number id); an empty object for any other type or a rating outside 1..5.
    static QJsonObject sendRating(int itemType, const QString& id, int rating);
    static QJsonObject syncToCloud();                               // syncToCloud
    static QJsonObject addToRecentSender(const QString& stationId); // addToRecentSender (posted)

    // ---- broadcast keys: id + "###" + yyyyMMddhhmmss; the portal may write a single "#"
    static QString widenBroadcastKey(const QString& key);  // "#" -> "###" unless "###" is there
    static QString narrowBroadcastKey(const QString& key); // "###" -> "#"

    // ---- browser links through the portal's "/kick_me_to" page
    // Empty (no link) unless the station id is a positive integer.
    static QString linkChannel(const QString& stationId);
    // Empty unless the id is given and startDigits begin with an 8-digit date.
    static QString linkBroadcast(const QString& broadcastId, const QString& startDigits);
    // cloud_scheduled, newcloudaccount, forgotpw, cloudinfo, zurovo4help, getLameEnc
    static QString linkSite(const QString& site, bool withSkin = false);
};
