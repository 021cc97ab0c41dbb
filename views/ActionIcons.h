/*
 * Fixes the resource paths of the action icons as compile-time constants, so building them costs
 * nothing at start-up. They are Latin-1 literals that turn into a QString where a button takes
 * them, as PaneButtons does.
 */
#pragma once
#include <QLatin1String>

// The icons of the actions that the detail panes, the row menus and the player's menu offer.
namespace ActionIcons {
constexpr QLatin1String kListen(":/Images/Bubble/Dark-Anhoeren-Unselect-512px.png");
constexpr QLatin1String kFavMinus(":/Images/Bubble/Dark-Anhoeren-Fav-Minus-Unselect-512px.png");
constexpr QLatin1String kFavPlus(":/Images/Bubble/Dark-Anhoeren-Fav-Plus-Unselect-512px.png");
constexpr QLatin1String kDetails(":/Images/Bubble/Dark-Details-Unselect-512px.png");
constexpr QLatin1String kRecord(":/Images/Bubble/Dark-Details-Aufnehmen-Unselect-512px.png");
constexpr QLatin1String kHomepage(":/Images/Bubble/Dark-Webseite-Unselect-512px.png");
// Also stands on the cancel button of a running recording, so another picture here changes both.
constexpr QLatin1String kDelete(":/Images/Bubble/Dark-Webseite-Loeschen-Unselect-512px.png");
constexpr QLatin1String kDownload(":/Images/Bubble/Dark-Webseite-Download-Unselect-512px.png");
// Starting and stopping a periodic rule share this icon.
constexpr QLatin1String kRegular(":/Images/Bubble/Dark-Regelmaessig-Unselect-512px.png");
constexpr QLatin1String kFolder(":/Images/icons/Dark-Folder-Unselect-512px.png");
constexpr QLatin1String kUnsubscribe(":/Images/icons/Dark-Podcast-Abbestellen-Unselect-512px.png");
constexpr QLatin1String kSubscribe(":/Images/icons/Dark-Podcast-Abonieren-Unselect-512px.png");
}
