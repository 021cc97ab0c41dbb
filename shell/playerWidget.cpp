/*
 * Builds the player bar and ties its controls to the sound: clicks and slider moves go to m_player
 * and m_output, and the player's info and timeChanged signals come back to fill the lines, the
 * time slider and the labels. m_currentIndex is the row in use; answers from the database and the
 * image manager are matched by id before they may change anything. Seeks share m_seekAim, which
 * jumpBy and seekTo feed and onTimeChanged consults, so that late reports do not pull the slider
 * back. The constructor has to create the widgets before it calls onThemeChanged, and the sound
 * objects before it connects them.
 */
#include "shell/playerWidget.h"

#include "audio/CAudioPlay.h"
#include "audio/audioPlayer.h"
#include "audio/cWavOutput.h"
#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "data/ImageManager.h"
#include "data/kalvoroDataModel.h"
#include "data/podcastManager.h"
#include "data/settingsBase.h"
#include "kit/Label.h"
#include "kit/MyStyle.h"
#include "kit/ScrollText.h"
#include "kit/ShadowEffect.h"
#include "kit/SpectrumAnalyzer.h"
#include "kit/TooltipPopup.h"
#include "kit/customButton.h"
#include "kit/errorPopup.h"
#include "kit/kvSlider.h"
#include "kit/volumeSlider.h"
#include "shell/equalizer.h"
#include "shell/miniPlayer.h"

#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// 256 is Qt::UserRole, the first role Qt leaves to applications. Both numbers must agree with the
// roles under which the models hand out a row's id and its logo address.
constexpr int idRole = 256;
constexpr int logoRole = 262;

// One pixel is enough for a plain colour. dressTransportButton passes it for both faces, so the
// two states of a button differ in the symbol alone.
QImage goldFace()
{
    QImage face(1, 1, QImage::Format_ARGB32);
    face.fill(QColor(QStringLiteral("#DAB565")));
    return face;
}

void addShadow(QWidget* w)
{
    // Offset 2, blur 9: Qt's drop shadow, blurred once per change and not on every spectrum frame.
    w->setGraphicsEffect(new ShadowEffect(w));
}

// updateLogo compares against this image to tell whether a row's real logo has arrived.
QImage defaultLogo()
{
    // An unknown row with no address is answered with the theme's default logo.
    return ImageManager::instance()->getImage(QString(), QModelIndex());
}
}

