/*
 * The constructor queues the object's deletion, so create it with new.
 */
#include "ui/splashScreen.h"

splashScreen::splashScreen(QWidget* parent)
    : popupWnd(parent)
{
    deleteLater();
}
