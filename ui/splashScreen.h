#pragma once
#include "ui/popupWnd.h"

// The start-up splash. This edition shows none: the object deletes itself once the event loop
// runs, so whoever waits for its destroyed signal can connect first.
class splashScreen : public popupWnd
{
    Q_OBJECT
public:
    explicit splashScreen(QWidget* parent);
};
