/*
 * Builds the popup that plans one recording of a station, and carries out the save. The
 * constructor copies the station's values out of the model index, creates the fields and presets
 * the date to today; while the user types, the time fields pass the focus along and pad single
 * digits. The save button and Return both end in onOk, which turns the fields into a start and an
 * end through chosenTime. It then either sends a request to the portal or writes a local row
 * through planLocally, and feedback shows the outcome. Incomplete input is marked in the fields
 * instead, and the dialog stays open.
 */
#include "dialogs/ManuellAufnahme.h"

#include "base/AsciiDate.h"
#include "base/Clock.h"
#include "base/GermanDate.h"
#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "data/ImageManager.h"
#include "data/LocalRecordingColumns.h"
#include "data/LogoBytes.h"
#include "data/WebActions.h"
#include "data/settingsBase.h"
#include "dialogs/GenreBox.h"
#include "kit/ComboWidth.h"
#include "kit/IndexText.h"
#include "kit/Label.h"
#include "kit/LineEdit.h"
#include "kit/serverResponseFeedback.h"
#include "models/FilterChoiceLists.h"
#include "models/kvListenDataModel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QRegularExpressionValidator>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

namespace {
const QString kBusy = QStringLiteral("programmiere die Aufnahme...");
const QString kOk = QStringLiteral("Aufnahme erfolgreich eingeplant");
const QString kError = QStringLiteral("Fehler beim einplanen der Aufnahme");
// Qt reads hh as a 24-hour value as long as the pattern has no am/pm marker, so 8 p.m. is written
// as 20 here just as with HH below.
const QString kStoreFormat = QStringLiteral("yyyyMMddhhmmss");
const QString kRequestFormat = QStringLiteral("yyyyMMddHHmmss");

Label* rowLabel(const QString& caption, QWidget* parent)
{
    auto* label = new Label(caption, parent);
    label->setTextFormat(Qt::PlainText);
    ManuellAufnahme::styleItem(label, 14);
    return label;
}

// Two digits, or nothing: a time of one digit is incomplete.
int twoDigits(const LineEdit* edit)
{
    const QString t = edit->text();
    bool ok = false;
    const int v = t.toInt(&ok);
    // The -1 makes the QTime built in chosenTime invalid. So "07" gives 7, while "7" or an empty
    // field counts as no time at all.
    return (t.size() == 2 && ok) ? v : -1;
}
}