playerWidget::playerWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("playerWidget"));
    // Stored in percent, used as a factor: 65 becomes 0.65. The whole number is kept for the
    // volume slider further down.
    const int storedVolume = settingsBase::getVolume();
    volume = float(storedVolume) / 100.0f;

    // Logo area: logo, then the level display carrying the lines.
    logoArea = new QWidget(this);
    logoArea->setObjectName(QStringLiteral("logoArea"));
    auto* logoBox = new QHBoxLayout(logoArea);
    logoBox->setContentsMargins(0, 0, 0, 0);
    logoLabel = new QLabel(logoArea);
    logoLabel->setObjectName(QStringLiteral("logoLabel"));
    logoBox->addWidget(logoLabel);
    spectrum = new SpectrumAnalyzer(logoArea);
    spectrum->setObjectName(QStringLiteral("spectrum"));
    logoBox->addWidget(spectrum);

    // The text lines are laid out inside the level display and are its children, so they appear on
    // top of the spectrum.
    auto* lines = new QVBoxLayout(spectrum);
    lines->setContentsMargins(0, 0, 0, 0);
    upperLine = new ScrollText(spectrum);
    upperLine->setObjectName(QStringLiteral("upperLine"));
    lowerLine = new ScrollText(spectrum);
    lowerLine->setObjectName(QStringLiteral("lowerLine"));
    statusLabel = new QLabel(spectrum);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    bitrateLabel = new QLabel(spectrum);
    bitrateLabel->setObjectName(QStringLiteral("bitrateLabel"));
    // Stream titles, names and states come from outside: never rich text.
    statusLabel->setTextFormat(Qt::PlainText);
    // A long status (a stream's error text) must not widen the window.
    statusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bitrateLabel->setTextFormat(Qt::PlainText);
    lines->addWidget(upperLine);
    lines->addWidget(lowerLine);
    auto* stateRow = new QHBoxLayout;
    stateRow->addWidget(statusLabel, 0, Qt::AlignVCenter);
    stateRow->addWidget(bitrateLabel, 0, Qt::AlignVCenter);
    lines->addLayout(stateRow);
    for (QWidget* w : {static_cast<QWidget*>(upperLine), static_cast<QWidget*>(lowerLine),
                       static_cast<QWidget*>(statusLabel), static_cast<QWidget*>(bitrateLabel)})
        addShadow(w);

    playBtn =
        makeTransportButton(QStringLiteral("playBtn"), QStringLiteral("Play"), QStringLiteral("Button-Play-Unselect"),
                            {QStringLiteral("Button-Play-Select")}, tr("Abspielen"));
    stopBtn =
        makeTransportButton(QStringLiteral("stopBtn"), QStringLiteral("Stop"), QStringLiteral("Button-Stop-Unselect"),
                            {QStringLiteral("Button-Stop-Select")}, tr("Stop"));
    pauseBtn = makeTransportButton(QStringLiteral("pauseBtn"), QStringLiteral("Pause"),
                                   QStringLiteral("Button-Pause-Unselect"), {QStringLiteral("Button-Pause-Select")},
                                   tr("Pause"));
    // The seven frames are numbered with two digits: 1 gives "Button-Record-Select-Frame01" and 7
    // gives "Button-Record-Select-Frame07". Their order in the list is the order in which the
    // button receives them.
    QStringList recordFrames;
    for (int i = 1; i <= 7; ++i)
        recordFrames << QStringLiteral("Button-Record-Select-Frame%1").arg(i, 2, 10, QLatin1Char('0'));
    recordBtn = makeTransportButton(QStringLiteral("recordBtn"), QStringLiteral("Rec"),
                                    QStringLiteral("Button-Record-Unselect"), recordFrames, tr("Aufnehmen"));
    fastBackwardBtn = makeTransportButton(QStringLiteral("fastBackwardBtn"), QStringLiteral("<<"),
                                          QStringLiteral("Button-Zurueckspulen-Unselect"),
                                          {QStringLiteral("Button-Zurueckspulen-Select")}, tr("Zurückspulen"));
    fastForwardBtn = makeTransportButton(QStringLiteral("fastForwardBtn"), QStringLiteral(">>"),
                                         QStringLiteral("Button-Vorspulen-Unselect"),
                                         {QStringLiteral("Button-Vorspulen-Select")}, tr("Vorspulen"));
    skipBackBtn = makeTransportButton(QStringLiteral("skipBackBtn"), QStringLiteral("|<<"),
                                      QStringLiteral("Button-Track-zurueck-Unselect"),
                                      {QStringLiteral("Button-Track-zurueck-Select")}, tr("vorheriger Track"));
    skipFrontBtn = makeTransportButton(QStringLiteral("skipFrontBtn"), QStringLiteral(">>|"),
                                       QStringLiteral("Button-Track-vor-Unselect"),
                                       {QStringLiteral("Button-Track-vor-Select")}, tr("nächster Track"));
    muteBtn = makeTransportButton(QStringLiteral("muteBtn"), QString(), QStringLiteral("Sound-on"),
                                  {QStringLiteral("Sound-on-h")}, tr("Mute"));
    // Alone in its column: it keeps a button's own width.
    muteBtn->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Its symbol shows the state; screen readers read it as checked while muted.
    muteBtn->setSwitchedOn(false);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(20);
    for (customButton* b :
         {playBtn, stopBtn, pauseBtn, recordBtn, fastBackwardBtn, fastForwardBtn, skipBackBtn, skipFrontBtn})
        buttonRow->addWidget(b);
    auto* muteBox = new QHBoxLayout;
    muteBox->addWidget(muteBtn);

    elapsedLabel = new Label(this);
    elapsedLabel->setObjectName(QStringLiteral("elapsedLabel"));
    durationLabel = new Label(this);
    durationLabel->setObjectName(QStringLiteral("durationLabel"));
    // The time labels are for display only: no reaction to the mouse, and no text taken for
    // markup.
    for (Label* l : {elapsedLabel, durationLabel}) {
        l->setHoverEnabled(false);
        l->setTextFormat(Qt::PlainText);
    }
    timeSlider = new kvSlider(this);
    timeSlider->setObjectName(QStringLiteral("timeSlider"));
    timeSlider->setAccessibleName(tr("Position"));
    timeSlider->setOrientation(Qt::Horizontal);
    timeSlider->setMouseTracking(true);
    // With a range of 0 to 0 the value cannot leave 0, so the slider asks for no seek until a time
    // report brings a length.
    timeSlider->setRange(0, 0);
    auto* timeRow = new QHBoxLayout;
    timeRow->setContentsMargins(0, 10, 0, 10);
    timeRow->addWidget(elapsedLabel, 0, Qt::AlignRight | Qt::AlignVCenter);
    timeRow->addWidget(timeSlider);
    timeRow->addWidget(durationLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);

    upperLine->setText(QStringLiteral("kalvoro-Player"));
    lowerLine->setText(tr("Willkommen"));
    statusLabel->setText(tr("Bereit"));
    elapsedLabel->setText(QStringLiteral("--:--:--"));
    durationLabel->setText(QStringLiteral("--:--:--"));
    elapsedLabel->setFixedWidth(PlayerMainBase::scaleToSystem(60));
    elapsedLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bitrateLabel->setText(QStringLiteral("-- kbit/s"));
    bitrateLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bitrateLabel->hide();

    volumeSlid = new volumeSlider(Qt::Vertical, this);
    volumeSlid->setObjectName(QStringLiteral("volumeSlider"));
    volumeSlid->setAccessibleName(tr("Lautstärke"));
    volumeSlid->setRange(0, 100);
    // Set before it is connected: starting stores nothing.
    volumeSlid->setValue(storedVolume);

    // These three carry only pictures: their names are for screen readers and tests.
    miniPlayerBtn = new customButton(this);
    miniPlayerBtn->setObjectName(QStringLiteral("miniPlayerBtn"));
    miniPlayerBtn->setAccessibleName(tr("Miniplayer"));
    eqBtn = new customButton(this);
    eqBtn->setObjectName(QStringLiteral("eqBtn"));
    eqBtn->setAccessibleName(tr("Equalizer"));
    for (customButton* b : {miniPlayerBtn, eqBtn})
        b->setFixedSize(PlayerMainBase::scaleToSystem(25), PlayerMainBase::scaleToSystem(25));
    menuBtn = new customButton(this);
    menuBtn->setObjectName(QStringLiteral("menuBtn"));
    menuBtn->setAccessibleName(tr("Menü"));
    menuBtn->installEventFilter(this);
    menuBtn->setFixedSize(PlayerMainBase::scaleToSystem(25), PlayerMainBase::scaleToSystem(25));

    // Three columns: the small buttons on the left; logo area, time row and transport buttons in
    // the middle; volume on the right, two rows high, with mute below. menuBtn is in no cell,
    // because it overlaps the logo area and is positioned by placeMenuButton.
    auto* grid = new QGridLayout;
    grid->addWidget(logoArea, 0, 1);
    grid->addWidget(volumeSlid, 0, 2, 2, 1, Qt::AlignHCenter);
    grid->addLayout(timeRow, 1, 1);
    grid->addLayout(buttonRow, 2, 1);
    grid->addLayout(muteBox, 2, 2);
    auto* smallButtons = new QVBoxLayout;
    smallButtons->addWidget(miniPlayerBtn, 0, Qt::AlignHCenter);
    smallButtons->addWidget(eqBtn, 0, Qt::AlignHCenter);
    grid->addLayout(smallButtons, 0, 0, 2, 1);
    // The stretch takes up spare height, so the grid stays together at the top.
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addStretch();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    // A first position only: logoArea has no final place yet, and resizeEvent positions the button
    // again from the real one.
    placeMenuButton(QPoint(0, 0));

    // The one sound output; the audio player frees it.
    m_player = new audioPlayer(nullptr);
    // Volume and level route are set before the player receives the output, so the first sound
    // already has the stored loudness.
    m_output = new cWavOutput();
    m_output->setVolume(volume, muteFlag);
    routeLevels();
    // Unseen, the display drops the levels: the output need not post them (and wake this thread).
    connect(spectrum, &SpectrumAnalyzer::drawableChanged, this, &playerWidget::routeLevels);
    m_player->outputDevice = m_output;
    m_calls = std::make_unique<AudioPlayPathCalls>(m_player);

    connect(m_player, &audioPlayer::info, this, &playerWidget::onInfo);
    connect(m_player, &audioPlayer::endOfFile, this, &playerWidget::onEndOfFile);
    connect(m_player, &audioPlayer::timeChanged, this, &playerWidget::onTimeChanged);
    connect(playBtn, &QPushButton::clicked, this, &playerWidget::onPlayBtn);
    connect(stopBtn, &QPushButton::clicked, this, &playerWidget::onStopBtn);
    connect(pauseBtn, &QPushButton::clicked, this, &playerWidget::onPauseBtn);
    connect(recordBtn, &QPushButton::clicked, this, &playerWidget::onRecordBtn);
    connect(fastBackwardBtn, &QPushButton::clicked, this, &playerWidget::onFastBackward);
    connect(fastForwardBtn, &QPushButton::clicked, this, &playerWidget::onFastForward);
    connect(skipBackBtn, &QPushButton::clicked, this, &playerWidget::onSkipBackBtn);
    connect(skipFrontBtn, &QPushButton::clicked, this, &playerWidget::onSkipFrontBtn);
    connect(muteBtn, &QPushButton::clicked, this, &playerWidget::onMuteBtn);
    connect(miniPlayerBtn, &QPushButton::clicked, this, &playerWidget::onMiniPlayerBtn);
    connect(eqBtn, &QPushButton::clicked, this, &playerWidget::onEqBtn);
    connect(menuBtn, &QPushButton::clicked, this, &playerWidget::onContextMenuBtn);
    connect(timeSlider, &QSlider::valueChanged, this, &playerWidget::onTimeSliderMoved);
    connect(volumeSlid, &QSlider::valueChanged, this, &playerWidget::onVolumeSliderMoved);
    connect(Database::instance(), &Database::stationDetailResp, this, &playerWidget::onDetailsFromDatabase);
    connect(Database::instance(), &Database::podcastDetailResp, this, &playerWidget::onDetailsFromDatabase);
    connectLogoUpdates();
    // Start and theme change share this one path for colours, fonts, pictures and the default
    // logo. It touches nearly every widget of the bar, so it has to follow their creation.
    onThemeChanged();
    connect(podcastManager::instance(), &cloudRecordingManager::updateProgress, this,
            &playerWidget::updateDownloadProgress);
    connect(podcastManager::instance(), &cloudRecordingManager::done, this, &playerWidget::downloadDone);
    connect(timeSlider, &kvSlider::showTipp, this, &playerWidget::onShowTimeTipp);
    // The style is installed after onThemeChanged has run for the first time.
    // onTimeSliderMouseMoved later asks the slider for its style, so its geometry follows
    // whichever one is in place.
    MyStyle::install(timeSlider);
    MyStyle::install(volumeSlid);
    connect(timeSlider, &kvSlider::mouseMoved, this, &playerWidget::onTimeSliderMouseMoved);
    // One clock runs for the life of the bar. Seeks and time reports both pass its elapsed time to
    // m_seekAim, and a restart in between would make those times incomparable.
    m_seekClock.start();
}

