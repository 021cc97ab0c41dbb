/*
 * Turns calls with plain values into the JSON request objects of the portal, and a few into
 * browser links. A list request starts from action() or content(), picks a ListRule that says
 * under which keys the filter entries travel, and goes through listRequest(), which merges page,
 * selection and keyword. The other requests are action() plus the keys of that one call. Nothing
 * is sent from here and no result depends on an earlier call, so the order of calls is free. An
 * empty object or an empty link is the answer where the input makes no valid request, and callers
 * must check for it.
 */
#include "data/WebActions.h"

#include "base/PortalUrl.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {
const QString kPage = QStringLiteral("page");
const QString kKeyword = QStringLiteral("stichwort");

// How the entries of the filter panel become keys of one list request.
struct ListRule
{
    QString genreKey;         // empty: genres are not sent
    bool genreAsText = false; // the finished cloud recordings send their genre as text
    // When set, a genre id of 0 or less leaves the genre key out; when not, such an id is sent
    // like any other.
    bool genreAboveZero = false;
    // An empty key means that a selected entry of this kind is skipped without notice, so one
    // selection can be passed to lists that support different filters.
    QString countryKey, languageKey, stationTypeKey, wishListKey;
    bool ownStations = false;  // "stichwort" "userDefinedStationsOnly"
    bool station = false;      // "channel_ids"
    bool keywordTwice = false; // the podcast lists also send "keyword"
};

// Leaves genreAboveZero off: a selected genre 0 is sent as "genre": 0, where broadcastRule() would
// leave the key out. The station lists start from this and set further fields on their own copy.
ListRule stationRule()
{
    ListRule r;
    r.genreKey = QStringLiteral("genre");
    return r;
}

// The key is a parameter because the broadcast lists spell it differently: "genre_id", "genre" or
// "genreId" depending on the action.
ListRule broadcastRule(const QString& genreKey)
{
    ListRule r;
    r.genreKey = genreKey;
    r.genreAboveZero = true;
    return r;
}

// Like stationRule(), this sends a genre id of 0 or less too.
ListRule podcastRule()
{
    ListRule r;
    r.genreKey = QStringLiteral("genre_id");
    r.countryKey = QStringLiteral("country_id");
    r.languageKey = QStringLiteral("language_id");
    r.keywordTwice = true;
    return r;
}

// Takes the request by value and adds to that copy. insert() replaces a key that is already there,
// so a filter entry can overwrite a preset of the caller, and a later entry overwrites an earlier
// one of its kind. Entries the rule has no key for change nothing.
QJsonObject listRequest(QJsonObject request, int page, const ListRule& rule, const WebSelection& sel,
                        const QString& keyword)
{
    request.insert(kPage, page);
    for (const WebFilterItem& item : sel) {
        // A double holds whole numbers exactly up to 2^53, so ids beyond 9007199254740992 could be
        // rounded. The branches that send an id as text use item.id itself.
        const double id = double(item.id);
        switch (item.type) {
        case WebFilterItem::Genre:
            // This break leaves the switch, not the loop, and does not clear an earlier genre:
            // with genreAboveZero, genre 5 followed by genre 0 still sends 5.
            if (rule.genreKey.isEmpty() || (rule.genreAboveZero && item.id <= 0))
                break;
            if (rule.genreAsText)
                request.insert(rule.genreKey, QString::number(item.id));
            else
                request.insert(rule.genreKey, id);
            break;
        case WebFilterItem::Country:
            if (!rule.countryKey.isEmpty())
                request.insert(rule.countryKey, id);
            break;
        case WebFilterItem::Language:
            if (!rule.languageKey.isEmpty())
                request.insert(rule.languageKey, id);
            break;
        case WebFilterItem::StationType:
            if (!rule.stationTypeKey.isEmpty())
                request.insert(rule.stationTypeKey, id);
            break;
        case WebFilterItem::WishList:
            // Ids below 1 are headers and "all" rows, not a wish list or station.
            if (!rule.wishListKey.isEmpty() && item.id >= 1)
                request.insert(rule.wishListKey, id);
            break;
        case WebFilterItem::OwnStations:
            // The id of the entry plays no part here; its presence alone sets the keyword.
            if (rule.ownStations)
                request.insert(kKeyword, QStringLiteral("userDefinedStationsOnly"));
            break;
        case WebFilterItem::Station:
            // Sent as decimal text, unlike the wish list id above. skinBroadcasts() repeats the id
            // >= 1 test to choose its action, so the two must stay alike.
            if (rule.station && item.id >= 1)
                request.insert(QStringLiteral("channel_ids"), QString::number(item.id));
            break;
        // The type is a plain int, so a value outside the enum, such as 6, can arrive and is
        // ignored.
        default:
            break;
        }
    }
    // Inserted last: a typed keyword replaces "userDefinedStationsOnly".
    if (!keyword.isEmpty()) {
        request.insert(kKeyword, keyword);
        if (rule.keywordTwice)
            request.insert(QStringLiteral("keyword"), keyword);
    }
    return request;
}

