#pragma once
#include <QString>

// One equalizer preset: ten band values (180 = 0 dB, v/10 - 18 dB) and a name.
// Built-in presets are not editable; id -1 marks a preset not yet stored.
struct eqSetting
{
    int id = -1;
    int values[10] = {180, 180, 180, 180, 180, 180, 180, 180, 180, 180};
    QString name;
    bool editAble = false;
};