playerWidget::~playerWidget()
{
    // The level display goes with us: the audio thread must not reach it any more.
    setSpectrumAnalyzerWidget(nullptr);
    delete m_player; // stops playback and frees the sound output
    m_player = nullptr;
    // The output went with the player. routeLevels tests this pointer before it uses it, so it
    // must not keep the old address.
    m_output = nullptr;
}

// Makes a button owned by the bar. The object name is set before the look, and the size policy
// last, so that the buttons of the row share its width evenly whatever their texts are.
customButton* playerWidget::makeTransportButton(const QString& name, const QString& text, const QString& symbol,
                                                const QStringList& hoverSymbols, const QString& toolTip)
{
    auto* b = new customButton(this);
    b->setObjectName(name);
    dressTransportButton(b, text, symbol, hoverSymbols);
    b->setToolTip(toolTip);
    // The button shows a symbol, never its text: its width must not follow the text's.
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

// Called without a bar, so that miniPlayer can give its own buttons the same look. The name parts
// are completed here: "Button-Play-Unselect" becomes ":/Images/icons/Button-Play-Unselect.png". A
// wrong name raises no error, it just yields a null image. Hover symbols are added one by one, in
// list order; the record button passes seven, the others one.
void playerWidget::dressTransportButton(customButton* b, const QString& text, const QString& symbol,
                                        const QStringList& hoverSymbols)
{
    b->setText(text);
    b->setImages(goldFace(), goldFace());
    b->setStyleSheet(QStringLiteral("background-color: #FFFFFF;"));
    const QString prefix = QStringLiteral(":/Images/icons/");
    b->setSymbolNormal(QImage(prefix + symbol + QStringLiteral(".png")));
    for (const QString& hover : hoverSymbols)
        b->addSymbolHover(QImage(prefix + hover + QStringLiteral(".png")));
}

// Swaps the level display, or detaches it when given null. The old display loses its source first,
// since after the assignment nothing here could reach it any more. The destructor relies on the
// null case to cut the link before the output is freed.
void playerWidget::setSpectrumAnalyzerWidget(SpectrumAnalyzer* display)
{
    if (spectrum && spectrum != display)
        spectrum->setLevelSource(nullptr);
    spectrum = display;
    routeLevels();
}

// Sets both directions of the link: the output gets a display to send levels to, and the display
// gets the output as its source. A paused display is taken off the sending side but keeps its
// source, so the next drawableChanged can restore the link by calling this again. Either pointer
// may be null, as happens during destruction.
void playerWidget::routeLevels()
{
    if (m_output)
        m_output->setSpectrumReceiver(spectrum && !spectrum->isPaused() ? spectrum : nullptr);
    if (spectrum)
        spectrum->setLevelSource(m_output);
}

QString playerWidget::getTitle() const
{
    // The label is the only store of the title, so a reader gets exactly what the bar shows.
    return upperLine->text();
}

QString playerWidget::getInfoText() const
{
    return lowerLine->text();
}

// Distributes the player's text reports by kind. TITLE and STREAMTITLE also emit textChanged,
// because miniPlayer shows the same two lines; the other kinds concern the bar alone.
void playerWidget::onInfo(playerWidgetBase::INFOTYPE infotype, QString info)
{
    switch (infotype) {
    case TITLE:
        // The text has to be set before the signal: miniPlayer::onTextChanged answers by reading
        // it back through getTitle and getInfoText.
        upperLine->setText(info);
        emit textChanged();
        break;
    case STREAMTITLE:
        lowerLine->setText(info);
        emit textChanged();
        break;
    // Nothing to do: the slider and the time labels are fed by onTimeChanged.
    case POSITION:
        break;
    case BITRATE:
        // "128" is shown as "128 kbit/s". An empty report hides the label, which would otherwise
        // show the unit without a number.
        bitrateLabel->setText(info + QStringLiteral(" kbit/s"));
        bitrateLabel->setVisible(!info.isEmpty());
        break;
    case STATUS:
        statusLabel->setText(info);
        break;
    // The stop is tied to the player as its context object, so the timer is dropped if the player
    // is deleted within the 50 ms. The message and the flag do not wait for it.
    case RECORDERROR: {
        // Not from inside the signal: the writer that reported it is still on the stack.
        audioPlayer* p = m_player;
        QTimer::singleShot(50, p, [p] { p->stop(); });
        new errorPopup(window(), info + QStringLiteral("\n\nBitte ueberpruefen Sie das Aufnahme Verzeichnis."));
        liveRecording = false;
        break;
    }
    }
}

// Takes the second being played and the length, in three steps: drop a seek aim that belongs to
// another playback, move the slider, then refresh the labels. The labels come last because of the
// early return: reports of 12, 12, 12 and 13 with the same length pass the slider step four times
// but set the texts twice.
void playerWidget::onTimeChanged(int akt_time, int max_time)
{
    // A stop, a pause or another playback ends the aim of a seek made in the one before.
    if (m_aimPlayback.data() != static_cast<QObject*>(m_player->player))
        m_seekAim.reset();
    // Until a seek is heard the slider stays at its target, not at the second still playing.
    const bool heard = m_seekAim.shows(akt_time, m_seekClock.elapsed());
    // While the user holds the handle, neither its position nor the range under it may change. The
    // blocker is needed because setRange and setValue can emit valueChanged, which
    // onTimeSliderMoved would turn into a seek to the second just reported.
    if (!timeSlider->isSliderDown()) {
        const QSignalBlocker blocker(timeSlider);
        timeSlider->setRange(0, max_time);
        if (heard)
            timeSlider->setValue(akt_time);
    }
    // The output reports per buffer, several times a second: the labels change once a second, and
    // every alignment or width call would lay out and repaint the bar again.
    if (akt_time == m_shownTime && max_time == m_shownDuration)
        return;
    // Remembered only on this path, so the pair describes what the labels really show and the
    // comparison above stays valid.
    m_shownTime = akt_time;
    m_shownDuration = max_time;
    // Pinned before the text changes: a label of fixed size asks no layout above it to run again
    // (up to the main window, once a second).
    // Its height comes from a text layout (the label wraps): measured again only for a new font.
    const int w = elapsedLabel->width();
    // A negative height means that nothing has been measured yet. The font is compared because
    // onThemeChanged can replace it, and with it the height the text needs.
    if (m_elapsedHeight < 0 || elapsedLabel->font() != m_elapsedFont) {
        m_elapsedFont = elapsedLabel->font();
        m_elapsedHeight =
            elapsedLabel->hasHeightForWidth() ? elapsedLabel->heightForWidth(w) : elapsedLabel->sizeHint().height();
    }
    elapsedLabel->setMinimumSize(w, m_elapsedHeight);
    elapsedLabel->setMaximumSize(w, m_elapsedHeight);
    elapsedLabel->setText(PlayerMainBase::secToTimeString(akt_time));
    // No layout measures the new text any more: laid out here, not in the paint, where the
    // label's text layout would ask for a second paint of it.
    elapsedLabel->heightForWidth(w);
    elapsedLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A length of 0 marks a stream without an end. The slider range above is then 0 to 0 as well,
    // which leaves nothing to seek in.
    durationLabel->setText(max_time == 0 ? tr("Live") : PlayerMainBase::secToTimeString(max_time));
}

// Plays the current row again, at the remembered place of its sequence. Before a row has been
// chosen the index is invalid and the click does nothing.
void playerWidget::onPlayBtn()
{
    if (m_currentIndex.isValid())
        playIndex(m_currentIndex, m_seqIndex);
}

void playerWidget::onStopBtn()
{
    cancelWaitingPlay();
    m_player->stop();
}

void playerWidget::onPauseBtn()
{
    // A later play of the same row resumes at the slider's position.
    cancelWaitingPlay();
    m_player->stop();
}

void playerWidget::onFastBackward()
{
    jumpBy(-15);
}

void playerWidget::onFastForward()
{
    jumpBy(15);
}

// Jumps relative to the slider, not to the second being heard. Since onTimeChanged leaves the
// slider at the target of an unheard seek, quick presses add up: if the first moves it from 100 to
// 115, the second starts from 115 although the sound may still be at 100. An aim left from another
// playback is dropped first, as it would distort the sum.
void playerWidget::jumpBy(int seconds)
{
    if (m_aimPlayback.data() != static_cast<QObject*>(m_player->player))
        m_seekAim.reset();
    const int target = m_seekAim.jump(timeSlider->value(), seconds, timeSlider->maximum(), m_seekClock.elapsed());
    if (target < 0)
        return; // past the file's end, which the player refuses
    // The slider is moved silently because seekTo follows anyway; with the signal on,
    // onTimeSliderMoved would seek a second time. If the user holds the handle it stays put, yet
    // the seek still takes place.
    if (!timeSlider->isSliderDown()) {
        const QSignalBlocker quiet(timeSlider);
        timeSlider->setValue(target);
    }
    seekTo(target);
}

// Common end of slider moves and jumps. The aim and the playback it belongs to are noted before
// the seek starts, since a time report may arrive during the call and onTimeChanged would then
// compare it with old values.
void playerWidget::seekTo(int seconds)
{
    m_seekAim.aimAt(seconds, m_seekClock.elapsed());
    m_aimPlayback = m_player->player;
    // A paused file reports its new position at once, which ends the aim there.
    m_player->seek(seconds);
}

// Reached when the user moves the slider. onTimeChanged and jumpBy block the signal for their own
// changes, so those do not return here as seeks.
void playerWidget::onTimeSliderMoved(int val)
{
    seekTo(val);
}

// Switches the flag and leaves volume alone, so unmuting returns to the loudness set before. The
// symbol files follow from the new state: muted uses "Sound-off.png" and, under the mouse,
// "Sound-off-h.png".
void playerWidget::onMuteBtn()
{
    muteFlag = !muteFlag;
    m_output->setVolume(volume, muteFlag); // heard at once, not after what is queued
    const QString prefix = QStringLiteral(":/Images/icons/");
    const QString name = muteFlag ? QStringLiteral("Sound-off") : QStringLiteral("Sound-on");
    muteBtn->setSymbolNormal(QImage(prefix + name + QStringLiteral(".png")));
    muteBtn->setSymbolHover(QImage(prefix + name + QStringLiteral("-h.png")));
    muteBtn->setSwitchedOn(muteFlag);
    update();
}

// Each change is stored and applied straight away; 40 becomes a factor of 0.4. The mute flag is
// passed along unchanged, so moving the slider while muted sets the later loudness without ending
// the silence.
void playerWidget::onVolumeSliderMoved(int val)
{
    settingsBase::setVolume(val);
    volume = float(val) / 100.0f;
    m_output->setVolume(volume, muteFlag);
}

void playerWidget::onMiniPlayerBtn()
{
    // Has no parent widget, so hiding the main window does not hide it too; it frees itself on
    // closing. It is shown before the main window goes, which keeps one window visible throughout,
    // and its destructor makes the main window visible again.
    auto* mini = new miniPlayer(this);
    mini->show();
    window()->setVisible(false);
}

void playerWidget::onEqBtn()
{
    // Opened below the bar, so that its seek, pause and volume stay at hand while the dialog is open.
    auto* dialog = new equalizer(window(), this);
    dialog->show();
}

// Opens the time bubble at the cursor's x and the slider's top edge, both in the bar's
// coordinates. Its first text is the slider's own value; from then on onTimeSliderMouseMoved
// supplies the time under the cursor through mouseMoved. Leaving the slider closes it.
void playerWidget::onShowTimeTipp()
{
    const QPoint anchor(mapFromGlobal(QCursor::pos()).x(), timeSlider->y());
    auto* tip = new TooltipPopup(anchor, PlayerMainBase::secToTimeString(timeSlider->value()), this, 15);
    connect(timeSlider, &kvSlider::moveLeave, tip, &TooltipPopup::slotCloseToolTip);
    connect(this, &playerWidget::mouseMoved, tip, qOverload<QPoint, QString>(&TooltipPopup::slotMoved));
}

// Works out which second lies under the cursor, without moving the slider. The point arrives in
// the bar's coordinates and is first mapped into the slider's.
void playerWidget::onTimeSliderMouseMoved(QPoint pn)
{
    const QPoint p = timeSlider->mapFrom(this, pn);
    // Filled in by hand because QSlider keeps its own initStyleOption protected. The style needs
    // range, position and orientation to tell where groove and handle lie.
    QStyleOptionSlider opt;
    opt.initFrom(timeSlider);
    opt.orientation = timeSlider->orientation();
    opt.minimum = timeSlider->minimum();
    opt.maximum = timeSlider->maximum();
    opt.sliderPosition = timeSlider->sliderPosition();
    opt.sliderValue = timeSlider->value();
    opt.subControls = QStyle::SC_All;
    QStyle* st = timeSlider->style();
    const QRect groove = st->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, timeSlider);
    const QRect handle = st->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, timeSlider);
    // The handle's centre counts, so half its width is taken from the position and its full width
    // from the span. With a groove ending at 299, a handle 20 wide and a range of 0 to 3600, x 150
    // gives position 140 of 280, which is second 1800. Positions beyond either end yield the
    // minimum or maximum.
    const int value =
        QStyle::sliderValueFromPosition(timeSlider->minimum(), timeSlider->maximum(), p.x() - handle.width() / 2,
                                        groove.right() + 1 - handle.width(), false);
    emit mouseMoved(pn, PlayerMainBase::secToTimeString(value));
}

