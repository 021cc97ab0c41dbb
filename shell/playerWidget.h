#pragma once
#include "base/playerWidgetBase.h"
#include "kit/contextMenu.h"
#include "shell/PlayPathCalls.h"
#include "shell/SeekAim.h"

#include <QBrush>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

class Label;
class QAbstractItemModel;
class ScrollText;
class SpectrumAnalyzer;
class audioPlayer;
class cWavOutput;
class customButton;
class kvSlider;
class volumeSlider;

// The strip atop the window that shows and steers what plays: logo, two title lines over the
// level display, status and bit rate, the time line, transport buttons, volume and mute, and
// the buttons for the mini player, the equalizer and the bar's menu. It owns the window's one
// audio player and the sound output that player plays through.
class playerWidget
    : public QWidget
    , public playerWidgetBase
{
    Q_OBJECT
public:
    explicit playerWidget(QWidget* parent = nullptr);
    ~playerWidget() override;

    // Swaps the level display; once this returns the old one gets no more levels.
    void setSpectrumAnalyzerWidget(SpectrumAnalyzer* spectrum);
    // The sound output posts its levels to the display while it can be seen, else to nobody.
    void routeLevels();
    QImage getLogoForBG() const { return logo; }
    QString getTitle() const;
    QString getInfoText() const;

    audioPlayer* player() const { return m_player; }
    cWavOutput* soundOutput() const { return m_output; }
    SpectrumAnalyzer* spectrumAnalyzer() const { return spectrum; }
    QModelIndex currentIndex() const { return m_currentIndex; }
    bool isMuted() const { return muteFlag; }
    float currentVolume() const { return volume; }
    bool liveRecordingRunning() const { return liveRecording; }
    QString pendingDetailId() const { return m_pendingDetailId; }
    QModelIndex sequenceIndex() const { return m_seqIndex; }
    int currentFileNumber() const { return fileNumber; }
    bool autoDownloadRunning() const { return autoDownload; }
    // Where the play path's calls go; tests record them instead of playing.
    void setPlayPathCalls(std::unique_ptr<PlayPathCalls> calls);
    PlayPathCalls* playPathCalls() const { return m_calls.get(); }

    // The row the bar shows without playing it: title, logo and the detail request of its kind.
    void setIndex(const QModelIndex& index);
    // The start-up's play of the row shown, as the play button plays it; dropStartUpPlay, or anything
    // the user plays, takes its place until it has started.
    void playAtStartUp();
    void dropStartUpPlay();
    // The id whose detail answer the bar takes over (the play path asks for it).
    void awaitDetails(const QString& id);

    // A gold transport button: text (its name), symbol and hover symbols from ":/Images/icons/<name>.png".
    static void dressTransportButton(customButton* button, const QString& text, const QString& symbol,
                                     const QStringList& hoverSymbols);

signals:
    void LogoChanged();
    void mouseMoved(QPoint pn, QString txt);
    void textChanged();
    // A play request arrived (before the splash and the start): the row and the row of its sequence.
    void playRequested(QModelIndex index, QModelIndex seqIndex);
    // The user plays something (a row, the play button, a command, the menu's "Anhoeren", a skip):
    // nothing that still waits to start, the start-up's play least of all, starts over it.
    void playTakenOver();

public slots:
    void onInfo(playerWidgetBase::INFOTYPE infotype, QString info);
    void onTimeChanged(int akt_time, int max_time);
    void onPlayBtn();
    void onStopBtn();
    void onPauseBtn();
    void onFastBackward();
    void onFastForward();
    void onTimeSliderMoved(int val);
    void onMuteBtn();
    void onVolumeSliderMoved(int val);
    void onMiniPlayerBtn();
    void onEqBtn();
    void onShowTimeTipp();
    void onTimeSliderMouseMoved(QPoint pn);
    void onDetailsFromDatabase(QModelIndex index);
    void updateLogo(QModelIndex index);
    void onThemeChanged();

    // Entry points of the play path, the bar's menu and the live recording. A play request
    // stops what plays and starts once the start-up splash is gone.
    void playIndex(QModelIndex index, QModelIndex seqIndex);
    void playIndex(QModelIndex index) { playIndex(index, QModelIndex()); }
    void onEndOfFile(bool reachedEnd);
    void onSkipBackBtn();
    void onSkipFrontBtn();
    void onRecordBtn();
    void onContextMenuBtn();

    // The bar's menu, the live recording and the download progress of its own episode.
    void onContextMenuClicked(QModelIndex _index, contextMenu::CONTEXT_MENU_ITEM item);
    void onFavAdded(bool ok);
    void onFavRemoved(bool ok);
    void onRecordingFinished();
    void updateDownloadProgress(QString recordingId);
    void downloadDone(QString recordingId, bool ok);

public:
    // One entry of the bar's menu.
    struct MenuEntry
    {
        QString text;
        QString icon;
        contextMenu::CONTEXT_MENU_ITEM code;
        bool operator==(const MenuEntry& o) const { return text == o.text && icon == o.icon && code == o.code; }
    };
    // The menu's entries for a row, by its item type.
    static QList<MenuEntry> menuEntries(const QModelIndex& index);
    // Top-left corner of a menu of that size for the pointer, inside the parent (its coordinates).
    static QPoint menuPosition(QPoint cursor, QSize menu, QSize parent);
    // Stores the running live recording of the current station with its logo; its row id, or 0
    // when nothing was stored.
    int createOnTouchRecording();

protected:
    // The menu button's keys: Return, Space, the context-menu key and Shift+F10 open the menu at
    // the button.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    customButton* makeTransportButton(const QString& name, const QString& text, const QString& symbol,
                                      const QStringList& hoverSymbols, const QString& toolTip);
    void placeMenuButton(QPoint origin);
    // Opens the bar's menu for the current row at the pointer, or, opened by the keys, at the
    // menu button with its first entry focused (then the pointer does not close it).
    void openMenu(bool atButton);
    void connectLogoUpdates();

    // The play path (playerWidgetPlayPath.cpp). Every play request passes requestPlay; the one
    // started last is the only one that starts when its splash has gone. Its number.
    quint64 requestPlay(const QModelIndex& index, const QModelIndex& seqIndex);
    // A play of the user's starts: whatever waits for its splash never starts.
    void takeOver();
    // A Stop or Pause: nothing that waits for its splash starts, the start-up's play included.
    void cancelWaitingPlay();
    void _playIndex(const QModelIndex& index, const QModelIndex& seqIndex);
    void startStation(const QModelIndex& index);
    void startRecordingGroup(const QModelIndex& index, const QModelIndex& seqIndex, bool replay);
    void startPodcastSequence(const QModelIndex& seqIndex, bool replay, bool updateButtons);
    // Plays the sequence row reached by a step forward or back (end of file, skip buttons).
    // Where a skip lands: the next (previous) file of the sequence row, else the next (previous)
    // row, and in a recording group the first place from there that plays. Invalid when none.
    QModelIndex skipLanding(bool backward, int* file) const;
    void skip(bool backward);
    // Starts the sequence row at the file number.
    void playSequenceRow();
    void playOrDownloadEpisode();
    void replaceSequenceModel(QAbstractItemModel* model);
    int sequenceItemType() const;
    // The last file number of the sequence row when it is a local recording, else 0.
    int lastFileOfSequenceRow() const;
    void updateSkipButtons();
    void showButtonsFor(int itemType);
    // ">>" and "<<": a jump by that many seconds from where the last seek aimed.
    void jumpBy(int seconds);
    // The bar's seek to a second of the playing file (or of the paused one), as its new aim.
    void seekTo(int seconds);

    ScrollText* upperLine = nullptr;
    ScrollText* lowerLine = nullptr;
    QLabel* statusLabel = nullptr;
    Label* elapsedLabel = nullptr;
    Label* durationLabel = nullptr;
    QLabel* bitrateLabel = nullptr;
    QLabel* logoLabel = nullptr;
    customButton* menuBtn = nullptr;
    customButton* miniPlayerBtn = nullptr;
    customButton* eqBtn = nullptr;
    customButton* playBtn = nullptr;
    customButton* stopBtn = nullptr;
    customButton* pauseBtn = nullptr;
    customButton* recordBtn = nullptr;
    customButton* skipBackBtn = nullptr;
    customButton* skipFrontBtn = nullptr;
    customButton* fastForwardBtn = nullptr;
    customButton* fastBackwardBtn = nullptr;
    customButton* muteBtn = nullptr;
    volumeSlider* volumeSlid = nullptr;
    kvSlider* timeSlider = nullptr;
    audioPlayer* m_player = nullptr;
    // Indexes outlive list resets as persistent ones; a removed row leaves them invalid.
    QPersistentModelIndex m_currentIndex;
    QPersistentModelIndex m_seqIndex;
    int fileNumber = 0;
    QAbstractItemModel* seqModel = nullptr;
    SpectrumAnalyzer* spectrum = nullptr;
    cWavOutput* m_output = nullptr;
    bool liveRecording = false;
    bool autoDownload = false;
    bool muteFlag = false;
    float volume = 0.6f;
    // Where the last seek of the bar aims, for the playback it was made in, until that is heard.
    SeekAim m_seekAim;
    QPointer<QObject> m_aimPlayback;
    QElapsedTimer m_seekClock;
    int m_shownTime = -1; // the time line as shown, so a repeated report changes nothing
    int m_shownDuration = -1;
    QFont m_elapsedFont; // the font the elapsed label's pinned height was measured in
    int m_elapsedHeight = -1;
    QString m_pendingDetailId;
    quint64 m_playRequests = 0;   // play requests made so far
    quint64 m_waitingRequest = 0; // the one waiting for its splash to start (0: none)
    quint64 m_startUpRequest = 0; // the start-up's, while it may still be waiting
    std::unique_ptr<PlayPathCalls> m_calls;
    QImage logo;
    QWidget* logoArea = nullptr;
    QBrush bgBrush;
    QPointer<contextMenu> m_menu; // the bar's open menu, one at a time

    // Whether a download key ("<podcast id>|<episode row>") is the episode the bar itself fetches.
    bool isOwnDownload(const QString& key) const;
    void toggleFavorite();
};
