#pragma once
#include "kit/contextMenu.h"

#include <QString>
#include <QVector>

// The function buttons a detail pane offers, decided from its record before they are built.
struct PaneButton
{
    QString text;
    QString icon;
    contextMenu::CONTEXT_MENU_ITEM code;
    bool operator==(const PaneButton& o) const { return text == o.text && icon == o.icon && code == o.code; }
};

class PaneButtons
{
public:
    // A local recording: finished ones play (when a row of the group can), delete and open their
    // folder; the others cancel or delete and start or stop their periodic rule.
    static QVector<PaneButton> localRecording(int status, bool anyPlayable, qint64 ruleId, int ruleActive);
    // A podcast: listen (only with episodes), subscribe or unsubscribe, and its folder once subscribed.
    static QVector<PaneButton> podcast(bool subscribed, bool hasEpisodes);
    // Whether a local recording's buttons include "nicht mehr Regelmaessig".
    static bool isPeriodic(int status, qint64 ruleId, int ruleActive);
};
