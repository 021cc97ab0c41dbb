#include "ui/PopupFactory.h"

#include "dialogs/ManuellAufnahme.h"
#include "dialogs/RegularRecording.h"

// The menus and panes land in their own issues; until then nothing opens.

QWidget* PopupFactory::rowMenu(QAbstractItemView* view, const QModelIndex& index, RowKind kind)
{
    Q_UNUSED(view) Q_UNUSED(index) Q_UNUSED(kind)
    return nullptr;
}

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
    Q_UNUSED(parent) Q_UNUSED(index)
    return nullptr;
}

QWidget* PopupFactory::localrecordingDetails(QWidget* parent, const QModelIndex& index)
{
    Q_UNUSED(parent) Q_UNUSED(index)
    return nullptr;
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
