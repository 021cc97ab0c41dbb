/*
 * Builds the popup for a repeating schedule and sends the user's choice to one of two places. The
 * constructor reads id and item type from the index it is given and, for a local recording, asks
 * the database for the detail row; onDetailResp() swaps that row in and clears m_pendingId. The
 * save button and the Return key both end in onOk(), which gathers the checked days and weeks.
 * From there a local recording becomes a rule in the database, while any other kind goes out as a
 * web request whose result a separate feedback popup reports.
 */
#include "dialogs/RegularRecording.h"

#include "base/AppHooks.h"
#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "data/WebActions.h"
#include "data/kalvoroDataModel.h"
#include "data/regularType.h"
#include "kit/ComboWidth.h"
#include "kit/Label.h"
#include "kit/serverResponseFeedback.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// Indexed 0 for Monday to 6 for Sunday, the same numbering as m_days, kDayCell and the day list
// built in onOk().
const char* const kDayNames[] = {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
// Where each day sits in the two-column grid: (row, column), Thursday alone in the last row.
// The columns are read down, Monday to Sunday: made in that order, Tab and screen readers follow it.
const int kDayCell[7][2] = {{2, 1}, {3, 1}, {4, 1}, {5, 1}, {2, 2}, {3, 2}, {4, 2}};
constexpr int kLocalRecording = 1;
const QString kScheduleBusy = QStringLiteral("regelmaessig einplanen...");
const QString kScheduleError = QStringLiteral("Fehler beim Aendern der Einplanung");
}

