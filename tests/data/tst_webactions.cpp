// Every portal action as the simulator receives it from its builder: keys, values and JSON types.
#include "data/DownloadManager.h"
#include "data/WebActions.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QSignalSpy>

namespace {
using Sel = WebSelection;
// Sets the type and id alone; whatever else the filter item holds keeps its default.
WebFilterItem item(WebFilterItem::Type type, qint64 id)
{
    WebFilterItem i;
    i.type = type;
    i.id = id;
    return i;
}
// The id is 0 because this filter is recognised by its type.
const WebFilterItem own = item(WebFilterItem::OwnStations, 0);
WebFilterItem genre(qint64 id)
{
    return item(WebFilterItem::Genre, id);
}
WebFilterItem country(qint64 id)
{
    return item(WebFilterItem::Country, id);
}
WebFilterItem language(qint64 id)
{
    return item(WebFilterItem::Language, id);
}
WebFilterItem stationType(qint64 id)
{
    return item(WebFilterItem::StationType, id);
}
WebFilterItem wishList(qint64 id)
{
    return item(WebFilterItem::WishList, id);
}
WebFilterItem station(qint64 id)
{
    return item(WebFilterItem::Station, id);
}

// Keys that come with the request besides the action's own. They are taken out before the
// comparison, so their values are not checked here.
const QStringList kEnvelope = {"client", "platform", "skin_id", "client_id", "pixelRatio", "anz_items"};
}

// Sends what each WebActions builder returns through a real DownloadManager to the portal
// simulator, then compares what arrived there with the row's expected JSON. The remaining tests
// call the builders for links, broadcast keys and empty actions directly.
class TestWebActions : public PortalTestCase
{
    Q_OBJECT

private slots:
    // QtTest runs this before the _data functions, so the link builders called there already find
    // the portal running. It serves the whole class, which is why catalogue() resets it for each
    // row.
    void initTestCase()
    {
        TestDatabase::fresh();
        QVERIFY(startPortal());
    }