ManuellAufnahme::ManuellAufnahme(QModelIndex station, QWidget* parent)
    : popupWnd(parent, nullptr, true, true)
    , m_index(station)
{
    setKeyboardDialog(true);
    m_station.id = indexText(station, kalvoroDataModel::IdRole);
    m_station.name = indexText(station, kalvoroDataModel::NameRole);
    m_station.logoUrl = indexText(station, kalvoroDataModel::ImageRole);
    // own() looks at the sign of the id, so the id must have been read before this line. For a
    // station that is not the user's own the stream address stays empty.
    if (m_station.own())
        m_station.streamUrl = indexText(station, kalvoroDataModel::StreamsRole);
    m_station.imageSource = indexText(station, kalvoroDataModel::ImageSourceRole);
    m_station.photographer = indexText(station, kalvoroDataModel::PhotographerRole);

    // The single digit has to be accepted as well, or an hour such as 7 could not even be typed,
    // since no two-digit hour starts with it. A lone 7 becomes 07 when the field loses the focus;
    // 24 and 75 are refused.
    auto* hourValidator =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]|[01][0-9]|2[0-3]")), this);
    // Same idea for minutes: 6 passes and is padded later, 59 passes, 60 is refused.
    auto* minuteValidator =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-5][0-9]|[0-9]")), this);

    auto* header = new Label(contentWidget());
    header->setObjectName(QStringLiteral("header"));
    // The station's name is data. As plain text, a name that contains markup is shown as it is
    // written.
    header->setTextFormat(Qt::PlainText);
    header->setText(QStringLiteral("Aufnahme planen fuer ") + m_station.name);
    header->setWordWrap(true);
    header->setFocusPolicy(Qt::NoFocus);
    styleItem(header, 18);
    // The button is a member and not a heap child. It is destroyed with the other members, before
    // the QWidget base deletes the remaining children, and takes itself out of its parent by then,
    // so it is not deleted twice.
    styleItem(&m_save, 14);
    m_save.setText(QStringLiteral("Speichern"));
    m_save.setAccessibleName(QStringLiteral("Speichern"));
    m_save.setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    connect(&m_save, &QPushButton::clicked, this, &ManuellAufnahme::onOk);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(9);
    grid->setVerticalSpacing(11);
    grid->setContentsMargins(5, 0, 5, 0);

    // Created in screen order, so that the focus chain follows it.
    m_titleLabel = rowLabel(QStringLiteral("Sendungsname"), contentWidget());
    m_titleEdit = new LineEdit(contentWidget());
    styleItem(m_titleEdit, 14);
    m_titleEdit->setMinimumSize(200, 22);

    m_genreLabel = rowLabel(QStringLiteral("Genre"), contentWidget());
    m_genreBox = new QComboBox(contentWidget());
    m_genreBox->setMinimumSize(200, 22);
    ComboWidth::follow(m_genreBox);

    m_dateLabel = rowLabel(QStringLiteral("Datum"), contentWidget());
    auto* dateRow = new QHBoxLayout;
    dateRow->setSpacing(5);
    dateRow->setContentsMargins(0, 0, 0, 0);
    m_dayBox = new QComboBox(contentWidget());
    m_monthBox = new QComboBox(contentWidget());
    m_yearBox = new QComboBox(contentWidget());
    // The month box gets twice the stretch of the day and year boxes because it holds names. The
    // entries pair up with the boxes in loop order, so both lists must be changed together.
    int stretch[] = {1, 2, 1};
    int i = 0;
    for (QComboBox* box : {m_dayBox, m_monthBox, m_yearBox}) {
        box->setMinimumSize(30, 22);
        ComboWidth::follow(box);
        box->setSizePolicy(QSizePolicy::Expanding, box->sizePolicy().verticalPolicy());
        dateRow->addWidget(box, stretch[i++]);
    }

    m_timeLabel = rowLabel(QStringLiteral("Uhrzeit"), contentWidget());
    m_timeLabel->setFocusPolicy(Qt::NoFocus);
    auto* timeRow = new QHBoxLayout;
    timeRow->setSpacing(5);
    timeRow->setContentsMargins(0, 0, 0, 0);
    m_fromLabel = rowLabel(QStringLiteral("von"), contentWidget());
    m_fromHour = new LineEdit(contentWidget());
    auto* colon1 = rowLabel(QStringLiteral(":"), contentWidget());
    m_fromMinute = new LineEdit(contentWidget());
    m_toLabel = rowLabel(QStringLiteral("Uhr bis"), contentWidget());
    m_toLabel->setWordWrap(false);
    m_toHour = new LineEdit(contentWidget());
    auto* colon2 = rowLabel(QStringLiteral(":"), contentWidget());
    m_toMinute = new LineEdit(contentWidget());
    auto* clock = rowLabel(QStringLiteral("Uhr"), contentWidget());
    // These separators take no focus, so that the jump out of a full hour field can land on the
    // minute field beside it.
    for (Label* text : {colon1, colon2, clock})
        text->setFocusPolicy(Qt::NoFocus);
    for (QWidget* w : std::initializer_list<QWidget*>{m_fromLabel, m_fromHour, colon1, m_fromMinute, m_toLabel,
                                                      m_toHour, colon2, m_toMinute, clock})
        timeRow->addWidget(w);
    for (LineEdit* edit : {m_fromHour, m_fromMinute, m_toHour, m_toMinute}) {
        edit->setValidator(edit == m_fromHour || edit == m_toHour ? hourValidator : minuteValidator);
        // textEdited reports typing but not setText. The padding done in lineedit_text_focus_lost
        // therefore does not come back here and move the focus a second time.
        connect(edit, &QLineEdit::textEdited, this, &ManuellAufnahme::lineedit_text_changed);
        connect(edit, &LineEdit::focusOut, this, &ManuellAufnahme::lineedit_text_focus_lost);
    }

    // A label that receives the focus hands it on to the field it describes; the date label goes
    // to the day box, the first of its three.
    m_titleLabel->setFocusProxy(m_titleEdit);
    m_genreLabel->setFocusProxy(m_genreBox);
    m_dateLabel->setFocusProxy(m_dayBox);
    m_fromLabel->setFocusProxy(m_fromHour);
    m_toLabel->setFocusProxy(m_toHour);
    m_titleEdit->setAccessibleName(m_titleLabel->text());
    m_genreBox->setAccessibleName(m_genreLabel->text());
    m_dayBox->setAccessibleName(m_dateLabel->text());
    // The month and year boxes have no label of their own on the page, so a screen reader needs
    // these names to tell them from the day box.
    m_monthBox->setAccessibleName(QStringLiteral("Monat"));
    m_yearBox->setAccessibleName(QStringLiteral("Jahr"));
    // Read as the two labels before it are: "Uhrzeit von".
    m_fromHour->setAccessibleName(m_timeLabel->text() + QLatin1Char(' ') + m_fromLabel->text());
    m_fromMinute->setAccessibleName(QStringLiteral("von Minute"));
    m_toHour->setAccessibleName(QStringLiteral("bis"));
    m_toMinute->setAccessibleName(QStringLiteral("bis Minute"));

    const Qt::Alignment labelAlign = Qt::AlignRight | Qt::AlignVCenter;
    grid->addItem(new QSpacerItem(1, 11, QSizePolicy::Fixed, QSizePolicy::Fixed), 0, 0);
    grid->addWidget(m_titleLabel, 1, 0, labelAlign);
    grid->addWidget(m_titleEdit, 1, 1);
    grid->addWidget(m_genreLabel, 2, 0, labelAlign);
    grid->addWidget(m_genreBox, 2, 1);
    grid->addItem(new QSpacerItem(1, 10, QSizePolicy::Fixed, QSizePolicy::Fixed), 3, 0);
    grid->addWidget(m_dateLabel, 4, 0, labelAlign);
    grid->addLayout(dateRow, 4, 1);
    grid->addWidget(m_timeLabel, 5, 0, labelAlign);
    grid->addLayout(timeRow, 5, 1);
    grid->addItem(new QSpacerItem(1, 11, QSizePolicy::Fixed, QSizePolicy::Fixed), 6, 0);

    auto* layout = new QVBoxLayout(contentWidget());
    layout->addWidget(header);
    layout->addLayout(grid);
    layout->addStretch();
    // Parented only now, so that Tab meets it after the fields.
    layout->addWidget(&m_save);

    fillGenres();

    // The date is read once, so that the three presets and the list of years belong to the same
    // day even around midnight.
    const QDate today = Clock::now().date();
    // The list has 31 days for any month, which keeps the rule that the index is the day minus
    // one. The price is that a day such as 31 April can be picked; onOk checks for that.
    for (int day = 1; day <= 31; ++day)
        m_dayBox->addItem(QStringLiteral("%1.").arg(day, 2, 10, QLatin1Char('0')));
    for (int month = 1; month <= 12; ++month)
        m_monthBox->addItem(GermanDate::monthName(month));
    // Four years are offered, the current one first: from 2025 the list runs to 2028. The year is
    // later read from the text, not from the index.
    for (int year = today.year(); year <= today.year() + 3; ++year)
        m_yearBox->addItem(QString::number(year));
    m_dayBox->setCurrentIndex(today.day() - 1);
    m_monthBox->setCurrentIndex(today.month() - 1);
    m_yearBox->setCurrentIndex(0);

    styleItem(this, 14);
    // The dialog's sheet, set just before, gives push buttons the player's background. The close
    // button's own sheet overrides that; the button may be absent.
    if (closeButton())
        closeButton()->setStyleSheet(QStringLiteral("QPushButton { background-color: none;}"));

    resize(PlayerMainBase::scaleToSystem(400), PlayerMainBase::scaleToSystem(260));
    // The position is relative to the parent and uses the size just set: a width of 400 in a
    // parent of 1000 gives x = 300. Without a parent the dialog is not moved.
    if (parent)
        move((parent->width() - width()) / 2, (parent->height() - height()) / 2);
    fitToContent();
}

