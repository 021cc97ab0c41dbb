/*
 * Turns the state of a recording or podcast into an ordered list of buttons, each with caption,
 * icon and action code. Nothing is built or executed here, so the result depends on the arguments
 * and the current translation alone.
 */
#include "views/PaneButtons.h"

#include "data/RecordingStatus.h"
#include "views/ActionIcons.h"

#include <QCoreApplication>

namespace {
// Captions are looked up in the "masterDetails" translation context; a text missing there appears
// as written here.
QString paneText(const char* text)
{
    return QCoreApplication::translate("masterDetails", text);
}

}

// An unfinished recording with rule 12 and ruleActive 1 is periodic; with rule 0 or ruleActive 0
// it is not.
bool PaneButtons::isPeriodic(int status, qint64 ruleId, int ruleActive)
{
    return !RecordingStatus::isDone(status) && ruleId != 0 && ruleActive == 1;
}

QVector<PaneButton> PaneButtons::localRecording(int status, bool anyPlayable, qint64 ruleId, int ruleActive)
{
    QVector<PaneButton> buttons;
    // Finished recordings return early, so they never get the periodic buttons.
    if (RecordingStatus::isDone(status)) {
        if (anyPlayable)
            buttons.append({paneText("Anhoeren"), ActionIcons::kListen, contextMenu::LISTEN_RECORDING});
        buttons.append({paneText("Loeschen"), ActionIcons::kDelete, contextMenu::DELETE});
        buttons.append({paneText("Ordner"), ActionIcons::kFolder, contextMenu::OPEN_FOLDER});
        return buttons;
    }
    // Exactly one of cancel and delete is offered, both with the same icon.
    if (status == RecordingStatus::Running)
        buttons.append({paneText("Abbrechen"), ActionIcons::kDelete, contextMenu::CANCEL});
    else
        buttons.append({paneText("Loeschen"), ActionIcons::kDelete, contextMenu::DELETE});
    if (isPeriodic(status, ruleId, ruleActive))
        buttons.append({paneText("nicht mehr Regelmaessig"), ActionIcons::kRegular, contextMenu::STOP_REGULAR});
    else
        buttons.append({paneText("Regelmaessig"), ActionIcons::kRegular, contextMenu::MAKE_REGULAR});
    return buttons;
}

QVector<PaneButton> PaneButtons::podcast(bool subscribed, bool hasEpisodes)
{
    QVector<PaneButton> buttons;
    // Without episodes there is nothing to play.
    if (hasEpisodes)
        buttons.append({paneText("Anhoeren"), ActionIcons::kListen, contextMenu::LISTEN});
    if (subscribed) {
        buttons.append({paneText("Favoriten-"),
                        QStringLiteral(":/Images/Bubble/Dark-Anhoeren-Fav-Minus-Unselect-512px.png"),
                        contextMenu::SUBSCRIBE});
        buttons.append({paneText("Ordner"), ActionIcons::kFolder, contextMenu::OPEN_FOLDER});
    } else {
        buttons.append({paneText("Favoriten+"),
                        QStringLiteral(":/Images/Bubble/Dark-Anhoeren-Fav-Plus-Unselect-512px.png"),
                        contextMenu::SUBSCRIBE});
    }
    return buttons;
}