    // The expected JSON is written with single quotes to stay readable and is converted in
    // catalogue(). Types count: 610 is a number and '12' is text, and the portal's actions differ
    // in which they take.
    void catalogue_data()
    {
        QTest::addColumn<QJsonObject>("request");
        QTest::addColumn<QByteArray>("expected");
        // -- list actions
        QTest::newRow("my programme, wish list and genre")
            << WebActions::myBroadcasts(1, Sel{genre(4), wishList(610)}, "Jazz")
            << QByteArray("{'actionName':'getSkinDependentContent','content':'broadcasts','page':1,'wishlist_id':610,"
                          "'genre_id':4,'stichwort':'Jazz','useSkin':'1'}");
        // With no wish list chosen, wishlist_id turns from a number into the text MEINPROGRAMM.
        // Genre 0 and an empty keyword leave out their keys altogether.
        QTest::newRow("my programme, no wish list, genre 0 dropped")
            << WebActions::myBroadcasts(2, Sel{genre(0)}, "")
            << QByteArray("{'actionName':'getSkinDependentContent','content':'broadcasts','page':2,"
                          "'wishlist_id':'MEINPROGRAMM','useSkin':'1'}");
        // The country is part of the selection but not of the request: this action passes on the
        // genre alone.
        QTest::newRow("broadcast search")
            << WebActions::broadcastSearch(1, Sel{genre(17), country(3)}, "Krimi")
            << QByteArray("{'actionName':'getSkinDependentContent','content':'broadcasts','page':1,'genre_id':17,"
                          "'stichwort':'Krimi','useSkin':'1'}");
        // The genre's key is genre here, not genre_id as in the two actions above, and useSkin is
        // missing.
        QTest::newRow("edition broadcasts")
            << WebActions::skinBroadcasts(1, Sel{genre(4)}, "")
            << QByteArray("{'actionName':'getSkinDependentContent','content':'broadcasts','page':1,'genre':4}");
        // A station in the selection changes the action itself to getProgrammSuche. Its id goes
        // out as text in channel_ids, while page and genre stay numbers.
        QTest::newRow("edition broadcasts of a five-digit station")
            << WebActions::skinBroadcasts(3, Sel{station(47110), genre(7)}, "Nacht")
            << QByteArray(
                   "{'actionName':'getProgrammSuche','channel_ids':'47110','page':3,'genre':7,'stichwort':'Nacht'}");
        // Both genres would use the same key, so the later one, 7, replaces 4.
        QTest::newRow("edition stations, last genre wins")
            << WebActions::skinStations(3, Sel{genre(4), genre(7)}, "")
            << QByteArray("{'actionName':'getSkinDependentContent','content':'channels','streamFormats':'MP3,AAC',"
                          "'page':3,'genre':7}");
        // The keyword goes out twice, as stichwort and as keyword; podcastSearch does the same.
        QTest::newRow("edition podcasts")
            << WebActions::skinPodcasts(1, Sel{genre(4), country(1), language(2)}, "Wissen")
            << QByteArray("{'actionName':'getSkinDependentContent','content':'podcasts','page':1,'genre_id':4,"
                          "'country_id':1,'language_id':2,'stichwort':'Wissen','keyword':'Wissen'}");
        QTest::newRow("tips") << WebActions::broadcastTips(1, Sel{genre(0)}, "x")
                              << QByteArray("{'actionName':'getProgrammTippsMobile','page':1,'stichwort':'x'}");
        QTest::newRow("wish lists") << WebActions::wishLists(2) << QByteArray("{'actionName':'getWishLists','page':2}");
        // Finished recordings are filter 2 and take the genre as text under genreId. Planned ones,
        // in the next row, are filter 1 and take it as a number under genre_id.
        QTest::newRow("finished cloud recordings, genre as text")
            << WebActions::cloudRecordingsFinished(1, Sel{genre(12)}, "")
            << QByteArray("{'actionName':'getRecordingsList','filter':2,'page':1,'genreId':'12'}");
        QTest::newRow("planned cloud recordings")
            << WebActions::cloudRecordingsPlanned(1, Sel{genre(12)}, "Oper")
            << QByteArray("{'actionName':'getRecordingsList','filter':1,'page':1,'genre_id':12,'stichwort':'Oper'}");
        QTest::newRow("choice list") << WebActions::choiceList("sprache")
                                     << QByteArray("{'actionName':'getListen','liste':'sprache'}");
        // The own-stations filter has no key of its own: it travels as a fixed word in the
        // keyword's place.
        QTest::newRow("favourites, own stations")
            << WebActions::favoriteStations(1, Sel{own}, "")
            << QByteArray("{'actionName':'getFavoriten','page':1,'stichwort':'userDefinedStationsOnly'}");
        // A typed keyword takes that place, so the own-stations word is not sent; the genre still
        // is.
        QTest::newRow("favourites, own stations and keyword")
            << WebActions::favoriteStations(1, Sel{own, genre(4)}, "Jazz")
            << QByteArray("{'actionName':'getFavoriten','page':1,'genre':4,'stichwort':'Jazz'}");
        // The limit is text while the page is a number.
        QTest::newRow("nearby") << WebActions::nearbyStations(1, Sel{}, "")
                                << QByteArray("{'actionName':'getNearestChannels','limit':'25','page':1}");
        QTest::newRow("recent") << WebActions::recentStations(2, Sel{genre(4)}, "")
                                << QByteArray("{'actionName':'getRecentSender','page':2,'genre':4}");
        // Each of the four filters has its own key. The wish list in the selection has none here
        // and is dropped.
        QTest::newRow("station search, all four filters")
            << WebActions::stationSearch(1, Sel{genre(4), country(1), language(2), stationType(3), wishList(9)},
                                         "Wellenkamm")
            << QByteArray("{'actionName':'getSenderMobile','streamFormats':'ALL','page':1,'genre':4,'land':1,"
                          "'sprache':2,'sendertyp':3,'stichwort':'Wellenkamm'}");
        QTest::newRow("top stations") << WebActions::topStations(1, Sel{}, "")
                                      << QByteArray("{'actionName':'getTopsenderMobile','page':1}");
        QTest::newRow("subscribed podcasts")
            << WebActions::subscribedPodcasts(1) << QByteArray("{'actionName':'getFavoritePodcasts','page':1}");
        // Podcast actions name the genre genre_id, where the station search above says genre.
        QTest::newRow("podcast search")
            << WebActions::podcastSearch(1, Sel{genre(25)}, "Krimi")
            << QByteArray("{'actionName':'getPodcasts','page':1,'genre_id':25,'stichwort':'Krimi','keyword':'Krimi'}");
        // -- lookups and services
        QTest::newRow("station detail") << WebActions::stationDetail("4711")
                                        << QByteArray("{'actionName':'getStationDetailRaw','channelId':'4711'}");
        QTest::newRow("podcast detail") << WebActions::podcastDetails("3301")
                                        << QByteArray("{'actionName':'getPodcastDetails','id':'3301'}");
        // The key keeps its three hashes, unlike in recordBroadcast further down.
        QTest::newRow("broadcast detail, key as given")
            << WebActions::broadcastDetail("880001###20240102090000")
            << QByteArray("{'actionName':'getBroadcastDetail','broadcastId':'880001###20240102090000'}");
        QTest::newRow("recording detail")
            << WebActions::recordingDetail("51001") << QByteArray("{'actionName':'getRecordingDetail','id':'51001'}");
        QTest::newRow("find broadcast")
            << WebActions::findBroadcast("4711", "20240102090000", "20240102100000")
            << QByteArray("{'actionName':'sucheSendung','channel_id':'4711','time_start':'20240102090000',"
                          "'time_stop':'20240102100000'}");
        QTest::newRow("favourite ids") << WebActions::favoriteIds() << QByteArray("{'actionName':'getFavoriteIds'}");
        QTest::newRow("mobile id") << WebActions::mobileId() << QByteArray("{'actionName':'getMobileId'}");
        // This text has to match what versionInfo() sends, so a change of that version needs a
        // change here too.
        QTest::newRow("version") << WebActions::versionInfo()
                                 << QByteArray("{'actionName':'getVersionInfo','act_version':'4.00.9'}");
        // The play count is passed as the number 2 and sent as the text '2'; the connect time is
        // text from the start.
        QTest::newRow("usage upload")
            << WebActions::tracking(
                   "DE", "de", QJsonArray{WebActions::trackingStream("9001", "20240102090000", "20240102091500", "3")},
                   QJsonArray{WebActions::trackingPodcast("3301", 2)})
            << QByteArray("{'actionName':'sendTracking','trackEvent':'trackStreams','region':'DE','language':'de',"
                          "'stream':[{'id':'9001','timestamp_from':'20240102090000','timestamp_till':'20240102091500',"
                          "'durationConnect':'3'}],'podcast':[{'id':'3301','count':'2'}]}");
        // Empty lists leave out the keys stream and podcast instead of sending [].
        QTest::newRow("usage upload, empty lists left out")
            << WebActions::tracking("DE", "de", {}, {})
            << QByteArray("{'actionName':'sendTracking','trackEvent':'trackStreams','region':'DE','language':'de'}");
        // The key comes with one hash and is sent with three. Type 2 asks for four dates, as text.
        QTest::newRow("next dates, type 2, key widened")
            << WebActions::broadcastNextDates("880001#20240102090000", 2)
            << QByteArray(
                   "{'actionName':'getBroadcastNextDates','broadcastId':'880001###20240102090000','anzItems':'4'}");
        // A key that already has three hashes is not widened again. Type 3 asks for SERIES in
        // place of a number.
        QTest::newRow("next dates, type 3")
            << WebActions::broadcastNextDates("880001###20240102090000", 3)
            << QByteArray("{'actionName':'getBroadcastNextDates','broadcastId':'880001###20240102090000',"
                          "'anzItems':'SERIES'}");
        QTest::newRow("cloud space") << WebActions::cloudSpace() << QByteArray("{'actionName':'getCloudSpace'}");
        // -- user actions
        QTest::newRow("add favourite") << WebActions::addFavorite("4711")
                                       << QByteArray("{'actionName':'addToFavoriten','id':'4711'}");
        // Several ids go out as one comma-separated text, not as an array.
        QTest::newRow("remove favourites") << WebActions::removeFavorite("4711,4712")
                                           << QByteArray("{'actionName':'removeFromFavoriten','id':'4711,4712'}");
        // The opposite of the next dates: recording wants the key with one hash, so the three are
        // narrowed.
        QTest::newRow("record broadcast, single hash")
            << WebActions::recordBroadcast("880001###20240102090000")
            << QByteArray("{'actionName':'recordBroadcast','broadcastId':'880001#20240102090000'}");
        // An empty genre becomes the text '0'. The negative id of an own station is passed on as
        // it is, together with its stream address.
        QTest::newRow("record local plan, genre text 0")
            << WebActions::recordStation("-3", "20240102090000", "20240102100000", "Morgen", "",
                                         "http://s.example.org/a")
            << QByteArray("{'actionName':'recordBroadcast','channelId':'-3','startTime':'20240102090000',"
                          "'endTime':'20240102100000','title':'Morgen','genreId':'0','url':'http://s.example.org/a'}");
        // Here the genre is a number, and an empty address is still sent as an empty text.
        QTest::newRow("record manual, genre number")
            << WebActions::recordManual("4711", "20240102090000", "20240102100000", "Morgen", 4, "")
            << QByteArray("{'actionName':'recordBroadcast','channelId':'4711','startTime':'20240102090000',"
                          "'endTime':'20240102100000','title':'Morgen','genreId':4,'url':''}");
        // A timer sends neither genreId nor url, not even empty ones.
        QTest::newRow("record timer")
            << WebActions::recordTimer("4711", "20240102090000", "20240102100000", "Timer")
            << QByteArray("{'actionName':'recordBroadcast','channelId':'4711','startTime':'20240102090000',"
                          "'endTime':'20240102100000','title':'Timer'}");
        QTest::newRow("remove recordings") << WebActions::removeRecording("51001,51002")
                                           << QByteArray("{'actionName':'removeRecording','id':'51001,51002'}");
        // The plain switch uses SERIES and NONE in capitals; the schedules below send series in
        // small letters.
        QTest::newRow("series on") << WebActions::changeRecordingSeries("51001", true)
                                   << QByteArray("{'actionName':'changeRecording','id':'51001','periodic':'SERIES'}");
        QTest::newRow("series off") << WebActions::changeRecordingSeries("51001", false)
                                    << QByteArray("{'actionName':'changeRecording','id':'51001','periodic':'NONE'}");
        // The seven flags run from Monday to Sunday, so the first and fifth give Monday and
        // Friday. They are sent as the texts '1' and '0'. A weekly plan leaves out the weeks, even
        // though the call passes one.
        QTest::newRow("weekly Monday and Friday")
            << WebActions::changeRecordingSchedule("51001", false, {true, false, false, false, true, false, false},
                                                   {true})
            << QByteArray("{'actionName':'changeRecording','id':'51001','periodic':'series','scheduleInformation':"
                          "{'repetitionType':'weekly','days':{'monday':'1','tuesday':'0','wednesday':'0',"
                          "'thursday':'0','friday':'1','saturday':'0','sunday':'0'}}}");
        // The true argument makes the plan monthly, which adds the five week flags next to the
        // days. Here that means Sunday in the first week.
        QTest::newRow("monthly first week")
            << WebActions::changeRecordingSchedule("51001", true, {false, false, false, false, false, false, true},
                                                   {true, false, false, false, false})
            << QByteArray("{'actionName':'changeRecording','id':'51001','periodic':'series','scheduleInformation':"
                          "{'repetitionType':'monthly','days':{'monday':'0','tuesday':'0','wednesday':'0',"
                          "'thursday':'0','friday':'0','saturday':'0','sunday':'1'},'weeks':{'week1':'1',"
                          "'week2':'0','week3':'0','week4':'0','week5':'0'}}}");
        // Unlike in the list filters, genre 0 and an empty keyword are sent here; what matters is
        // that one of the two is set.
        QTest::newRow("wish list, keyword only")
            << WebActions::addToWishList("Jazz", 0)
            << QByteArray("{'actionName':'addToWishList','stichwort':'Jazz','genre_id':0}");
        QTest::newRow("wish list, genre only")
            << WebActions::addToWishList("", 21)
            << QByteArray("{'actionName':'addToWishList','stichwort':'','genre_id':21}");
        QTest::newRow("remove wish lists") << WebActions::removeFromWishList("610,611")
                                           << QByteArray("{'actionName':'removeFromWishList','id':'610,611'}");
        QTest::newRow("subscribe podcast")
            << WebActions::subscribePodcast("3301") << QByteArray("{'actionName':'addToFavoritePodcasts','id':'3301'}");
        QTest::newRow("unsubscribe podcast") << WebActions::unsubscribePodcast("3301")
                                             << QByteArray("{'actionName':'removeFromFavoritePodcasts','id':'3301'}");
        // The address is a JSON value, so its ? and & go out unescaped.
        QTest::newRow("add podcast feed")
            << WebActions::addPodcast("https://f.example.org/feed.xml?a=1&b=2")
            << QByteArray("{'actionName':'addPodcast','feed_url':'https://f.example.org/feed.xml?a=1&b=2'}");
        // Type 0 rates a channel, and the id given as text is sent as a number.
        QTest::newRow("rate channel") << WebActions::sendRating(
            0, "4711", 4) << QByteArray("{'actionName':'sendRating','rating_type':'channel','id':4711,'rating':4}");
        // Type 3 rates a broadcast. Its key contains hashes and cannot be a number, so it stays
        // text.
        QTest::newRow("rate broadcast") << WebActions::sendRating(3, "880001###20240102090000", 5)
                                        << QByteArray("{'actionName':'sendRating','rating_type':'broadcast',"
                                                      "'id':'880001###20240102090000','rating':5}");
        QTest::newRow("rate podcast") << WebActions::sendRating(
            5, "3301", 3) << QByteArray("{'actionName':'sendRating','rating_type':'podcast','id':3301,'rating':3}");
        QTest::newRow("sync to cloud") << WebActions::syncToCloud() << QByteArray("{'actionName':'syncToCloud'}");
        QTest::newRow("recent station (posted)")
            << WebActions::addToRecentSender("4711") << QByteArray("{'actionName':'addToRecentSender','id':'4711'}");
    }
    // Each row sends one request and reads back the simulator's record of it. The comparison
    // covers the JSON as received, so a change made on the way in DownloadManager would show up as
    // well.
    void catalogue()
    {
        QFETCH(QJsonObject, request);
        QFETCH(QByteArray, expected);
        int status = 0;
        // Clears the records of earlier rows; the count of one below depends on it.
        portal().post(QStringLiteral("/_sim/reset"), "{}", "application/json", &status);
        QCOMPARE(status, 200);

        DownloadManager dm;
        // Set up before the request goes out, so the signal cannot be missed.
        QSignalSpy ready(&dm, &DownloadManager::downloadReady);
        dm.doRequest(request);
        QVERIFY(ready.wait(5000));
        QVERIFY(!dm.error);
        QVERIFY(dm.response.isObject()); // the simulator knows the action and answers it

        const QJsonArray records = allRequests();
        // One action must lead to exactly one request, and records.at(0) needs it to be there.
        QCOMPARE(records.size(), 1);
        const QJsonObject rec = records.at(0).toObject();
        QJsonObject sent = rec.value("json").toObject();
        for (const QString& key : kEnvelope)
            sent.remove(key);
        // Turns every single quote into a double one, so an expected text cannot contain an
        // apostrophe.
        const QJsonObject want = QJsonDocument::fromJson(expected.replace('\'', '"')).object();
        // A typing mistake in a row's JSON parses to an empty object and is reported here, with
        // the text, rather than as a puzzling difference.
        QVERIFY2(!want.isEmpty(), expected.constData());
        // The order of keys does not matter in this comparison, but a missing key, an extra one or
        // 4 against '4' does.
        QCOMPARE(sent, want);
        // The simulator's table of the action's keys and types agrees.
        QCOMPARE(rec.value("problems").toArray(), QJsonArray());
    }

