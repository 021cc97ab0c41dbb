#include "views/PaneButtons.h"

#include "data/RecordingStatus.h"

#include <QCoreApplication>

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("masterDetails", text);
}

const QString kListenIcon = QStringLiteral(":/Images/Bubble/Dark-Anhoeren-Unselect-512px.png");
const QString kDeleteIcon = QStringLiteral(":/Images/Bubble/Dark-Webseite-Loeschen-Unselect-512px.png");
const QString kFolderIcon = QStringLiteral(":/Images/icons/Dark-Folder-Unselect-512px.png");
const QString kRegularIcon = QStringLiteral(":/Images/Bubble/Dark-Regelmaessig-Unselect-512px.png");
}

bool PaneButtons::isPeriodic(int status, qint64 ruleId, int ruleActive)
{
    return !RecordingStatus::isDone(status) && ruleId != 0 && ruleActive == 1;
}

QVector<PaneButton> PaneButtons::localRecording(int status, bool anyPlayable, qint64 ruleId, int ruleActive)
{
    QVector<PaneButton> buttons;
    if (RecordingStatus::isDone(status)) {
        if (anyPlayable)
            buttons.append({tr("Anhoeren"), kListenIcon, contextMenu::LISTEN_RECORDING});
        buttons.append({tr("Loeschen"), kDeleteIcon, contextMenu::DELETE});
        buttons.append({tr("Ordner"), kFolderIcon, contextMenu::OPEN_FOLDER});
        return buttons;
    }
    if (status == RecordingStatus::Running)
        buttons.append({tr("Abbrechen"), kDeleteIcon, contextMenu::CANCEL});
    else
        buttons.append({tr("Loeschen"), kDeleteIcon, contextMenu::DELETE});
    if (isPeriodic(status, ruleId, ruleActive))
        buttons.append({tr("nicht mehr Regelmaessig"), kRegularIcon, contextMenu::STOP_REGULAR});
    else
        buttons.append({tr("Regelmaessig"), kRegularIcon, contextMenu::MAKE_REGULAR});
    return buttons;
}

QVector<PaneButton> PaneButtons::podcast(bool subscribed, bool hasEpisodes)
{
    QVector<PaneButton> buttons;
    // Without episodes there is nothing to play.
    if (hasEpisodes)
        buttons.append({tr("Anhoeren"), kListenIcon, contextMenu::LISTEN});
    if (subscribed) {
        buttons.append({tr("Favoriten-"), QStringLiteral(":/Images/Bubble/Dark-Anhoeren-Fav-Minus-Unselect-512px.png"),
                        contextMenu::SUBSCRIBE});
        buttons.append({tr("Ordner"), kFolderIcon, contextMenu::OPEN_FOLDER});
    } else {
        buttons.append({tr("Favoriten+"), QStringLiteral(":/Images/Bubble/Dark-Anhoeren-Fav-Plus-Unselect-512px.png"),
                        contextMenu::SUBSCRIBE});
    }
    return buttons;
}
