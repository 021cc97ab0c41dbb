/*
 * Shows a first-steps card over an area of the window: a title, help paragraphs for one filter
 * group and a themed picture, on a blurred copy of what lies behind. The constructor turns the
 * group into HTML, splits it into labels, builds the layout and calls fitToContent(), which picks
 * the size. Resizing leads through resizeEvent() to onResize(), which centres the card and has
 * createBackgroundImage() rebuild the pixmap that paintEvent() draws. When the card is a sibling
 * of the area, an event filter repeats this as the area moves or resizes. A group without a
 * picture gets no content and closes itself.
 */
#include "shell/FirstHelpPopup.h"

#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "base/PortalUrl.h"
#include "data/settingsBase.h"
#include "kit/AccessibleRole.h"
#include "kit/Label.h"
#include "kit/LinkOpener.h"
#include "views/AbstractViewDelegate.h"

#include <QGraphicsBlurEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Takes untranslated source strings and translates them here, so callers pass literals marked with
// QT_TR_NOOP. The texts go in as HTML and may carry tags such as <br>.
QString tr3(const char* a, const char* b, const char* c)
{
    return QStringLiteral("<p>") + FirstHelpPopup::tr(a) + QStringLiteral("</p><p>") + FirstHelpPopup::tr(b)
           + QStringLiteral("</p><p>") + FirstHelpPopup::tr(c) + QStringLiteral("</p>");
}

// Returns only the opening tag; withLink() adds the text and the closing tag. Escaping the encoded
// address keeps characters such as & valid inside the attribute.
QString anchor(const QUrl& url)
{
    return QStringLiteral("<a href=\"") + url.toString(QUrl::FullyEncoded).toHtmlEscaped() + QStringLiteral("\">");
}

// Puts the link in a paragraph of its own. The constructor recognises a link by a paragraph that
// is an anchor from start to end, so text added around it here would turn it into an ordinary
// paragraph.
QString withLink(const QString& paragraphs, const QUrl& url, const char* linkText)
{
    return paragraphs + QStringLiteral("<p>") + anchor(url) + FirstHelpPopup::tr(linkText) + QStringLiteral("</a></p>");
}

// An empty name does more than leave out the picture: picturePath() then returns an empty path,
// and the constructor closes the popup. A new group therefore needs an entry here as well as in
// helpText().
QString pictureName(filterView::Group group)
{
    switch (group) {
    case filterView::StationFavorites:
        return QStringLiteral("favorit");
    case filterView::MyBroadcasts:
    case filterView::NoFilter9:
        return QStringLiteral("broadcasts");
    case filterView::WishLists:
        return QStringLiteral("wishlist");
    case filterView::BroadcastTips:
    case filterView::PodcastSearch:
    case filterView::PodcastsSubscribed:
        return QStringLiteral("podcast");
    case filterView::LocalRecordingsDone:
    case filterView::CloudRecordingsDone:
        return QStringLiteral("record");
    case filterView::LocalRecordingsPlanned:
    case filterView::CloudRecordingsPlanned:
        return QStringLiteral("plannedrecording");
    default:
        return QString();
    }
}

// One resize at a time across all overlays: rebuilding the background resizes nothing, but
// moving does, and the layout may answer with another resize.
bool s_inResize = false;
}