QJsonObject action(const char* name)
{
    QJsonObject o;
    o.insert(QStringLiteral("actionName"), QLatin1String(name));
    return o;
}

// The value always becomes a JSON string, even when it looks like a number. Keys that must be
// numbers are inserted by the callers themselves.
QJsonObject action(const char* name, const char* key, const QString& value)
{
    QJsonObject o = action(name);
    o.insert(QLatin1String(key), value);
    return o;
}

// One action serves several lists; the "content" key tells them apart ("broadcasts", "channels",
// "podcasts").
QJsonObject content(const char* what)
{
    return action("getSkinDependentContent", "content", QLatin1String(what));
}

// Common part of the recordings given by station and time. The action name is the same as in
// WebActions::recordBroadcast(), which names a broadcast key instead. The times are passed on as
// given, with no check of format or order.
QJsonObject stationForm(const QString& channelId, const QString& start, const QString& end, const QString& title)
{
    QJsonObject o = action("recordBroadcast");
    o.insert(QStringLiteral("channelId"), channelId);
    o.insert(QStringLiteral("startTime"), start);
    o.insert(QStringLiteral("endTime"), end);
    o.insert(QStringLiteral("title"), title);
    return o;
}

// An index past the end counts as not set, so a short or empty list is allowed. The index must not
// be negative.
QString flag(const QList<bool>& list, int i)
{
    return i < list.size() && list.at(i) ? QStringLiteral("1") : QStringLiteral("0");
}
}

// ---- list actions

QJsonObject WebActions::myBroadcasts(int page, const WebSelection& sel, const QString& keyword)
{
    QJsonObject o = content("broadcasts");
    o.insert(QStringLiteral("useSkin"), QStringLiteral("1"));
    o.insert(QStringLiteral("wishlist_id"), QStringLiteral("MEINPROGRAMM")); // replaced by a selected wish list
    ListRule r = broadcastRule(QStringLiteral("genre_id"));
    // The same key as the preset above: selecting wish list 12 turns the text "MEINPROGRAMM" into
    // the number 12, while a header row with id 0 leaves the text in place.
    r.wishListKey = QStringLiteral("wishlist_id");
    return listRequest(o, page, r, sel, keyword);
}

// Differs from myBroadcasts() only in having no "wishlist_id": the rule names no wish list key, so
// a selected wish list has no effect here.
QJsonObject WebActions::broadcastSearch(int page, const WebSelection& sel, const QString& keyword)
{
    QJsonObject o = content("broadcasts");
    o.insert(QStringLiteral("useSkin"), QStringLiteral("1"));
    return listRequest(o, page, broadcastRule(QStringLiteral("genre_id")), sel, keyword);
}