void ManuellAufnahme::styleItem(QWidget* widget, int pixelSize)
{
    // Works on a copy, so the font shared by the program keeps its own size.
    QFont font(normalFont);
    font.setPixelSize(PlayerMainBase::scaleToSystem(pixelSize));
    widget->setFont(font);
    const QString select = schriftSelect.name();
    const QString back = background_player.name();
    // One sheet covers labels, edits, boxes, buttons and menus, so the same call serves a single
    // widget or the whole dialog with its children. It replaces the sheet the widget had before.
    widget->setStyleSheet(
        QStringLiteral("QWidget { color:") + select
        + QStringLiteral(";}QComboBox QAbstractItemView { background-color:") + back
        + QStringLiteral(";selection-background-color:") + back + QStringLiteral(";}QComboBox { background-color:")
        + back + QStringLiteral(";border:1px solid ") + select + QStringLiteral(";selection-background-color:") + back
        + QStringLiteral(";}QLineEdit { background-color: ") + back + QStringLiteral(";border: 1px solid ") + select
        + QStringLiteral("}QPushButton { background-color:") + back + QStringLiteral(";}QMenu::item:selected { color:")
        + select + QStringLiteral(";}QMenu {color:") + schriftUnselect.name() + QStringLiteral(";background-color:")
        + back + QStringLiteral(";border:1px solid ") + select + QStringLiteral(";padding:1px;}") + focusLookSheet());
}