// Builds the text as a run of <p> blocks, which paragraphsOf() later takes apart again. Literals
// passed to tr3() and withLink() are only marked with QT_TR_NOOP and translated there; b1 and w1
// are translated on the spot.
QString FirstHelpPopup::helpText(filterView::Group group)
{
    const QString b1 =
        QStringLiteral("<p>") + tr("Dein persönliches Radioprogramm, das ist \"Mein Programm\".")
        + QStringLiteral("</p><p>")
        + tr("Hier findest du all deine Sendungen der nächsten sieben Tagen, auf einen Blick: Sie stammen "
             "aus den geplanten Aufnahmen - das sind die Sendungen, die du zeitgesteuert aufnehmen "
             "möchtest - sowie aus deinen Wunschlisten, der automatischen Suchfunktion für Sendungen "
             "nach deinem Geschmack.")
        + QStringLiteral("</p>");
    const QString w1 =
        QStringLiteral("<p>") + tr("Wunschlisten suchen permanent Sendungen nach deinem Geschmack. ")
        + QStringLiteral("</p><p>")
        + tr("Hörspiel - Fan? Erstelle eine Wunschliste für das Genre \"Hörspiel\". Nerivanta - Fan? Lege "
             "eine Wunschliste mit dem Stichwort \"Nerivanta\" an. Schon werden passende Sendungen "
             "gesucht. Klicke dazu in der Sendungssuche auf \"Aktuelle Suche als Wunschliste "
             "übernehmen\".")
        + QStringLiteral("</p>");
    const QUrl registration = PortalUrl::page(QStringLiteral("/radio/radioaufnehmen/funkwolke/registrieren"));
    // Both cloud cases share c2 and c3. They stay untranslated pointers because tr3() does the
    // lookup; passing them through tr() first would look up the translation as if it were a source
    // text.
    const char* c2 =
        QT_TR_NOOP("Die Funkwolke funktioniert genau so, wie auch deine lokalen Aufnahmen. Der Unterschied "
                   "liegt darin, das bei Aufnahmen über die Funkwolke dein Rechner nicht laufen muß, um die "
                   "Aufnahme zu machen.");
    const char* c3 = QT_TR_NOOP("Rechner aus - Aufnahme an!");
    switch (group) {
    case filterView::StationFavorites:
        return tr3(QT_TR_NOOP("Die Favoriten ermöglichen dir einen Schnellzugriff auf deine Lieblingssender."),
                   QT_TR_NOOP("Einen Sender fuegst du zu deinen Favoriten hinzu, indem du in den Optionen des Senders "
                              "auf \"Favoriten+\" klickst."),
                   QT_TR_NOOP("Der Sender wird anschliessend in diesem Fenster angezeigt."));
    case filterView::MyBroadcasts:
        return withLink(b1, PortalUrl::base(), QT_TR_NOOP("Weitere Sendungen findest du hier"));
    case filterView::NoFilter9:
        return tr("TEXT_FIRSTSTEPS_SENDUNGEN_NOW");
    case filterView::WishLists:
        return withLink(w1, PortalUrl::base(), QT_TR_NOOP("Weitere Sendungen findest du hier"));
    case filterView::BroadcastTips:
    case filterView::PodcastSearch:
    case filterView::PodcastsSubscribed:
        return tr3(
            QT_TR_NOOP("In \"Meine Podcasts\" findest du alle Podcasts, die du abonniert hast."),
            QT_TR_NOOP("Wenn du einen Podcast abonnierst, bekommst du seine aktuellen Folgen automatisch in "
                       "deinen kalvoro-Player geliefert."),
            QT_TR_NOOP("Neue Folgen des Podcasts kannst du dann nicht nur anhören, sie werden auch auf deinen "
                       "Computer heruntergeladen, so dass du sie etwa auf einem MP3 - Player mitnehmen kannst."));
    case filterView::LocalRecordingsDone:
        return tr3(
            QT_TR_NOOP("In \"Meine Aufnahmen\" findest du alle Aufnahmen, die du mit dem kalvoro-Player gemacht "
                       "hast."),
            QT_TR_NOOP("Es gibt verschiedene Wege, Aufnahmen zu machen:<br>Über den Aufnahmeknopf im oberen "
                       "Playerfenster schneidest du Live-Radio direkt mit."),
            QT_TR_NOOP("Als Geplante Aufnahme werden Sendungen zeitgesteuert aufgenommen. Das geht entweder über "
                       "die Sendungssuche oder über das i-Symbol bei einem Sender mit Angabe von Datum und "
                       "Uhrzeit."));
    case filterView::LocalRecordingsPlanned:
        return tr3(
            QT_TR_NOOP("In Geplante Aufnahmen siehst du alle Sendungen, die in Zukunft aufgenommen werden "
                       "sollen."),
            QT_TR_NOOP("Eine Aufnahme kannst du einplanen, indem du auf den Knopf \"Aufnehmen\" drückst.<br>Diesen "
                       "Knopf findest du an verschiedenen Stellen, etwa in den Optionen eines Programmtipps oder "
                       "eines Senders."),
            QT_TR_NOOP("Die so zur Aufnahme eingeplante Sendung wird anschließend in diesem Fenster angezeigt."));
    case filterView::CloudRecordingsDone:
        return withLink(tr3(QT_TR_NOOP("In \"Meine Aufnahmen\" findest du alle Aufnahmen, die du mit der Funkwolke "
                                       "gemacht hast."),
                            c2, c3),
                        registration, QT_TR_NOOP("Mehr Informationen über die Funkwolke"));
    case filterView::CloudRecordingsPlanned:
        return withLink(tr3(QT_TR_NOOP("In Geplante Aufnahmen siehst du alle Sendungen, die in Zukunft mit der "
                                       "Funkwolke aufgenommen werden sollen."),
                            c2, c3),
                        registration, QT_TR_NOOP("Mehr Informationen über die Funkwolke"));
    default:
        return QString();
    }
}