// Holds a single id: a newer request replaces the older one, whose answer onDetailsFromDatabase
// then ignores.
void playerWidget::awaitDetails(const QString& id)
{
    m_pendingDetailId = id;
}

// Accepts an answer once. The test for an empty pending id comes first, because a row without an
// id would otherwise match when nothing is awaited.
void playerWidget::onDetailsFromDatabase(QModelIndex index)
{
    // Every reader of the store hears every answer; take only the one asked for.
    if (m_pendingDetailId.isEmpty() || index.data(idRole).toString() != m_pendingDetailId)
        return;
    // Cleared before the sequence starts, so a repeated answer cannot start it twice and a new
    // request made on the way is not wiped out.
    m_pendingDetailId.clear();
    m_currentIndex = index;
    // A podcast's episodes have arrived: its sequence starts now. For a station the answer only
    // completes the row for the menu and the next play.
    const int type = index.data(kalvoroDataModel::ItemTypeRole).toInt();
    if (type == kalvoroDataModel::PodcastItem || type == kalvoroDataModel::SubscribedPodcastItem)
        startPodcastSequence(m_seqIndex, false, false);
}

// updateLogo cuts this connection once the real logo is there, so it has to be made again for a
// new row. As a unique connection it may be requested repeatedly without updateLogo running
// several times per image.
void playerWidget::connectLogoUpdates()
{
    connect(ImageManager::instance(), &ImageManager::imageLoaded, this, &playerWidget::updateLogo,
            Qt::UniqueConnection);
}

