/*
 * Supplies the equalizer's band values from the preset selected in the store, through one
 * process-wide source that can be replaced at run time.
 */
#include "audio/EqPresetSource.h"
#include "data/Database.h"
#include "data/eqSetting.h"

#include <atomic>

namespace {
// The selected preset of the store; announced by Database::EQ_SettingsChanged().
class StorePresets : public EqPresetSource
{
public:
    bool currentPreset(int values[10]) override
    {
        const eqSetting* preset = Database::instance()->getEqSetting();
        if (!preset)
            return false;
        for (int k = 0; k < 10; ++k)
            values[k] = preset->values[k];
        return true;
    }
    void watch(QObject* context, std::function<void()> onChange) override
    {
        QObject::connect(Database::instance(), &Database::EQ_SettingsChanged, context, std::move(onChange));
    }
};

StorePresets gStore;
std::atomic<EqPresetSource*> gInstalled{nullptr};
}

EqPresetSource* EqPresetSource::instance()
{
    // Loaded once, so an install() on another thread cannot change the pointer between the test
    // and the return.
    EqPresetSource* s = gInstalled.load();
    return s ? s : &gStore;
}

void EqPresetSource::install(EqPresetSource* source)
{
    // Only the pointer is kept: the source must outlive its use here, and watches set on the
    // earlier one stay there.
    gInstalled = source;
}
