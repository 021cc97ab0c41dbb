/*
 * Builds a detail popup and fills it once from an asynchronous answer. The constructor lays out
 * all widgets and defers opening to the next turn of the event loop; onDetailResp then accepts the
 * first answer whose id matches, removes the spinner and calls the virtual ShowDetails. From then
 * on m_paneIndex is the answer's row, which the logo and the rating read. The answer may come
 * before or after onOpened, so m_spinner can be null there. Logo images arrive separately, through
 * the image manager's signal.
 */
#include "views/masterDetails.h"

#include "base/GermanDate.h"
#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "data/ImageManager.h"
#include "data/WebActions.h"
#include "data/kalvoroDataModel.h"
#include "kit/AccessibleRole.h"
#include "kit/Label.h"
#include "kit/WaitingSpinnerWidget.h"
#include "kit/animPicture.h"
#include "kit/serverResponseFeedback.h"
#include "views/starRating.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace {
using R = kalvoroDataModel;

QLabel* textLine(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Names and texts come from the portal: never rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}
}

// The base only prepares the pane: the spinner stays and ShowDetails does not run until something
// reaches onDetailResp. The expected id is copied here as a value, so matching still works if the
// opening row disappears from its model before the answer comes.
masterDetails::masterDetails(QWidget* parent, QModelIndex index)
    : contextMenu(parent, index, true)
    , m_paneIndex(index)
    , m_expectedId(index.data(R::IdRole))
{
    setAccessibleName(tr("Details"));
    QWidget* content = contentWidget();
    m_font = QFont(normalFont);

    m_logo = new QLabel(content);
    m_aboveTitle = textLine(content);
    m_title = textLine(content);
    m_belowTitle = textLine(content);
    m_rating = new starRating(content);
    m_statusText = textLine(content);
    m_duration = textLine(content);
    m_okPic = statusPicture(QStringLiteral(":/Images/Bubble/Status-OK-Gruen-512px.png"));
    m_warningPic = statusPicture(QStringLiteral(":/Images/Bubble/Eingeplant-Warnung-Rot-512px.png"));
    m_errorPic = statusPicture(QStringLiteral(":/Images/Bubble/Fehler-bei-Aufnahme-512px.png"));
    m_periodicPic = statusPicture(QStringLiteral(":/Images/Bubble/Dark-Regelmaessig-Unselect-512px.png"));

    m_scrollArea = new QScrollArea(content);
    m_scrollContent = new QWidget;
    // The ignored width hint keeps a long unbroken line from widening the column beyond the
    // viewport, where it could not be reached because the horizontal bar is off.
    m_scrollContent->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    m_description = textLine(m_scrollContent);
    m_scrollLayout = new QVBoxLayout(m_scrollContent);
    m_scrollLayout->setSpacing(PlayerMainBase::scaleToSystem(20));
    m_scrollLayout->addWidget(m_description);
    // This stretch must remain the last item: it keeps the content at the top, and rows are added
    // at count() - 1, just before it.
    m_scrollLayout->addStretch();
    m_scrollArea->setWidget(m_scrollContent);
    m_scrollArea->setWidgetResizable(true);
    // Off only until onOpened, which switches the vertical bar to as-needed.
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->horizontalScrollBar()->setEnabled(false);
    m_scrollArea->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    // Transparent over the popup's own background: no fill instead of a style sheet, which would
    // style every row and each of its labels through a style sheet style of its own.
    m_scrollArea->viewport()->setAutoFillBackground(false);
    m_scrollContent->setAutoFillBackground(false);
    // The scroll bars draw nothing over it.
    for (QScrollBar* bar : {m_scrollArea->verticalScrollBar(), m_scrollArea->horizontalScrollBar()})
        bar->setStyleSheet(QStringLiteral("QScrollBar { background: transparent; }"));

    // Top row: logo, then genre, title and the line below the title.
    auto* top = new QHBoxLayout;
    top->addWidget(m_logo);
    auto* titles = new QVBoxLayout;
    titles->addWidget(m_aboveTitle);
    titles->addWidget(m_title);
    titles->addStretch();
    titles->addWidget(m_belowTitle);
    top->addLayout(titles);

    // Second row: duration and stars, status pictures and text, the function buttons.
    auto* second = new QHBoxLayout;
    auto* facts = new QVBoxLayout;
    facts->addWidget(m_duration);
    facts->addWidget(m_rating);
    facts->addStretch();
    second->addLayout(facts, 64);
    auto* status = new QVBoxLayout;
    auto* pictures = new QHBoxLayout;
    for (animPicture* pic : {m_okPic, m_warningPic, m_errorPic, m_periodicPic})
        pictures->addWidget(pic);
    pictures->addWidget(m_statusText);
    status->addLayout(pictures);
    second->addLayout(status);
    second->addStretch();
    m_fktLayout = new QVBoxLayout;
    second->addLayout(m_fktLayout);
    second->addSpacing(PlayerMainBase::scaleToSystem(20));

    auto* layout = new QVBoxLayout(content);
    layout->addLayout(top);
    layout->addStretch();
    layout->addLayout(second);
    layout->addWidget(m_scrollArea, 1);
    layout->addStretch();

    for (animPicture* pic : {m_okPic, m_warningPic, m_errorPic, m_periodicPic})
        pic->hide();

    // Turns until the answer comes; shown only once the pane has opened without it.
    m_spinner = new WaitingSpinnerWidget(this, true, false, kSpinnerSize);
    m_spinner->start();
    m_spinner->hide();

    styleLabel(m_title, PlayerMainBase::scaleToSystem(20), true);
    for (QLabel* line : {m_aboveTitle, m_belowTitle, m_duration})
        styleLabel(line, PlayerMainBase::scaleToSystem(15), false);
    styleLabel(m_statusText, PlayerMainBase::scaleToSystem(15), true);
    styleLabel(m_description, PlayerMainBase::scaleToSystem(15), true);
    m_logo->setFixedSize(PlayerMainBase::scaleToSystem(100), PlayerMainBase::scaleToSystem(100));

    // Set once closing begins and never reset; the deferred opening below and closePane() both
    // depend on it. It is connected before the timer is armed, so a close in between is noticed.
    connect(this, &popupWnd::shrinking, this, [this] { m_shrinking = true; });
    connect(ImageManager::instance(), &ImageManager::imageLoaded, this, &masterDetails::updateLogo);
    connect(m_rating, &starRating::ratingSelected, this, &masterDetails::onRatingSelected);
    // A pane closed before this turn (every popup closing at once) stays closed.
    QTimer::singleShot(0, this, [this] {
        if (!m_shrinking)
            setDetailSizePos();
    });
}

