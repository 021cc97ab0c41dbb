/*
 * Hands out four shared models, each created by list on its first request and kept in a file-level
 * pointer.
 */
#include "models/FilterChoiceLists.h"

#include "models/kvListenDataModel.h"

namespace {
// slot points to the global itself, so the new model is stored there and later calls return it.
kvListenDataModel* list(kvListenDataModel** slot, const char* name)
{
    if (!*slot)
        *slot = new kvListenDataModel(nullptr, QLatin1String(name));
    return *slot;
}
kvListenDataModel* gGenre = nullptr;
kvListenDataModel* gLanguage = nullptr;
kvListenDataModel* gStationType = nullptr;
kvListenDataModel* gCountry = nullptr;
}

kvListenDataModel* FilterChoiceLists::genre()
{
    return list(&gGenre, "genre");
}
kvListenDataModel* FilterChoiceLists::language()
{
    return list(&gLanguage, "sprache");
}
kvListenDataModel* FilterChoiceLists::stationType()
{
    return list(&gStationType, "sendertyp");
}
kvListenDataModel* FilterChoiceLists::country()
{
    return list(&gCountry, "land");
}