QJsonObject WebActions::skinBroadcasts(int page, const WebSelection& sel, const QString& keyword)
{
    // The action name has to be known before listRequest() runs, so the selection is searched
    // first. Station 42 gives "getProgrammSuche" with "channel_ids": "42"; station 0 counts as
    // none and gives the plain broadcast list without that key.
    bool station = false;
    for (const WebFilterItem& item : sel)
        station = station || (item.type == WebFilterItem::Station && item.id >= 1);
    ListRule r = broadcastRule(QStringLiteral("genre"));
    r.station = station;
    return listRequest(station ? action("getProgrammSuche") : content("broadcasts"), page, r, sel, keyword);
}

QJsonObject WebActions::skinStations(int page, const WebSelection& sel, const QString& keyword)
{
    QJsonObject o = content("channels");
    o.insert(QStringLiteral("streamFormats"), QStringLiteral("MP3,AAC"));
    return listRequest(o, page, stationRule(), sel, keyword);
}

QJsonObject WebActions::skinPodcasts(int page, const WebSelection& sel, const QString& keyword)
{
    return listRequest(content("podcasts"), page, podcastRule(), sel, keyword);
}

QJsonObject WebActions::broadcastTips(int page, const WebSelection& sel, const QString& keyword)
{
    return listRequest(action("getProgrammTippsMobile"), page, broadcastRule(QStringLiteral("genre")), sel, keyword);
}

// With an empty rule, selection and keyword, only the action name and the page are sent.
QJsonObject WebActions::wishLists(int page)
{
    return listRequest(action("getWishLists"), page, ListRule(), {}, QString());
}

QJsonObject WebActions::cloudRecordingsFinished(int page, const WebSelection& sel, const QString& keyword)
{
    QJsonObject o = action("getRecordingsList");
    o.insert(QStringLiteral("filter"), 2);
    // Finished and planned recordings share one action and differ in "filter", but also in the
    // genre: genre 12 goes out here as "genreId": "12", in cloudRecordingsPlanned() as "genre_id":
    // 12.
    ListRule r = broadcastRule(QStringLiteral("genreId"));
    r.genreAsText = true;
    return listRequest(o, page, r, sel, keyword);
}

QJsonObject WebActions::cloudRecordingsPlanned(int page, const WebSelection& sel, const QString& keyword)
{
    QJsonObject o = action("getRecordingsList");
    o.insert(QStringLiteral("filter"), 1);
    return listRequest(o, page, broadcastRule(QStringLiteral("genre_id")), sel, keyword);
}

QJsonObject WebActions::choiceList(const QString& liste)
{
    return action("getListen", "liste", liste);
}

// The only list that honours the OwnStations entry. It shares the "stichwort" key with the typed
// keyword, so the two cannot be combined in one request.
QJsonObject WebActions::favoriteStations(int page, const WebSelection& sel, const QString& keyword)
{
    ListRule r = stationRule();
    r.ownStations = true;
    return listRequest(action("getFavoriten"), page, r, sel, keyword);
}

// The limit is text, while the page that listRequest() adds is a number.
QJsonObject WebActions::nearbyStations(int page, const WebSelection& sel, const QString& keyword)
{
    return listRequest(action("getNearestChannels", "limit", QStringLiteral("25")), page, stationRule(), sel, keyword);
}

QJsonObject WebActions::recentStations(int page, const WebSelection& sel, const QString& keyword)
{
    return listRequest(action("getRecentSender"), page, stationRule(), sel, keyword);
}

// The only station list that sends country, language and station type; the others drop these
// entries. Its keys differ from those of the podcast lists ("land" here, "country_id" there).
QJsonObject WebActions::stationSearch(int page, const WebSelection& sel, const QString& keyword)
{
    ListRule r = stationRule();
    r.countryKey = QStringLiteral("land");
    r.languageKey = QStringLiteral("sprache");
    r.stationTypeKey = QStringLiteral("sendertyp");
    return listRequest(action("getSenderMobile", "streamFormats", QStringLiteral("ALL")), page, r, sel, keyword);
}

QJsonObject WebActions::topStations(int page, const WebSelection& sel, const QString& keyword)
{
    return listRequest(action("getTopsenderMobile"), page, stationRule(), sel, keyword);
}

QJsonObject WebActions::subscribedPodcasts(int page)
{
    return listRequest(action("getFavoritePodcasts"), page, ListRule(), {}, QString());
}