masterDetails::~masterDetails() = default;

// If scaleToSystem(15) gives 15, the picture is 17 pixels high, with its width following the
// aspect ratio. The maximum size policy keeps the layout from stretching it beyond that.
animPicture* masterDetails::statusPicture(const QString& path)
{
    auto* pic = new animPicture(contentWidget());
    const QImage image = ImageManager::instance()->getResourceImage(path, false);
    pic->SetImage(image.scaledToHeight(PlayerMainBase::scaleToSystem(15) + 2, Qt::SmoothTransformation));
    pic->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    return pic;
}

void masterDetails::closePane()
{
    if (!m_shrinking)
        closeByKey();
}

void masterDetails::styleLabel(QLabel* label, int pixelSize, bool wordWrap)
{
    label->setStyleSheet(QStringLiteral("QWidget { color : ") + schriftSelect.name() + QStringLiteral(";}"));
    QFont font(m_font);
    // QFont rejects pixel sizes of 0 or less, so a tiny scale factor is raised to 1.
    font.setPixelSize(qMax(1, pixelSize));
    label->setFont(font);
    label->setWordWrap(wordWrap);
}

// The label carries its own code in fkt, and every button shares the one virtual slot; the
// subclass finds out which was clicked by casting sender() to Label and reading fkt. The slot
// therefore works only when it is reached through the signal.
QWidget* masterDetails::init_label(QString text, QString icon, CONTEXT_MENU_ITEM item)
{
    auto* label = new Label(contentWidget());
    label->setHoverEnabled(true);
    label->iconShrink = 0;
    QFont font(normalFont);
    font.setPixelSize(PlayerMainBase::scaleToSystem(15));
    font.setCapitalization(QFont::AllUppercase);
    // The icon is scaled to the font's line height, so the font comes first.
    label->setFont(font);
    label->setText(text, icon, true, 2);
    label->fkt = item;
    label->setCursor(Qt::PointingHandCursor);
    label->setWordWrap(false);
    label->defineColors(schriftUnselect, schriftSelect);
    AccessibleRole::set(label, QAccessible::Button);
    label->setFocusLook(true);
    connect(label, &Label::clicked, this, &masterDetails::onFktBtnClicked);
    m_fktLayout->addWidget(label);
    // Tab meets the buttons first, top to bottom, then the close button and the lists.
    QWidget::setTabOrder(m_fktButtons.isEmpty() ? static_cast<QWidget*>(this) : m_fktButtons.last(), label);
    // A layout shows a widget added to a visible parent only on a later turn of the event loop; the
    // buttons of an answer that comes after the pane opened must be there at once.
    label->show();
    m_fktButtons.append(label);
    return label;
}

