#pragma once

// The kind of a periodic recording rule, stored in regularLocalRecordings.regular_type.
enum regularType
{
    regularWeekly = 0,          // on the weekdays of regular_days
    regularMonthly = 1,         // on the weekdays of regular_days in the weeks of regular_details
    regularBroadcastNext = 2,   // the next dates of the template's broadcast, four per request
    regularBroadcastSeries = 3, // the whole series of the template's broadcast
};
