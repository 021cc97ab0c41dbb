#pragma once
#include "kit/PopupFactory.h"
#include "kit/contextMenu.h"

#include <QJsonObject>
#include <QModelIndex>
#include <QObject>
#include <QString>

class AbstractListView;
class BroadcastStationChain;
class serverResponseFeedback;

// Carries out the entry chosen in a row menu of a list view: a server action through the
// request popup, a change in the store, a pane or dialog, playback, a web page or a folder.
class RowActionDispatcher : public QObject
{
    Q_OBJECT
public:
    explicit RowActionDispatcher(AbstractListView* view);

    // Closes every open popup first; a code the row kind has no action for does nothing.
    void dispatch(PopupFactory::RowKind kind, const QModelIndex& index, contextMenu::CONTEXT_MENU_ITEM item);

    // The three texts of a request popup for an action ("changeRecording" by its periodic value
    // and whether the row is a broadcast).
    struct Texts
    {
        QString busy, ok, error;
    };
    static Texts texts(const QString& action, const QString& periodic = QString(), bool broadcastRow = false);

    // The folder a local recording's files lie in (its own first file, else that of the first
    // group member with files); empty when no file is known.
    static QString recordingFolder(const QModelIndex& index);
    // The folder of a subscribed podcast: that of its first episode's file, else the podcast
    // folder's subfolder named after the podcast.
    static QString podcastFolder(const QModelIndex& index);
    // The request that lets the server record the slot of a local recording.
    static QJsonObject recordOnServerRequest(const QModelIndex& index);

    // Shared with the detail panes, which act on a row the same way.
    // A station's web page: an own station's typed homepage when it is a web address, else the
    // portal's page of the station.
    static void openStationPage(const QModelIndex& index);
    // The portal's page of a broadcast key (id###yyyyMMddhhmmss); nothing for another form.
    static void openBroadcastPage(const QString& broadcastKey);
    // Plans a broadcast as a local recording; the request popup over host tells the outcome
    // once the store has it.
    static void planLocally(const QModelIndex& index, QWidget* host);
    // Cancel (9), make periodic (12) or stop periodic (13) the recording planned for a broadcast
    // row, locally or on the server; popups and dialogs open over host.
    static void broadcastRecordingAction(const QModelIndex& index, contextMenu::CONTEXT_MENU_ITEM item, QWidget* host);
    // A request popup over host; started at once unless told otherwise.
    static serverResponseFeedback* sendTo(QWidget* host, const QJsonObject& request, const Texts& texts,
                                          const QModelIndex& row, bool startNow = true);

    BroadcastStationChain* chain() const { return m_chain; }

private:
    void station(const QModelIndex& index, contextMenu::CONTEXT_MENU_ITEM item);
    void cloudRecording(const QModelIndex& index, contextMenu::CONTEXT_MENU_ITEM item);
    void localRecording(const QModelIndex& index, contextMenu::CONTEXT_MENU_ITEM item);
    void wishlist(const QModelIndex& index, contextMenu::CONTEXT_MENU_ITEM item);
    void podcast(const QModelIndex& index, contextMenu::CONTEXT_MENU_ITEM item);
    void broadcast(const QModelIndex& index, contextMenu::CONTEXT_MENU_ITEM item);

    void favorite(const QModelIndex& index);
    void recordOnServer(const QModelIndex& index);

    // A request popup over the content area; started at once unless told otherwise.
    serverResponseFeedback* send(const QJsonObject& request, const Texts& texts, const QModelIndex& row,
                                 bool startNow = true);
    void openFolder(const QString& folder, const QString& missingText);
    void showError(const QString& text);
    void resetList(const QModelIndex& index);
    QWidget* contentHost() const;
    QWidget* paneParent() const;

    AbstractListView* m_view;
    BroadcastStationChain* m_chain;
};