    // An empty object is the builders' way of saying that there is nothing to send.
    void nothingToSend()
    {
        // Neither a keyword nor a genre is given; either one alone is enough, as the catalogue
        // rows show.
        QVERIFY(WebActions::addToWishList(QString(), 0).isEmpty());
        // Type 8 is not one that can be rated, although the vote of 3 is in range.
        QVERIFY(WebActions::sendRating(8, "1", 3).isEmpty());
        // Five stars: no vote below one or above five.
        for (int rating : {0, 6, -1})
            QVERIFY(WebActions::sendRating(0, "4711", rating).isEmpty());
    }

    // Links only from well-formed ids: a positive station number, a broadcast id with an
    // 8-digit start date.
    void noLink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("station 0") << WebActions::linkChannel("0");
        QTest::newRow("own station") << WebActions::linkChannel("-3");
        // The whole text has to be a number; starting with 47 is not enough.
        QTest::newRow("station not a number") << WebActions::linkChannel("47&x=1");
        QTest::newRow("station empty") << WebActions::linkChannel("");
        QTest::newRow("broadcast without id") << WebActions::linkBroadcast("", "20240102230000");
        // Seven digits, one short of a full date.
        QTest::newRow("broadcast short date") << WebActions::linkBroadcast("880001", "2024010");
        // Long enough, but its first eight characters, "2024-01-", are not all digits.
        QTest::newRow("broadcast date not digits") << WebActions::linkBroadcast("880001", "2024-01-02");
        QTest::newRow("broadcast empty date") << WebActions::linkBroadcast("880001", "");
    }
    void noLink()
    {
        QFETCH(QString, link);
        // QString treats null and empty as equal here, so either counts as no link.
        QCOMPARE(link, QString());
    }

    // A broadcast key joins an id and a start time with one hash (narrow) or three (wide). Both
    // conversions are tried on each form.
    void broadcastKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("wide");
        QTest::addColumn<QString>("narrow");
        QTest::newRow("portal form") << "123#20240102230000"
                                     << "123###20240102230000"
                                     << "123#20240102230000";
        // A key that is already wide stays as it is when widened, so it never gathers more hashes.
        QTest::newRow("row form") << "123###20240102230000"
                                  << "123###20240102230000"
                                  << "123#20240102230000";
        // Without a hash there is nothing to convert, and the text comes back unchanged.
        QTest::newRow("no separator") << "123"
                                      << "123"
                                      << "123";
    }
    void broadcastKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, wide);
        QFETCH(QString, narrow);
        QCOMPARE(WebActions::widenBroadcastKey(key), wide);
        QCOMPARE(WebActions::narrowBroadcastKey(key), narrow);
    }

    void links_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("tail");
        QTest::newRow("channel") << WebActions::linkChannel("4711") << "/kick_me_to?site=channel&id=4711";
        // The link keeps the first eight digits of the start time, the day: 20240102230000 becomes
        // 20240102.
        QTest::newRow("broadcast") << WebActions::linkBroadcast("880001", "20240102230000")
                                   << "/kick_me_to?site=broadcast&id=880001&date=20240102";
        // Space, & and = are percent-encoded, so the id stays one value and cannot add a parameter
        // x to the link.
        QTest::newRow("broadcast id encoded") << WebActions::linkBroadcast("88 &x=1", "20240102230000")
                                              << "/kick_me_to?site=broadcast&id=88%20%26x%3D1&date=20240102";
        // The second argument adds skin_id; the help link below leaves it out by default.
        QTest::newRow("cloud info with skin")
            << WebActions::linkSite("cloudinfo", true) << "/kick_me_to?site=cloudinfo&skin_id=2019101";
        QTest::newRow("help") << WebActions::linkSite("zurovo4help") << "/kick_me_to?site=zurovo4help";
    }
    void links()
    {
        QFETCH(QString, link);
        QFETCH(QString, tail);
        // The links start with the address of the running portal, so a row gives just the part
        // after it.
        QCOMPARE(link, portal().url().toString() + tail);
        // The simulator serves the page the link opens.
        int status = 0;
        // get() is handed the path alone, so the portal's address is cut off the front by its
        // length.
        const QByteArray page = portal().get(link.mid(portal().url().toString().size()), &status);
        QCOMPARE(status, 200);
        QVERIFY(page.contains("kick_me_to"));
    }
};

HALVANA_TEST_MAIN_CORE(TestWebActions)
#include "tst_webactions.moc"