// The theme is part of the file name, so each theme needs its own picture for each name that
// pictureName() returns. The path is fixed when the popup is built.
QString FirstHelpPopup::picturePath(filterView::Group group)
{
    const QString name = pictureName(group);
    if (name.isEmpty())
        return QString();
    return QStringLiteral(":/Images/icons/firsthelp_") + name + QStringLiteral("_") + settingsBase::getTheme()
           + QStringLiteral(".png");
}

// The lazy match ends at the nearest closing tag: "<p>A</p><p>B</p>" gives "A" and "B", where a
// greedy one would give a single part. The dot option lets a paragraph span line breaks. Once a
// paragraph is found, text outside the tags is dropped.
QStringList FirstHelpPopup::paragraphsOf(const QString& text)
{
    static const QRegularExpression paragraph(QStringLiteral("<p>(.*?)</p>"),
                                              QRegularExpression::DotMatchesEverythingOption);
    QStringList parts;
    for (auto it = paragraph.globalMatch(text); it.hasNext();)
        parts << it.next().captured(1);
    // Text without <p> tags still has to appear, so it becomes one paragraph as a whole; empty
    // text gives no part.
    if (parts.isEmpty() && !text.isEmpty())
        parts << text;
    return parts;
}

// The popup becomes a sibling of the area when the area has a parent, otherwise its child. As a
// sibling it can reach beyond the area's edges; areaRect() and the event filter depend on which of
// the two applies.
FirstHelpPopup::FirstHelpPopup(filterView::Group group, QWidget* area)
    : QWidget(area && area->parentWidget() ? area->parentWidget() : area)
    , m_picture(this)
    , m_group(group)
    , m_area(area)
{
    setObjectName(QStringLiteral("firstHelp"));
    // Closing deletes the object, so it has to be created with new, and holders of a pointer must
    // expect it to vanish.
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The fill stays transparent so that only the pixmap from paintEvent() forms the card, with
    // its corners left open.
    pal.setBrush(QPalette::All, QPalette::Window, Qt::transparent);
    setPalette(pal);

    m_text = helpText(group);
    m_picturePath = picturePath(group);

    const QImage source(m_picturePath);
    const QImage scaled =
        source.isNull() ? QImage() : source.scaledToWidth(PlayerMainBase::scaleToSystem(130), Qt::SmoothTransformation);
    // One pixel more on every side for the frame. A picture of 130 x 100 gives an image of 132 x
    // 102; the rectangle runs from (0,0) to (130,100), and since a one-pixel outline reaches one
    // further right and down, it covers columns 0 to 131. The picture at (1,1) fills columns 1 to
    // 130.
    QImage framed(scaled.width() + 2, scaled.height() + 2, QImage::Format_ARGB32_Premultiplied);
    framed.fill(Qt::transparent);
    {
        QPainter painter(&framed);
        painter.setPen(schriftSelect);
        painter.drawRect(QRect(QPoint(0, 0), QPoint(framed.width() - 2, framed.height() - 2)));
        painter.drawImage(QPointF(1.0, 1.0), scaled);
    }
    m_picture.SetImage(framed);

    setMaximumWidth(PlayerMainBase::scaleToSystem(500));
    setMinimumHeight(PlayerMainBase::scaleToSystem(150));

    // The close waits for the event loop because the object is still under construction and its
    // creator is about to use it. Returning here leaves the popup without a layout, which
    // fitToContent() checks for.
    if (m_picturePath.isEmpty()) {
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }

    m_titleLabel = new Label(this);
    m_titleLabel->setObjectName(QStringLiteral("firstHelpTitle"));
    AccessibleRole::set(m_titleLabel, QAccessible::Heading);
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setText(tr("Erste Schritte"));
    QFont titleFont(normalFont);
    titleFont.setPixelSize(PlayerMainBase::scaleToSystem(20));
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    m_titleLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);

    // One label per paragraph, so that each reaches screen readers as what it is.
    QFont textFont(normalFont);
    textFont.setPixelSize(PlayerMainBase::scaleToSystem(14));
    auto* textColumn = new QVBoxLayout;
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(PlayerMainBase::scaleToSystem(10));
    for (const QString& part : paragraphsOf(m_text)) {
        const bool isLink = part.startsWith(QLatin1String("<a ")) && part.endsWith(QLatin1String("</a>"));
        // A Label takes Return for its click: the link keeps QLabel's own keys.
        QLabel* label = isLink ? new QLabel(this) : new Label(this);
        label->setObjectName(isLink ? QStringLiteral("firstHelpLink") : QStringLiteral("firstHelpParagraph"));
        AccessibleRole::set(label, isLink ? QAccessible::Link : QAccessible::Paragraph);
        label->setTextFormat(Qt::RichText);
        // QLabel::setText() is not virtual, so Label's own version with the extra arguments is
        // reached only through a Label pointer.
        if (auto* own = qobject_cast<Label*>(label))
            own->setText(part, QString(), false, 2);
        else
            label->setText(part);
        label->setFont(textFont);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setWordWrap(true);
        label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        // Only the starting value: fitToContent() lifts this limit when it drops the picture.
        label->setMaximumWidth(PlayerMainBase::scaleToSystem(300));
        if (isLink) {
            // Links leave through the program's one opener (web addresses only).
            label->setOpenExternalLinks(false);
            label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
            label->setFocusPolicy(Qt::StrongFocus);
            connect(label, &QLabel::linkActivated, this, [](const QString& link) { LinkOpener::openUrl(QUrl(link)); });
            m_link = label;
        }
        textColumn->addWidget(label);
        m_paragraphs << label;
    }

    // The picture only illustrates the text.
    AccessibleRole::set(&m_picture, QAccessible::Graphic);
    m_picture.setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    setStyleSheet(QStringLiteral("QWidget{ color: %1; background-color: transparent;}").arg(schriftSelect.name()));

    auto* column = new QVBoxLayout(this);
    column->addWidget(m_titleLabel, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(15, 0, 15, 15);
    row->setSpacing(PlayerMainBase::scaleToSystem(10));
    row->addLayout(textColumn);
    row->addWidget(&m_picture, 0, Qt::AlignTop);
    column->addLayout(row);
    column->addStretch();

    // Without a separate parent the card is a child of the area, already lies above it and needs
    // no filter; its position is then relative to the area itself.
    if (m_area && m_area != parentWidget()) {
        // Lies over the area: follows it and stays above it.
        m_area->installEventFilter(this);
        raise();
    }
    // Comes last, since it measures the finished layout with fonts and style sheet in place.
    fitToContent();
}