// Text is compared first, then numeric value: "7" matches " 7 " after trimming and "07" as a
// number, while "abc" and "7" differ. An empty id matches nothing, not even another empty one, so
// a row without an id is never taken for the pane's record.
bool masterDetails::sameId(const QVariant& a, const QVariant& b)
{
    const QString left = a.toString().trimmed();
    const QString right = b.toString().trimmed();
    if (left.isEmpty() || right.isEmpty())
        return false;
    if (left == right)
        return true;
    bool okLeft = false;
    bool okRight = false;
    const qint64 l = left.toLongLong(&okLeft);
    const qint64 r = right.toLongLong(&okRight);
    return okLeft && okRight && l == r;
}

// The signal may report answers meant for other panes too, hence the id check. Repeated answers
// are dropped, because ShowDetails in a subclass adds buttons and rows and would add them twice.
void masterDetails::onDetailResp(QModelIndex index)
{
    if (m_detailsShown || !sameId(m_expectedId, index.data(R::IdRole)))
        return;
    // Replaced before ShowDetails runs, since setImage() and the subclasses' handlers read the
    // record through m_paneIndex.
    m_paneIndex = index;
    if (m_spinner) {
        m_spinner->stop();
        m_spinner->deleteLater();
        m_spinner = nullptr;
    }
    // Set first: whatever ShowDetails sets off cannot fill the pane a second time.
    m_detailsShown = true;
    // A placeholder record has nothing to show.
    if (!index.data(R::StubRole).toBool())
        ShowDetails(index);
}

QString masterDetails::dateLine(const QModelIndex& index)
{
    const QDateTime start = index.data(R::StartTimeRole).toDateTime();
    QString line;
    if (start.isValid()) {
        // The end time is computed from the duration in seconds: a start at 20:15 with 5400
        // seconds gives "20:15 - 21:45". Without a valid start, just "Uhr" and the station remain.
        line = GermanDate::format(start, QStringLiteral("dddd, dd.MM.yyyy | HH:mm - "))
               + GermanDate::format(start.addSecs(index.data(R::DurationRole).toInt()), QStringLiteral("HH:mm "));
    }
    return line + tr("Uhr") + QStringLiteral(" | ") + index.data(R::StationNameRole).toString();
}

QString masterDetails::descriptionText(const QModelIndex& index)
{
    QString text = index.data(R::DescriptionRole).toString();
    // A single pass without rescanning: three line breaks become two, but six become four.
    text.replace(QStringLiteral("\n\n\n"), QStringLiteral("\n\n"));
    const int parts = index.data(R::NumberOfPartsRole).toInt();
    if (parts >= 2)
        text.prepend(tr("Teil %1 von %2 | ").arg(index.data(R::CurrentPartRole).toInt()).arg(parts));
    return text;
}