RegularRecording::RegularRecording(QModelIndex recording, QWidget* parent)
    : popupWnd(parent, nullptr, true, true)
    , m_recording(recording)
{
    setKeyboardDialog(true);
    const QString headerTitle = recording.data(kalvoroDataModel::NameRole).toString();
    m_id = recording.data(kalvoroDataModel::IdRole).toString();
    m_itemType = recording.data(kalvoroDataModel::ItemTypeRole).toInt();
    // Only a local recording has a local detail row; a Funkwolke id may equal a local one.
    if (m_itemType == kLocalRecording) {
        // The id is stored and the slot connected before the request goes out, so an answer
        // arriving during the call itself is still recognised.
        m_pendingId = m_id;
        Database* db = Database::instance();
        connect(db, &Database::localrecordingsDetailResp, this, &RegularRecording::onDetailResp);
        Database::getLocalrecordingsDetails(m_pendingId);
    }

    m_layout = new QVBoxLayout(contentWidget());
    m_header = new Label(contentWidget());
    m_header->setTextFormat(Qt::PlainText);
    m_header->setWordWrap(true);
    m_header->setFocusPolicy(Qt::NoFocus);
    m_header->setText(QStringLiteral("Sendezeit eingeben fuer ") + headerTitle);
    styleItem(m_header, 18);

    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(11);
    m_grid->setVerticalSpacing(9);
    m_grid->setContentsMargins(20, 0, 20, 0);

    const Qt::Alignment rowAlign(131);
    m_modeLabel = new Label(contentWidget());
    m_modeLabel->setTextFormat(Qt::PlainText);
    styleItem(m_modeLabel, 14);
    m_mode = new QComboBox(contentWidget());
    ComboWidth::follow(m_mode);
    m_mode->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_mode->setMinimumSize(170, 20);
    m_grid->addWidget(m_modeLabel, 0, 0, rowAlign);
    m_grid->addWidget(m_mode, 0, 1, 1, 2);
    m_grid->addItem(new QSpacerItem(1, 3, QSizePolicy::Fixed, QSizePolicy::Fixed), 1, 0);

    m_dayLabel = new Label(contentWidget());
    m_dayLabel->setTextFormat(Qt::PlainText);
    m_dayLabel->setFocusPolicy(Qt::NoFocus);
    styleItem(m_dayLabel, 14);
    m_grid->addWidget(m_dayLabel, 2, 0, rowAlign);
    // Friday, day 4, lands in row 2, column 2, beside Monday in row 2, column 1. Thursday, day 3,
    // is alone in row 5 and therefore spans both columns.
    for (int day = 0; day < 7; ++day) {
        QHBoxLayout* cell = createCheckBoxLabelLayout(&m_days[day], &m_dayNames[day]);
        if (day == 3)
            m_grid->addLayout(cell, kDayCell[day][0], kDayCell[day][1], 1, 2);
        else
            m_grid->addLayout(cell, kDayCell[day][0], kDayCell[day][1]);
    }
    m_grid->addItem(new QSpacerItem(1, 3, QSizePolicy::Fixed, QSizePolicy::Fixed), 6, 0);

    m_weekLabel = new Label(contentWidget());
    m_weekLabel->setTextFormat(Qt::PlainText);
    m_weekLabel->setFocusPolicy(Qt::NoFocus);
    m_weekLabel->setAlignment(Qt::Alignment(7));
    styleItem(m_weekLabel, 14);
    // The strip itself is not hidden in weekly mode; its boxes and digits are switched one by one,
    // here in the constructor and in slotModeComboxIndexChanged().
    m_weekStrip = new QWidget(contentWidget());
    auto* strip = new QHBoxLayout(m_weekStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    for (int week = 0; week < 5; ++week) {
        auto* cell = new QHBoxLayout;
        m_weeks[week] = new QCheckBox(m_weekStrip);
        m_weekNames[week] = new Label(QString::number(week + 1), m_weekStrip);
        m_weekNames[week]->setTextFormat(Qt::PlainText);
        styleItem(m_weekNames[week], 14);
        cell->addWidget(m_weeks[week]);
        cell->addWidget(m_weekNames[week]);
        strip->addLayout(cell);
    }
    m_grid->addWidget(m_weekLabel, 7, 0, 2, 1);
    m_grid->addWidget(m_weekStrip, 7, 1, 1, 2);

    m_layout->addWidget(m_header);
    m_layout->addStretch();
    m_layout->addLayout(m_grid);
    m_layout->addStretch();
    // Parented only now, so that Tab meets it after the choices.
    m_layout->addWidget(&m_save);

    m_save.setText(QStringLiteral("Speichern"));
    m_save.setAccessibleName(QStringLiteral("Speichern"));
    m_save.setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    connect(&m_save, &QPushButton::clicked, this, &RegularRecording::onOk);
    // Connected after the week widgets exist, because filling the empty combo in retranslateUi()
    // already reports index 0 and the slot then touches all of them.
    connect(m_mode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &RegularRecording::slotModeComboxIndexChanged);

    // Weekly is the starting mode, and the week row has a meaning only for monthly rules.
    for (int week = 0; week < 5; ++week) {
        m_weeks[week]->hide();
        m_weekNames[week]->hide();
    }
    m_weekLabel->hide();

    retranslateUi();
    styleItem(this, 14);
    if (closeButton())
        closeButton()->setStyleSheet(QStringLiteral("QPushButton { background-color: none;}"));
    // Needs the day boxes created above; it only ticks a suggestion that the user can change
    // before saving.
    initialize();

    resize(PlayerMainBase::scaleToSystem(400), PlayerMainBase::scaleToSystem(270));
    // Centred in the parent's own coordinates: a parent 1000 wide and a popup 400 wide give x =
    // 300. Without a parent no position is set here.
    if (parent)
        move((parent->width() - width()) / 2, (parent->height() - height()) / 2);
    fitToContent();
}

// Makes a box without text and a separate label, and hands both back through the pointers. The
// widgets belong to contentWidget(); the returned layout has no parent until the caller adds it to
// the grid.
QHBoxLayout* RegularRecording::createCheckBoxLabelLayout(QCheckBox** box, Label** label)
{
    auto* cell = new QHBoxLayout;
    cell->setSpacing(5);
    *box = new QCheckBox(contentWidget());
    *label = new Label(contentWidget());
    (*label)->setTextFormat(Qt::PlainText);
    cell->addWidget(*box);
    cell->addWidget(*label);
    // Takes up the spare width, so that box and label stay next to each other.
    cell->addStretch();
    return cell;
}

// Sets the texts and derives the accessible names from them, so each label must have its text
// before its name is copied. Running it again would put the mode back to weekly, but would leave
// the ticked days as they are.
void RegularRecording::retranslateUi()
{
    m_modeLabel->setText(QStringLiteral("Laeuft"));
    m_dayLabel->setText(QStringLiteral("am"));
    m_weekLabel->setText(QStringLiteral("Woche"));
    // Measured only after the text is set, since the size hint depends on it.
    m_weekLabel->setMinimumWidth(m_weekLabel->sizeHint().width());
    m_mode->clear();
    m_mode->addItem(QStringLiteral("woechentlich"));
    m_mode->addItem(QStringLiteral("monatlich"));
    m_mode->setCurrentIndex(0);
    m_modeLabel->setFocusProxy(m_mode);
    m_mode->setAccessibleName(m_modeLabel->text());
    for (int day = 0; day < 7; ++day) {
        m_dayNames[day]->setText(QLatin1String(kDayNames[day]));
        // The box carries no text of its own: focus given to the label moves on to the box, and
        // the label's text becomes the name a screen reader speaks.
        m_dayNames[day]->setFocusProxy(m_days[day]);
        m_days[day]->setAccessibleName(m_dayNames[day]->text());
    }
    for (int week = 0; week < 5; ++week) {
        m_weekNames[week]->setFocusProxy(m_weeks[week]);
        // "Woche 1", as the label and the digit read.
        m_weeks[week]->setAccessibleName(m_weekLabel->text() + QLatin1Char(' ') + m_weekNames[week]->text());
    }
}

// Reads the global font and colours at the moment of the call, so a widget keeps its old look
// after a theme change until it is styled again. A style sheet set on a container also reaches its
// children.
void RegularRecording::styleItem(QWidget* widget, int pixelSize)
{
    QFont font(normalFont);
    font.setPixelSize(PlayerMainBase::scaleToSystem(pixelSize));
    widget->setFont(font);
    const QString select = schriftSelect.name();
    const QString back = background_player.name();
    widget->setStyleSheet(
        QStringLiteral("QWidget { color : ") + select
        + QStringLiteral(";}QComboBox QAbstractItemView { background-color: ") + back
        + QStringLiteral(";selection-background-color: ") + back + QStringLiteral(";}QComboBox { background-color: ")
        + back + QStringLiteral(";border: 1px solid ") + select + QStringLiteral(";selection-background-color: ") + back
        + QStringLiteral(";}QLineEdit { background-color: ") + back
        + QStringLiteral(";}QPushButton { background-color: ") + back + QStringLiteral(";}") + focusLookSheet());
}

// Ticks the weekday on which the recording is planned to start, as the likely choice.
void RegularRecording::initialize()
{
    const QDateTime start = m_recording.data(kalvoroDataModel::StartTimeRole).toDateTime();
    // dayOfWeek() counts Monday as 1 and Sunday as 7, so a Wednesday gives 3 and ticks m_days[2].
    // An invalid date would give 0 and thus index -1, which the check prevents.
    if (start.isValid())
        m_days[start.date().dayOfWeek() - 1]->setChecked(true);
}

void RegularRecording::onDetailResp(QModelIndex index)
{
    // The signal comes from the shared database object and may answer someone else's request, so
    // only the awaited id counts. After the first match m_pendingId is empty and later signals end
    // here.
    if (m_pendingId.isEmpty() || index.data(kalvoroDataModel::IdRole).toString() != m_pendingId)
        return;
    // Held as a persistent index, it follows its row when the model changes and turns invalid when
    // the row goes away; onOk() tests for that.
    m_recording = index;
    m_pendingId.clear();
}

void RegularRecording::slotModeComboxIndexChanged(int index)
{
    // A combo without a current entry reports -1, for example when it is cleared; the week row
    // then stays as it was.
    if (index != 0 && index != 1)
        return;
    const bool monthly = index == 1;
    for (int week = 0; week < 5; ++week) {
        // Hiding does not untick: weeks chosen under monthly are still ticked after a switch to
        // weekly and back.
        m_weeks[week]->setVisible(monthly);
        m_weekNames[week]->setVisible(monthly);
    }
    m_weekLabel->setVisible(monthly);
}

void RegularRecording::onReturnPressed()
{
    onOk();
}

void RegularRecording::onOk()
{
    // A second click or Return while the popup is closing would otherwise submit the schedule
    // twice.
    if (isClosing())
        return;
    // The same choice in two forms: the database takes the indices of the ticked days, the web
    // request one flag for each weekday. Monday and Thursday give {0, 3} here and seven flags with
    // the first and fourth true.
    QList<int> days;
    QList<bool> dayFlags;
    for (int day = 0; day < 7; ++day) {
        dayFlags << m_days[day]->isChecked();
        if (m_days[day]->isChecked())
            days << day;
    }
    // A schedule needs at least one weekday; without one nothing is sent and the popup stays open.
    if (days.isEmpty())
        return;
    const bool monthly = m_mode->currentIndex() == 1;
    // Bit 0 stands for week 1, so weeks 2 and 4 give 2 + 8 = 10. In weekly mode the mask stays 0
    // even if hidden boxes are ticked, whereas weekFlags takes their state in both modes and is
    // sent along with the monthly flag.
    int mask = 0;
    QList<bool> weekFlags;
    for (int week = 0; week < 5; ++week) {
        weekFlags << m_weeks[week]->isChecked();
        if (monthly && m_weeks[week]->isChecked())
            mask |= 1 << week;
    }

    if (m_itemType == kLocalRecording) {
        // The rule is made from the row the store holds; without it there is nothing to repeat.
        const bool made = m_pendingId.isEmpty() && m_recording.isValid()
                          && Database::instance()->createRegularRecordingFromLocalRecording(
                              m_recording, days, mask, monthly ? regularMonthly : regularWeekly);
        if (!made) {
            // Nothing was stored: say so and keep the choice for another try.
            new serverResponseFeedback(parentWidget(), QJsonObject(), kScheduleBusy, kScheduleError, kScheduleError,
                                       QModelIndex(), true);
            return;
        }
    } else {
        // The feedback popup gets this popup's parent, not this popup, so it does not depend on a
        // dialog that closes straight away.
        new serverResponseFeedback(parentWidget(),
                                   WebActions::changeRecordingSchedule(m_id, monthly, dayFlags, weekFlags),
                                   kScheduleBusy, QStringLiteral("Aufnahme erfolgreich geändert"), kScheduleError,
                                   m_recording.isValid() ? QModelIndex(m_recording) : QModelIndex(), true);
    }
    // Reached once the rule is stored or the web request is handed over; the request's answer is
    // not waited for. A failed local attempt has returned before this.
    close();
    AppHooks::instance()->contentFilterChanged();
}
