#pragma once
#include "shell/GuiHooks.h"

#include <QStringList>

// The window's hooks over a test host: popups for real, the content area's reloads recorded
// in order (with anything else the test logs into the same list).
class FakeContentHooks : public GuiHooks
{
public:
    using GuiHooks::GuiHooks;
    QStringList log;

    void setContentModelData(const QModelIndex&, const QVariant& value, int role) override
    {
        log << QStringLiteral("data %1 %2").arg(role).arg(value.isValid() ? value.toString() : QStringLiteral("none"));
    }
    void contentLocalRecordingChanged() override { log << QStringLiteral("localRecording"); }
    void contentFavoritesChanged() override { log << QStringLiteral("favorites"); }
    void contentFilterChanged() override { log << QStringLiteral("filter"); }
    void contentLocalPodcastChanged() override { log << QStringLiteral("localPodcast"); }
};