void ManuellAufnahme::fillGenres()
{
    GenreBox::fill(m_genreBox, QStringLiteral("Bitte waehlen"));
}

void ManuellAufnahme::lineedit_text_changed()
{
    // The slot serves all four time fields and finds the edited one through sender(). Called
    // directly rather than by a signal, it has no sender and does nothing.
    auto* edit = qobject_cast<QLineEdit*>(sender());
    // Two digits complete a field, so the focus moves on in the Tab order. That order comes from
    // the order in which the constructor creates the widgets.
    if (edit && edit->text().size() == 2)
        focusNextPrevChild(true);
}

void ManuellAufnahme::lineedit_text_focus_lost()
{
    auto* edit = qobject_cast<QLineEdit*>(sender());
    // Turns 7 into 07, the form twoDigits asks for. An empty field stays empty and is reported as
    // missing on saving.
    if (edit && edit->text().size() == 1)
        edit->setText(QLatin1Char('0') + edit->text());
}

void ManuellAufnahme::onReturnPressed()
{
    onOk();
}

QDateTime ManuellAufnahme::chosenTime(LineEdit* hour, LineEdit* minute) const
{
    // Day and month come from the index plus one, so these lists must stay complete and in order.
    // Start and end both use this one chosen day; onOk moves the end if needed.
    const QDate date(m_yearBox->currentText().toInt(), m_monthBox->currentIndex() + 1, m_dayBox->currentIndex() + 1);
    const QTime time(twoDigits(hour), twoDigits(minute));
    // QDate refuses a day the month does not have, such as 30 February, and QTime refuses the -1
    // of an incomplete field. Either gives an invalid result, which does not tell the caller which
    // part was wrong.
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::LocalTime);
}

void ManuellAufnahme::markDay(bool error)
{
    m_dayMarked = error;
    // Clearing the box's own sheet brings back the look it inherits from the dialog.
    m_dayBox->setStyleSheet(error ? QStringLiteral("QComboBox { border:1px solid #cc0000;}") : QString());
}

