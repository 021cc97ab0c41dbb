#pragma once
class kvListenDataModel;

// The four choice lists of the portal that the filter trees build their entries from.
// Made on first use and kept for the life of the process; the filter panel shows them
// as its own lists.
class FilterChoiceLists
{
public:
    static kvListenDataModel* genre();       // "genre"
    static kvListenDataModel* language();    // "sprache"
    static kvListenDataModel* stationType(); // "sendertyp"
    static kvListenDataModel* country();     // "land"
};