// 3725 seconds give "01:02:05". QTime wraps at midnight, so 86400 would read as "00:00:00"; the
// range check returns an empty text instead.
QString masterDetails::durationToHours(int seconds)
{
    if (seconds < 0 || seconds >= 24 * 3600)
        return QString();
    return QTime(0, 0).addSecs(seconds).toString(QStringLiteral("hh:mm:ss"));
}

// hideEmptyLabels() has to come after the texts are set, because it judges by their content. It
// hides the status pictures as well, so a subclass that wants one shows it after calling this
// method.
void masterDetails::ShowDetails(QModelIndex index)
{
    m_title->setText(index.data(R::NameRole).toString());
    m_aboveTitle->setText(index.data(R::GenreRole).toString());
    m_belowTitle->setText(dateLine(index));
    m_description->setText(descriptionText(index));
    m_duration->setText(durationToHours(index.data(R::DurationRole).toInt()) + tr(" Stunden"));
    setImage(index.data(R::ImageRole).toString());
    hideEmptyLabels();
}

void masterDetails::hideEmptyLabels()
{
    for (QLabel* line : {m_aboveTitle, m_title, m_belowTitle, m_statusText, m_description, m_duration})
        line->setVisible(!line->text().isEmpty());
    for (animPicture* pic : {m_okPic, m_warningPic, m_errorPic, m_periodicPic})
        pic->hide();
}

// A null image, for example one that is not loaded yet, clears the logo; updateLogo() tries again
// when the image manager reports a load. The picture is fitted to the fixed logo width and its
// height follows.
void masterDetails::setImage(QString url)
{
    const QImage image = ImageManager::instance()->getImage(url, m_paneIndex);
    if (image.isNull()) {
        m_logo->clear();
        return;
    }
    m_logo->setPixmap(QPixmap::fromImage(image.scaledToWidth(m_logo->width(), Qt::SmoothTransformation)));
}

void masterDetails::updateLogo(QModelIndex index)
{
    // Loads for other records are reported here as well, so the ids are compared. The URL is then
    // read from the pane's own row, not from the reported one.
    if (sameId(index.data(R::IdRole), m_paneIndex.data(R::IdRole)))
        setImage(m_paneIndex.data(R::ImageRole).toString());
}

void masterDetails::updateDownloadProgress(QString recordingId)
{
    Q_UNUSED(recordingId)
    update();
}

void masterDetails::onOpened()
{
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    contextMenu::onOpened();
    // Null if the answer arrived while the pane was still opening; then there is nothing to wait
    // for.
    if (m_spinner)
        m_spinner->start();
}

void masterDetails::onRatingSelected(int rating)
{
    const QModelIndex index = m_paneIndex;
    const QJsonObject request =
        WebActions::sendRating(index.data(R::ItemTypeRole).toInt(), index.data(R::IdRole).toString(), rating);
    // Recordings and other kinds take no votes.
    if (request.isEmpty())
        return;
    auto* feedback = new serverResponseFeedback(parentWidget(), request, tr("Sende Bewertung..."),
                                                tr("Vielen Dank, deine Stimme wurde gezaehlt"),
                                                tr("Fehler beim Uebertragen der Bewertung"), index, false);
    // Connected before start(), so that a result delivered during that call still reaches
    // onRatingDone.
    connect(feedback, &serverResponseFeedback::done, this, &masterDetails::onRatingDone);
    feedback->start();
}

void masterDetails::onRatingDone(bool ok)
{
    // One vote per pane; a failed one may be tried again.
    if (ok)
        m_rating->setEnabled(false);
}

// Call this for every value change, as it remembers the last value to tell the direction. With a
// maximum of 500, going from 470 to 481 asks for more rows; going to 480 does not, and neither
// does moving up from 495 to 490. If the maximum is below 20, any move down qualifies.
bool masterDetails::wantsMoreRows(int value)
{
    const bool down = value > m_lastScrollValue;
    m_lastScrollValue = value;
    return down && value > m_scrollArea->verticalScrollBar()->maximum() - 20;
}
