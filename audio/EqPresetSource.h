#pragma once
#include <QObject>

#include <functional>

// Where the equalizer gets the band values of the selected preset (0..360, 180 = 0 dB) and
// who announces a change: the store (Database::getEqSetting) unless a test installs another.
class EqPresetSource
{
public:
    virtual ~EqPresetSource() = default;
    static EqPresetSource* instance();           // never null
    static void install(EqPresetSource* source); // nullptr restores the default

    // False when there is no selected preset.
    virtual bool currentPreset(int values[10]) = 0;
    // Calls onChange on the context's thread whenever another preset is selected, for as long as
    // the context lives; a source that never announces one ignores it.
    virtual void watch(QObject* context, std::function<void()> onChange) = 0;
};