void ManuellAufnahme::onOk()
{
    // A second click or Return while the dialog is closing must not plan the same recording again.
    if (isClosing())
        return;
    QString title = m_titleEdit->text();
    const GenreBox::Choice genre = GenreBox::chosen(m_genreBox);
    const QString& genreText = genre.text;
    const int genreId = genre.id;

    const QDateTime start = chosenTime(m_fromHour, m_fromMinute);
    QDateTime end = chosenTime(m_toHour, m_toMinute);
    // An end before the start means the recording runs past midnight: with the 5th chosen, 23:30
    // to 00:15 ends on the 6th at 00:15.
    if (start.isValid() && end.isValid() && end < start)
        end = end.addDays(1);
    // An empty title becomes the station's name, " am " and the day, for instance 05.03.2025. If
    // the start is invalid the text is not used, because both ways of saving need a valid start.
    if (title.isEmpty())
        title = m_station.name + QStringLiteral(" am ") + GermanDate::format(start, QStringLiteral("dd.MM.yyyy"));

    // The day is checked apart from the times, since an invalid start may be due to either. This
    // also removes the mark of an earlier attempt once the day is right.
    const QDate chosenDay(m_yearBox->currentText().toInt(), m_monthBox->currentIndex() + 1,
                          m_dayBox->currentIndex() + 1);
    markDay(!chosenDay.isValid());

    const QDateTime now = Clock::now();
    for (LineEdit* edit : {m_fromHour, m_fromMinute, m_toHour, m_toMinute})
        edit->isErrorText(false);
    // The end is compared with the present, not the start, so a broadcast already running can
    // still be planned: at 20:10 a span from 20:00 to 21:00 is accepted.
    if (start.isValid() && end.isValid() && now < end) {
        if (settingsBase::getUseCloud() && settingsBase::getRecordToCloud()) {
            // An own station goes out as channel 0 and is described by its stream address. Other
            // stations send their id with an empty address.
            const QString channelId = m_station.own() ? QStringLiteral("0") : m_station.id;
            feedback(WebActions::recordManual(channelId, AsciiDate::format(start, kRequestFormat),
                                              AsciiDate::format(end, kRequestFormat), title.simplified(), genreId,
                                              m_station.streamUrl),
                     kOk);
            // Closes without waiting for the portal's answer; the feedback shows how the request
            // ended.
            close();
        } else if (planLocally(start, end, title, genreText, genreId)) {
            // The row is already written, so the request is empty and just the text is to be
            // shown.
            feedback(QJsonObject(), kOk);
            close();
        } else {
            // Nothing was stored: say so and keep the input for another try.
            feedback(QJsonObject(), kError);
        }
        return;
    }
    // With both times valid, getting here means the end is not after the present. The fields are
    // complete, so a message explains the problem instead of marks.
    if (start.isValid() && end.isValid()) {
        feedback(QJsonObject(), pastDateText());
        return;
    }
    // Only fields with fewer than two characters are marked. If the times are complete and the day
    // does not exist, the day box alone shows the error.
    if (!start.isValid()) {
        for (LineEdit* edit : {m_fromHour, m_fromMinute})
            if (edit->text().size() < 2)
                edit->isErrorText(true);
    }
    if (!(end.isValid() && end >= now)) {
        for (LineEdit* edit : {m_toHour, m_toMinute})
            if (edit->text().size() < 2)
                edit->isErrorText(true);
    }
}

bool ManuellAufnahme::planLocally(const QDateTime& start, const QDateTime& end, const QString& title,
                                  const QString& genreText, int genreId)
{
    // The row is filled from the copy taken when the dialog opened. Just the logo lookup uses the
    // persistent index, which turns invalid when the model drops the station's row; an empty index
    // is passed then.
    LocalRecordingColumns row;
    row.channelId = m_station.id;
    row.channelName = m_station.name;
    row.startTime = AsciiDate::format(start, kStoreFormat);
    row.endTime = AsciiDate::format(end, kStoreFormat);
    row.title = title;
    row.bild = m_station.logoUrl;
    row.bildQuelle = m_station.imageSource;
    row.bildFotograf = m_station.photographer;
    row.genreText = genreText;
    // The id is stored as a list with one entry: 7 becomes [7].
    row.genreIds = QLatin1Char('[') + QString::number(genreId) + QLatin1Char(']');
    // The cache's picture of the logo now; the default logo while it is not loaded.
    const QImage logo = m_station.logoUrl.isEmpty()
                            ? LogoBytes::cached(QString())
                            : ImageManager::instance()->getImage(
                                m_station.logoUrl, m_index.isValid() ? QModelIndex(m_index) : QModelIndex());
    return Database::addLocalRecordingRow(row, logo) > 0;
}

void ManuellAufnahme::feedback(const QJsonObject& request, const QString& okText)
{
    // The feedback gets the dialog's parent, not the dialog, because onOk closes the dialog right
    // after a successful or sent plan.
    new serverResponseFeedback(parentWidget(), request, kBusy, okText, kError, QModelIndex(), true);
}