QJsonObject WebActions::podcastSearch(int page, const WebSelection& sel, const QString& keyword)
{
    return listRequest(action("getPodcasts"), page, podcastRule(), sel, keyword);
}

// ---- lookups and services

QJsonObject WebActions::stationDetail(const QString& stationId)
{
    return action("getStationDetailRaw", "channelId", stationId);
}

QJsonObject WebActions::podcastDetails(const QString& podcastId)
{
    return action("getPodcastDetails", "id", podcastId);
}

QJsonObject WebActions::broadcastDetail(const QString& broadcastKey)
{
    return action("getBroadcastDetail", "broadcastId", broadcastKey);
}

QJsonObject WebActions::recordingDetail(const QString& recordingId)
{
    return action("getRecordingDetail", "id", recordingId);
}

// The keys are spelled differently from those of stationForm(): "channel_id" and "time_start"
// here, "channelId" and "startTime" there.
QJsonObject WebActions::findBroadcast(const QString& channelId, const QString& start, const QString& stop)
{
    QJsonObject o = action("sucheSendung", "channel_id", channelId);
    o.insert(QStringLiteral("time_start"), start);
    o.insert(QStringLiteral("time_stop"), stop);
    return o;
}

QJsonObject WebActions::favoriteIds()
{
    return action("getFavoriteIds");
}

QJsonObject WebActions::mobileId()
{
    return action("getMobileId");
}

QJsonObject WebActions::versionInfo(const QString& version)
{
    return action("getVersionInfo", "act_version", version);
}

// With both lists empty the result is still a full request with region and language, so a caller
// with nothing to report has to hold it back itself.
QJsonObject WebActions::tracking(const QString& region, const QString& language, const QJsonArray& streams,
                                 const QJsonArray& podcasts)
{
    QJsonObject o = action("sendTracking", "trackEvent", QStringLiteral("trackStreams"));
    o.insert(QStringLiteral("region"), region);
    o.insert(QStringLiteral("language"), language);
    if (!streams.isEmpty())
        o.insert(QStringLiteral("stream"), streams);
    if (!podcasts.isEmpty())
        o.insert(QStringLiteral("podcast"), podcasts);
    return o;
}

// A bare element without an action name, so it is no request of its own.
QJsonObject WebActions::trackingStream(const QString& streamId, const QString& from, const QString& till,
                                       const QString& durationConnect)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), streamId);
    o.insert(QStringLiteral("timestamp_from"), from);
    o.insert(QStringLiteral("timestamp_till"), till);
    o.insert(QStringLiteral("durationConnect"), durationConnect);
    return o;
}

// The count is sent as decimal text, not as a number.
QJsonObject WebActions::trackingPodcast(const QString& podcastId, qint64 count)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), podcastId);
    o.insert(QStringLiteral("count"), QString::number(count));
    return o;
}

QJsonObject WebActions::broadcastNextDates(const QString& broadcastKey, int regularType)
{
    QJsonObject o = action("getBroadcastNextDates", "broadcastId", widenBroadcastKey(broadcastKey));
    // Any type other than 3 asks for "4" items, not just type 2.
    o.insert(QStringLiteral("anzItems"), regularType == 3 ? QStringLiteral("SERIES") : QStringLiteral("4"));
    return o;
}

QJsonObject WebActions::cloudSpace()
{
    return action("getCloudSpace");
}

// ---- user actions

QJsonObject WebActions::addFavorite(const QString& stationId)
{
    return action("addToFavoriten", "id", stationId);
}

QJsonObject WebActions::removeFavorite(const QString& stationIds)
{
    return action("removeFromFavoriten", "id", stationIds);
}

// The opposite direction to broadcastNextDates(), which widens the key: the two actions take
// different forms of the same key.
QJsonObject WebActions::recordBroadcast(const QString& broadcastKey)
{
    return action("recordBroadcast", "broadcastId", narrowBroadcastKey(broadcastKey));
}