// Gives the area in the parent's coordinates, the ones move() expects. An area of 600 x 400 at
// (200,50) yields exactly that as a sibling, but (0,0) with 600 x 400 when it is the parent.
// Without an area the whole parent counts.
QRect FirstHelpPopup::areaRect() const
{
    if (!m_area)
        return parentWidget() ? parentWidget()->rect() : rect();
    return m_area == parentWidget() ? m_area->rect() : m_area->geometry();
}

// Tries the layout with the picture, then without it, and keeps the first that is low enough. In
// an area 400 high, a card needing 460 with the picture and 380 without ends up without. If
// neither fits, the second size is used and onResize() deals with the overhang.
void FirstHelpPopup::fitToContent()
{
    QLayout* box = layout();
    if (!box)
        return;
    // Style sheet and fonts must be applied before measuring, or the size hints would describe
    // another look.
    ensurePolished();
    const QRect area = areaRect();
    QSize fitted;
    // The text beside the picture; where the area is too low for that, the text alone across
    // the card, which needs fewer lines. The picture only illustrates.
    for (const bool withPicture : {true, false}) {
        m_picture.setHidden(!withPicture);
        for (QLabel* label : qAsConst(m_paragraphs))
            label->setMaximumWidth(withPicture ? PlayerMainBase::scaleToSystem(300) : QWIDGETSIZE_MAX);
        // Drops the cached size hints, which still belong to the previous picture state and label
        // widths.
        box->invalidate();
        box->activate();
        // Beside the picture as wide as the paragraphs wish; alone across the whole card.
        int width = withPicture ? qMin(sizeHint().width(), maximumWidth()) : maximumWidth();
        // An area that has no width yet must not squeeze the card to nothing, so it sets no limit
        // then.
        if (area.width() > 0)
            width = qMin(width, area.width());
        // Applied after the area's limit, so the minimum width wins in a very narrow area.
        width = qMax(width, minimumWidth());
        // Word-wrapped paragraphs need the height for the width they get, not for their own guess.
        const int height =
            qMax(box->hasHeightForWidth() ? box->totalHeightForWidth(width) : sizeHint().height(), minimumHeight());
        fitted = QSize(width, height);
        if (height <= area.height())
            break;
    }
    resize(fitted);
}

