#include "data/settingsBase.h"

namespace {
int gZoom = 0;
}

int settingsBase::getZoomFactor()
{
    return gZoom > 0 ? gZoom : 100;
}

void settingsBase::setZoomFactor(int zoom)
{
    gZoom = zoom;
}
