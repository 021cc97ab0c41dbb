#include "audio/EqPresetSource.h"

#include <atomic>

namespace {
EqPresetSource gDefault;
std::atomic<EqPresetSource*> gInstalled{nullptr};
}

EqPresetSource* EqPresetSource::instance()
{
    EqPresetSource* s = gInstalled.load();
    return s ? s : &gDefault;
}

void EqPresetSource::install(EqPresetSource* source)
{
    gInstalled = source;
}
