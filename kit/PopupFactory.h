#pragma once
#include <QModelIndex>
#include <QString>

class QAbstractItemView;
class QWidget;

// Creates the row menus and detail panes. Each creator builds the popup on the heap over parent;
// it opens itself and deletes itself after closing. The returned pointer is for tests and may be
// null where that kind of popup is not built yet. Tests install a shell whose factory records calls.
class PopupFactory
{
public:
    // Row kinds as the list view tells them by its delegate's class.
    enum class RowKind
    {
        Station,
        Wishlist,
        Cloudrecording,
        Localrecording,
        Broadcast,
        Podcast
    };

    virtual ~PopupFactory() = default;

    // The dialogs that add an own station (over the main window) and a podcast feed (over the list).
    virtual QWidget* addStation(QWidget* parent);
    virtual QWidget* addPodcast(QWidget* parent);

    // The row menu of index for a row of that kind, over the list view; its choice goes to the
    // view's dispatcher.
    virtual QWidget* rowMenu(QAbstractItemView* view, const QModelIndex& index, RowKind kind);

    virtual QWidget* stationDetails(QWidget* parent, const QModelIndex& index);
    virtual QWidget* broadcastDetails(QWidget* parent, const QModelIndex& index);
    virtual QWidget* podcastDetails(QWidget* parent, const QModelIndex& index);
    // Local recording pane for a row of a list model or of the database's local detail model.
    virtual QWidget* localrecordingDetails(QWidget* parent, const QModelIndex& index);
    virtual QWidget* cloudrecordingDetails(QWidget* parent, const QModelIndex& index);
    // Funkwolke pane that fetches its recording by id.
    virtual QWidget* cloudrecordingDetailsById(QWidget* parent, const QString& recordingId);

    // The manual recording dialog for a station row, and the periodic recording dialog for a
    // recording row; both shown at once.
    virtual QWidget* manualRecording(QWidget* parent, const QModelIndex& index);
    virtual QWidget* regularRecording(QWidget* parent, const QModelIndex& index);
};