QJsonObject WebActions::recordStation(const QString& channelId, const QString& start, const QString& end,
                                      const QString& title, const QString& genreId, const QString& url)
{
    QJsonObject o = stationForm(channelId, start, end, title);
    // An empty text would otherwise go out as ""; recordManual() has a number and sends it
    // unchanged.
    o.insert(QStringLiteral("genreId"), genreId.isEmpty() ? QStringLiteral("0") : genreId);
    o.insert(QStringLiteral("url"), url);
    return o;
}

QJsonObject WebActions::recordManual(const QString& channelId, const QString& start, const QString& end,
                                     const QString& title, int genreId, const QString& url)
{
    QJsonObject o = stationForm(channelId, start, end, title);
    o.insert(QStringLiteral("genreId"), genreId);
    o.insert(QStringLiteral("url"), url);
    return o;
}

// Sends neither "genreId" nor "url", unlike the two forms above.
QJsonObject WebActions::recordTimer(const QString& channelId, const QString& start, const QString& end,
                                    const QString& title)
{
    return stationForm(channelId, start, end, title);
}

QJsonObject WebActions::removeRecording(const QString& recordingIds)
{
    return action("removeRecording", "id", recordingIds);
}

QJsonObject WebActions::changeRecordingSeries(const QString& recordingId, bool series)
{
    QJsonObject o = action("changeRecording", "id", recordingId);
    o.insert(QStringLiteral("periodic"), series ? QStringLiteral("SERIES") : QStringLiteral("NONE"));
    return o;
}

