/*
 * Sample rows as raw JSON text, one for each row shape the models read, for tests to parse and
 * feed in. Ids such as 1234567 have seven digits, one more than QString::number keeps of a double
 * by default, so a detour through that shows up as 1.23457e+06.
 */
#pragma once

// JSON rows of every family, as the portal sends them or the store builds them.
namespace {
const char* kStation = R"({"id":1234567,"name":"Radio A","homepage":"https://a.example/","genre":"Pop",
  "logo":"/images/a.png","language":"Deutsch","country":"Deutschland","rating_count":7,"rating_sum":30,
  "favorite":1,"description":"Desc","stationType":"Privat","orig_streams":{"stream":[{"url":"http://s/1"}]}})";

// Types are mixed on purpose of the shape: id and localRecordingId are text, startTime and
// channelId numbers.
const char* kBroadcast = R"({"id":"77#20240102083000","name":"Jazz Night","logo":"/l.png","rating_count":3,
  "rating_sum":12,"description":"D","startTime":20240102083000,"senderName":"Radio A","duration":3600,
  "channelId":1234567,"currentPart":1,"numberOfParts":3,"localRecordingId":"17",
  "recording":{"id":1234567,"status":2}})";

// The file entry is a bare object while genre is an array, so both list forms occur in one row.
const char* kCloud = R"({"id":1234567,"title":"Morning","fileList":{"file":{"url":"https://f/1.mp3"}},
  "genreList":{"genre":[{"id":4,"name":"Jazz"},{"id":9,"name":"Pop"}]},"bild":"/img/m.jpg",
  "description":"D","startTime":20240102080000,"endTime":20240102093000,"status":2,"channelName":"Radio A",
  "channelId":1234567,"preTime":5,"postTime":10,"groupId":12,"broadcast_id":1234567,"bild_quelle":"Q",
  "bild_fotograf":"F","currentPart":1,"numberOfParts":2})";

// The shape the store builds from a localRecordings row.
const char* kLocal = R"({"anzItemsInGroup":2,"itemIdsInGroup":"5,6","recordingId":"","id":"5","status":0,
  "channelId":1234567,"channelName":"Radio A","startTime":20240102080000,"endTime":20240102093000,
  "preTime":"5","postTime":"10","title":"Evening","description":"D","format":"mp3","groupId":-3,
  "broadcastId":"77","bild":"https://b/x.png","bildQuelle":"Q","bildFotograf":"F","genreText":"Jazz",
  "genreIds":"[4],[9]","currentPart":1,"numberOfParts":2,"fileList":{"file":{"url":"/rec/a.mp3"}}})";

// The episode member is a bare object, not an array of one.
const char* kPodcast = R"({"id":1234567,"name":"Talk","url":"https://feed/x.xml","genres":"News",
  "image":"https://img/p.png","language":"Deutsch","country":"Deutschland","rating_count":4,"rating_sum":16,
  "description":"D","author":"Anna","episodeCount":2,
  "episodeList":{"episode":{"title":"E1","date":"2024-01-05","url":"https://m/e1.mp3"}}})";

// Same title, date and url as the episode inside kPodcast, plus a description.
const char* kEpisode = R"({"title":"E1","date":"2024-01-05","url":"https://m/e1.mp3","description":"About"})";
}