// Fits before it centres, because onResize() uses the new size. onResize() is called here too,
// since resize() to an unchanged size sends no event although the area has changed. The event is
// passed on, so the area still handles it.
bool FirstHelpPopup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area && event->type() == QEvent::Resize)
        fitToContent();
    if (watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        onResize();
    return QWidget::eventFilter(watched, event);
}

// Waits half a second before placing the card. With this as the timer's context, the call is
// dropped if the popup is deleted in the meantime.
void FirstHelpPopup::onParentResize()
{
    QTimer::singleShot(500, this, &FirstHelpPopup::onResize);
}

// Centres the card and then rebuilds its background. In an area of 600 x 400 at (200,50), a card
// of 500 x 300 goes to x = 200 + 50 = 250 and y = 50 + 50 = 100.
void FirstHelpPopup::onResize()
{
    if (QWidget* parent = parentWidget()) {
        const QRect area = areaRect();
        QPoint target(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
        // Taller or wider than the area: it may reach over the area's neighbours, never out of
        // the parent.
        target.setX(qMax(0, qMin(target.x(), parent->width() - width())));
        // The lower bound is applied last: a card 500 high in a parent 480 high gets -20 from qMin
        // and 0 from qMax, so its top edge stays visible.
        target.setY(qMax(0, qMin(target.y(), parent->height() - height())));
        if (pos() != target)
            move(target);
    }
    // Runs even if the position is unchanged, because what lies behind the card may look different
    // by now.
    createBackgroundImage();
}

// Copies the part of the window behind the card, blurs it, tints it with the global background
// colour and draws the border. It depends on the current position and size, so it has to run after
// both have changed. Without a host window the copy stays transparent.
void FirstHelpPopup::createBackgroundImage()
{
    QPixmap shot(size());
    shot.fill(Qt::transparent);
    QWidget* host = window();
    if (host && host != this && parentWidget()) {
        // The overlay must not paint itself into the copy of what lies behind it.
        const bool updates = updatesEnabled();
        setUpdatesEnabled(false);
        // render() takes its region in window coordinates, while pos() is relative to the parent.
        const QPoint topLeft = parentWidget()->mapTo(host, pos());
        host->render(&shot, QPoint(), QRegion(QRect(topLeft, size())),
                     QWidget::DrawWindowBackground | QWidget::DrawChildren);
        // Puts back the former value instead of true, so that updates a caller has switched off
        // stay off. Switching them on again also schedules the repaint that shows the new pixmap.
        setUpdatesEnabled(updates);
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(1, 1, width() - 2, height() - 2), 8, 8);
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(15.0);
    m_background = AbstractViewDelegate::applyEffectToImage(&shot, blur, 0, &path);
    // A painter cannot work on a null pixmap; paintEvent() then draws nothing behind the labels.
    if (m_background.isNull())
        return;
    QPainter painter(&m_background);
    // The clip keeps the tint out of the rounded corners. It still holds for the border, which
    // follows the same path, so only the inner half of the two-pixel pen shows.
    painter.setClipPath(path);
    painter.fillRect(m_background.rect(), ::background);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(schriftSelect, 2, Qt::SolidLine));
    painter.drawRoundedRect(QRectF(1, 1, width() - 2, height() - 2), 8, 8);
}

// The move in onResize() can set off another resize; the flag makes that one stop after the base
// class. Any return added between setting and clearing it would block the handling for all
// overlays.
void FirstHelpPopup::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (s_inResize)
        return;
    s_inResize = true;
    createBackgroundImage();
    onResize();
    s_inResize = false;
}

// Only copies the prepared pixmap. Rendering the window from here would start painting within
// painting.
void FirstHelpPopup::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
}