// Answers for other rows are dropped. Rows are compared by id and not by index, because the same
// entry can be reported through a different index. onThemeChanged calls this directly with the
// current row, which works even after the connection has been cut.
void playerWidget::updateLogo(QModelIndex index)
{
    if (!index.isValid() || !m_currentIndex.isValid()
        || index.data(idRole).toString() != m_currentIndex.data(idRole).toString())
        return;
    logo = ImageManager::instance()->getImage(m_currentIndex.data(logoRole).toString(), index);
    // Copies of a QImage share their cache key until one is changed, so this recognises the
    // default logo without comparing pixels. While it is still the default, the connection stays
    // and a later answer can replace it.
    if (logo.cacheKey() != defaultLogo().cacheKey()) {
        // The real logo is here: no further fetch answers concern us until the next row.
        disconnect(ImageManager::instance(), &ImageManager::imageLoaded, this, &playerWidget::updateLogo);
    }
    logoLabel->setPixmap(
        QPixmap::fromImage(logo.scaled(PlayerMainBase::scaleToSystem(100), PlayerMainBase::scaleToSystem(100),
                                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    // Emitted after the new logo is stored, because miniPlayer::onLogoChanged reacts by asking the
    // bar for the picture.
    emit LogoChanged();
}

// Applies colours, fonts, sizes and pictures anew. Sizes are passed through scaleToSystem again,
// so the method can run any number of times without results building on earlier ones.
void playerWidget::onThemeChanged()
{
    bgBrush = QBrush(background_player);
    // Colour name() gives the form #rrggbb, which a style sheet understands; any transparency of
    // the colour is lost on the way.
    const QString colour = QStringLiteral("QWidget { color : ") + schriftSelect.name() + QStringLiteral(";}");
    for (QWidget* w : {static_cast<QWidget*>(upperLine), static_cast<QWidget*>(lowerLine),
                       static_cast<QWidget*>(statusLabel), static_cast<QWidget*>(bitrateLabel)})
        w->setStyleSheet(colour);
    elapsedLabel->setColor(schriftSelect);
    durationLabel->setColor(schriftSelect);

    // Works on a copy, so the shared normalFont keeps its own size while each label gets a scaled
    // one.
    const auto font = [](int px) {
        QFont f(normalFont);
        f.setPixelSize(PlayerMainBase::scaleToSystem(px));
        return f;
    };
    upperLine->setFont(font(18));
    lowerLine->setFont(font(20));
    for (QWidget* w : {static_cast<QWidget*>(elapsedLabel), static_cast<QWidget*>(durationLabel),
                       static_cast<QWidget*>(statusLabel), static_cast<QWidget*>(bitrateLabel)})
        w->setFont(font(15));
    // Sets the width alone. The pinned height is measured again in onTimeChanged, which notices
    // the new font when the next differing time or length arrives.
    elapsedLabel->setMinimumWidth(PlayerMainBase::scaleToSystem(60));
    elapsedLabel->setMaximumWidth(PlayerMainBase::scaleToSystem(60));

    ImageManager* images = ImageManager::instance();
    menuBtn->setFixedSize(PlayerMainBase::scaleToSystem(25), PlayerMainBase::scaleToSystem(25));
    for (customButton* b :
         {playBtn, stopBtn, pauseBtn, recordBtn, fastBackwardBtn, fastForwardBtn, skipBackBtn, skipFrontBtn, muteBtn})
        b->setMinimumWidth(PlayerMainBase::scaleToSystem(30));
    // Has to follow the new size of menuBtn, since the position is calculated from its width.
    placeMenuButton(QPoint(0, 0));
    // The lines keep clear of the menu button, which sits over the level display's top right corner.
    if (spectrum && spectrum->layout())
        spectrum->layout()->setContentsMargins(
            0, 0, PlayerMainBase::scaleToSystem(25) + PlayerMainBase::scaleToSystem(25) / 2, 0);
    const QString bubble = QStringLiteral(":/Images/Bubble/Inspector1-Color1-512px.png");
    menuBtn->setImages(images->getResourceImage(bubble, false), images->getResourceImage(bubble, true));
    // The same 100 scaled units to which updateLogo and the default branch below scale the
    // picture, so label and logo fit exactly.
    logoLabel->setFixedSize(PlayerMainBase::scaleToSystem(100), PlayerMainBase::scaleToSystem(100));
    // The display can be absent, since setSpectrumAnalyzerWidget accepts null.
    if (spectrum)
        spectrum->onThemeChanged();
    volumeSlid->onThemeChanged();
    // A chosen row may still be showing the default logo, which belongs to the theme, so it is
    // fetched again too.
    if (m_currentIndex.isValid()) {
        updateLogo(m_currentIndex);
    } else {
        // Nothing chosen yet: the theme's default logo stands in.
        logo = defaultLogo();
        logoLabel->setPixmap(
            QPixmap::fromImage(logo.scaled(PlayerMainBase::scaleToSystem(100), PlayerMainBase::scaleToSystem(100),
                                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        emit LogoChanged();
    }
    setMinimumHeight(PlayerMainBase::scaleToSystem(220));
    const QString mini = QStringLiteral(":/Images/icons/Dark-Miniplayer-Unselect-512px.png");
    miniPlayerBtn->setImages(images->getResourceImage(mini, false), images->getResourceImage(mini, true));
    const QString eq = QStringLiteral(":/Images/icons/Dark-eq-Unselect.png");
    eqBtn->setImages(images->getResourceImage(eq, false), images->getResourceImage(eq, true));
    update();
}

// Puts the button into the top right corner of the logo area, a quarter of its width from the
// edge. With origin 0,0, an area 600 wide and a button of 25, whole-number division makes the gap
// 6: x is 600 - 25 - 6 = 569, and y is 6 if 25 is also the scaled size.
void playerWidget::placeMenuButton(QPoint origin)
{
    const int w = menuBtn->width();
    menuBtn->move(origin.x() + logoArea->width() - w - w / 4, origin.y() + PlayerMainBase::scaleToSystem(25) / 4);
}

// Fills just the part that needs repainting, so a small update does not redraw the whole
// background.
void playerWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(event->rect(), bgBrush);
}

// The button is in no layout, so each new size of the bar has to move it along with logoArea.
// raise() keeps it above its sibling logoArea, which would otherwise cover it and take its clicks.
void playerWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeMenuButton(logoArea->pos());
    menuBtn->raise();
}
