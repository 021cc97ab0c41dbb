#pragma once
#include <QEvent>
#include <QList>

// The ten band levels (0..100) of the sound output, posted once per buffer played.
class SpectrumChangedEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = QEvent::User; // 1000
    explicit SpectrumChangedEvent(const QList<int>& levels = {})
        : QEvent(EventType)
        , levels(levels)
    { }
    QList<int> levels;
};
