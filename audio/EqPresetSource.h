#pragma once
#include <QObject>

// Where the equalizer gets the band values of the selected preset (0..360, 180 = 0 dB) and
// who announces a change: the store (Database::getEqSetting) unless a test installs another.
class EqPresetSource
{
public:
    virtual ~EqPresetSource() = default;
    static EqPresetSource* instance(); // never null
    static void install(EqPresetSource* source); // nullptr restores the default

    // False when there is no selected preset.
    virtual bool currentPreset(int values[10]) = 0;
    // The object whose EQ_SettingsChanged() signal announces a new preset (null: none).
    virtual QObject* notifier() = 0;
};
