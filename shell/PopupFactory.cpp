/*
 * Creates the popups, detail views and recording dialogs and hands each back as a plain QWidget,
 * so a caller needs none of their headers. Nothing is kept here: a call passes its arguments on
 * and returns the result.
 */
#include "kit/PopupFactory.h"

#include "dialogs/ManuellAufnahme.h"
#include "dialogs/RegularRecording.h"
#include "dialogs/addPodcast.h"
#include "dialogs/addStation.h"
#include "views/RowMenus.h"
#include "views/broadcastDetails.h"
#include "views/cloudrecordingDetails.h"
#include "views/localrecordingDetails.h"
#include "views/podcastDetails.h"
#include "views/stationDetails.h"

QWidget* PopupFactory::addStation(QWidget* parent)
{
    // The leading :: names the class; without it the name would find this member function. The
    // same holds for the other functions named like their class.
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

QWidget* PopupFactory::stationDetails(QWidget* parent, const QModelIndex& index)
{
    return new ::stationDetails(parent, index);
}

QWidget* PopupFactory::broadcastDetails(QWidget* parent, const QModelIndex& index)
{
    return new ::broadcastDetails(parent, index);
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
    return new ::cloudrecordingDetails(parent, index);
}

QWidget* PopupFactory::cloudrecordingDetailsById(QWidget* parent, const QString& recordingId)
{
    // The same class as above, for a caller that has an id and no model index.
    return new ::cloudrecordingDetails(parent, recordingId);
}

QWidget* PopupFactory::manualRecording(QWidget* parent, const QModelIndex& index)
{
    auto* dialog = new ManuellAufnahme(index, parent);
    // The two recording dialogs are shown here already; show() does not block, so the caller gets
    // the dialog while it is open.
    dialog->show();
    return dialog;
}

QWidget* PopupFactory::regularRecording(QWidget* parent, const QModelIndex& index)
{
    auto* dialog = new RegularRecording(index, parent);
    dialog->show();
    return dialog;
}
