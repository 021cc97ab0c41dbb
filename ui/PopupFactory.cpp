/*
 * Creates the popups that the views and the shell ask for, so that callers deal only with QWidget
 * pointers. The details of stations, broadcasts and cloud recordings yield null, so a caller has
 * to check the result before using it.
 */
#include "ui/PopupFactory.h"

#include "dialogs/ManuellAufnahme.h"
#include "dialogs/RegularRecording.h"
#include "dialogs/addPodcast.h"
#include "dialogs/addStation.h"
#include "views/RowMenus.h"
#include "views/localrecordingDetails.h"
#include "views/podcastDetails.h"

QWidget* PopupFactory::addStation(QWidget* parent)
{
    // The leading :: names the global class; without it the name would find this method.
    return new ::addStation(parent);
}

QWidget* PopupFactory::addPodcast(QWidget* parent)
{
    return new ::addPodcast(parent);
}

QWidget* PopupFactory::rowMenu(QAbstractItemView* view, const QModelIndex& index, RowKind kind)
{
    return RowMenus::open(view, index, kind);
}

// The panes and dialogs land in their own issues; until then nothing opens.

QWidget* PopupFactory::stationDetails(QWidget* parent, const QModelIndex& index)
{
    Q_UNUSED(parent) Q_UNUSED(index)
    return nullptr;
}

QWidget* PopupFactory::broadcastDetails(QWidget* parent, const QModelIndex& index)
{
    Q_UNUSED(parent) Q_UNUSED(index)
    return nullptr;
}

QWidget* PopupFactory::podcastDetails(QWidget* parent, const QModelIndex& index)
{
    return new ::podcastDetails(parent, index);
}

QWidget* PopupFactory::localrecordingDetails(QWidget* parent, const QModelIndex& index)
{
    return new ::localrecordingDetails(parent, index);
}

QWidget* PopupFactory::cloudrecordingDetails(QWidget* parent, const QModelIndex& index)
{
    Q_UNUSED(parent) Q_UNUSED(index)
    return nullptr;
}

QWidget* PopupFactory::cloudrecordingDetailsById(QWidget* parent, const QString& recordingId)
{
    Q_UNUSED(parent) Q_UNUSED(recordingId)
    return nullptr;
}

QWidget* PopupFactory::manualRecording(QWidget* parent, const QModelIndex& index)
{
    // Both recording dialogs take the index before the parent and are shown here; the add and
    // details popups are returned without a call to show().
    auto* dialog = new ManuellAufnahme(index, parent);
    dialog->show();
    return dialog;
}

QWidget* PopupFactory::regularRecording(QWidget* parent, const QModelIndex& index)
{
    auto* dialog = new RegularRecording(index, parent);
    dialog->show();
    return dialog;
}
