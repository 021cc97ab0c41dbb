#pragma once
#include <QString>

// The typed accessors over the settings table, widget-free. The settings dialog
// derives from this, so settings::getX() works as written in window code; core code
// calls settingsBase::getX().
class settingsBase
{
public:
    static int getZoomFactor();
    static void setZoomFactor(int zoom);
};