QJsonObject WebActions::changeRecordingSchedule(const QString& recordingId, bool monthly, const QList<bool>& days,
                                                const QList<bool>& weeks)
{
    // The order ties the names to the caller's list: index 0 is Monday, index 6 Sunday.
    static const char* const dayKeys[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
    QJsonObject dayObj;
    // All seven days are written, set or not. A list holding just one true gives "monday": "1" and
    // "0" for the rest.
    for (int i = 0; i < 7; ++i)
        dayObj.insert(QLatin1String(dayKeys[i]), flag(days, i));
    QJsonObject schedule;
    schedule.insert(QStringLiteral("repetitionType"), monthly ? QStringLiteral("monthly") : QStringLiteral("weekly"));
    schedule.insert(QStringLiteral("days"), dayObj);
    // A weekly rule carries no "weeks" object, whatever the caller passed in weeks.
    if (monthly) {
        QJsonObject weekObj;
        // The list counts from 0 and the keys from 1: index 0 becomes "week1", index 4 "week5".
        for (int i = 0; i < 5; ++i)
            weekObj.insert(QStringLiteral("week%1").arg(i + 1), flag(weeks, i));
        schedule.insert(QStringLiteral("weeks"), weekObj);
    }
    QJsonObject o = action("changeRecording", "id", recordingId);
    // Lower case here, while changeRecordingSeries() sends "SERIES" under the same key.
    o.insert(QStringLiteral("periodic"), QStringLiteral("series"));
    o.insert(QStringLiteral("scheduleInformation"), schedule);
    return o;
}

QJsonObject WebActions::addToWishList(const QString& keyword, int genreId)
{
    // One of the two is enough: an empty keyword with genre 7 is a valid entry and sends
    // "stichwort" as "".
    if (keyword.isEmpty() && genreId <= 0)
        return QJsonObject();
    QJsonObject o = action("addToWishList", "stichwort", keyword);
    // A negative genre is sent as 0, so keyword "Jazz" with genre -1 gives "genre_id": 0.
    o.insert(QStringLiteral("genre_id"), genreId > 0 ? genreId : 0);
    return o;
}

QJsonObject WebActions::removeFromWishList(const QString& wishListIds)
{
    return action("removeFromWishList", "id", wishListIds);
}

QJsonObject WebActions::subscribePodcast(const QString& podcastId)
{
    return action("addToFavoritePodcasts", "id", podcastId);
}

QJsonObject WebActions::unsubscribePodcast(const QString& podcastId)
{
    return action("removeFromFavoritePodcasts", "id", podcastId);
}

QJsonObject WebActions::addPodcast(const QString& feedUrl)
{
    return action("addPodcast", "feed_url", feedUrl);
}

QJsonObject WebActions::sendRating(int itemType, const QString& id, int rating)
{
    // Five stars: any other value is no vote.
    if (rating < 1 || rating > 5)
        return QJsonObject();
    QJsonObject o = action("sendRating");
    switch (itemType) {
    case 0:
        o.insert(QStringLiteral("rating_type"), QStringLiteral("channel"));
        // The id must be decimal text: toLongLong() turns anything else into 0. Broadcast ids
        // below stay text because their keys contain "#" and would not survive this.
        o.insert(QStringLiteral("id"), double(id.toLongLong()));
        break;
    case 3:
        o.insert(QStringLiteral("rating_type"), QStringLiteral("broadcast"));
        o.insert(QStringLiteral("id"), id);
        break;
    case 4:
    case 5:
        o.insert(QStringLiteral("rating_type"), QStringLiteral("podcast"));
        o.insert(QStringLiteral("id"), double(id.toLongLong()));
        break;
    // Returns a fresh empty object, so the action name already set above does not reach the
    // caller.
    default:
        return QJsonObject();
    }
    o.insert(QStringLiteral("rating"), rating);
    return o;
}

QJsonObject WebActions::syncToCloud()
{
    return action("syncToCloud");
}

QJsonObject WebActions::addToRecentSender(const QString& stationId)
{
    return action("addToRecentSender", "id", stationId);
}

// ---- broadcast keys

QString WebActions::widenBroadcastKey(const QString& key)
{
    // Without this test each of the three signs would be tripled, and a wide key would end up with
    // nine. With it, widening twice gives the same result as once.
    if (key.contains(QLatin1String("###")))
        return key;
    // replace() works in place, hence the copy. Example: "77#20240105200000" becomes
    // "77###20240105200000".
    QString k = key;
    return k.replace(QLatin1Char('#'), QLatin1String("###"));
}

// A key that already has a single "#" comes back unchanged, so both forms may be passed in.
QString WebActions::narrowBroadcastKey(const QString& key)
{
    QString k = key;
    return k.replace(QLatin1String("###"), QLatin1String("#"));
}

// ---- browser links

QString WebActions::linkChannel(const QString& stationId)
{
    bool ok = false;
    const qint64 id = stationId.toLongLong(&ok);
    // ok is false for empty text, for text that is no number and for one too large for 64 bits.
    if (!ok || id <= 0)
        return QString();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("site"), QStringLiteral("channel"));
    // The link is built from the parsed number, not from the caller's text: "007" gives id=7.
    query.addQueryItem(QStringLiteral("id"), QString::number(id));
    return PortalUrl::page(QStringLiteral("/kick_me_to"), query).toString(QUrl::FullyEncoded);
}

QString WebActions::linkBroadcast(const QString& broadcastId, const QString& startDigits)
{
    // The date is the start's yyyyMMdd; anything else makes no link.
    const QString date = startDigits.left(8);
    static const QRegularExpression eightDigits(QStringLiteral("^[0-9]{8}$"));
    // left(8) returns a shorter text whole, which then fails the pattern. "20240105200000" gives
    // the date 20240105. Only the digits are checked, not whether such a day exists.
    if (broadcastId.isEmpty() || !eightDigits.match(date).hasMatch())
        return QString();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("site"), QStringLiteral("broadcast"));
    query.addQueryItem(QStringLiteral("id"), broadcastId);
    query.addQueryItem(QStringLiteral("date"), date);
    return PortalUrl::page(QStringLiteral("/kick_me_to"), query).toString(QUrl::FullyEncoded);
}

QString WebActions::linkSite(const QString& site, bool withSkin)
{
    // The skin is appended as text with "&", which relies on the link from kickMeTo() already
    // having a query part.
    return PortalUrl::kickMeTo(site) + (withSkin ? QStringLiteral("&skin_id=2019101") : QString());
}
