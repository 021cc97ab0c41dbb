/*
 * Shows a popup with one of two layouts, chosen by the quota passed to init(): a login form below
 * 1, otherwise the fill level of the account. After construction the caller runs init(), show()
 * and setStartFocus(), as onCheckUserResp() does itself. In the login form onOk() stores the
 * account and starts a request; onCheckUserResp() takes the reply, stores the figures and either
 * reopens the form for another try or replaces this popup with a new one showing the figures.
 */
#include "dialogs/CloudStatusBig.h"

#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "data/DownloadManager.h"
#include "data/ImageManager.h"
#include "data/WebActions.h"
#include "data/settingsBase.h"
#include "dialogs/CloudSpaceReply.h"
#include "dialogs/addStation.h"
#include "dialogs/cloudStatusImg.h"
#include "kit/LineEdit.h"
#include "kit/LinkOpener.h"
#include "kit/WaitingSpinnerWidget.h"
#include "kit/animPicture.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace {
QImage offlineBubble()
{
    return ImageManager::instance()
        ->getResourceImage(QStringLiteral(":/Images/Bubble/Fehler-bei-Aufnahme-512px.png"), false)
        .scaledToHeight(PlayerMainBase::scaleToSystem(15) + 2, Qt::SmoothTransformation);
}
}

CloudStatusBig::CloudStatusBig(QWidget* parent)
    : popupWnd(parent, parent, true, true)
{
    setObjectName(QStringLiteral("cloudStatusBig"));
    m_message.setTextFormat(Qt::PlainText);
    m_message.setWordWrap(true);
}

// Needs m_grid, so it can run only after init() has created the grid. Adding the label to the grid
// also gives it a parent that owns it.
QLabel* CloudStatusBig::addText(const QString& text, int row, int column, int columnSpan)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    styleItem(label, 14);
    m_grid->addWidget(label, row, column, 1, columnSpan);
    return label;
}

// Meant to run once per object, because it installs the layout on the content widget and connects
// the button. For new figures onCheckUserResp() therefore builds a new popup.
void CloudStatusBig::init(int quota, int used, int planned)
{
    m_quota = quota;
    m_used = used;
    m_planned = planned;

    auto* layout = new QVBoxLayout(contentWidget());
    auto* title = new QLabel(tr("Funkwolke Fuellstand"));
    title->setTextFormat(Qt::PlainText);
    styleItem(title, 18);
    title->setMinimumHeight(PlayerMainBase::scaleToSystem(30));
    layout->addWidget(title);
    layout->addStretch();
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(PlayerMainBase::scaleToSystem(5));
    m_grid->setVerticalSpacing(PlayerMainBase::scaleToSystem(8));
    m_grid->setContentsMargins(PlayerMainBase::scaleToSystem(40), 0, PlayerMainBase::scaleToSystem(40), 0);
    layout->addLayout(m_grid);
    layout->addStretch();
    layout->addWidget(&m_button);
    m_button.setObjectName(QStringLiteral("cloudStatusButton"));

    // m_status, m_user, m_pass and m_links are filled only in this branch. Code that uses them
    // must first know that the login form is showing.
    if (quota < 1) {
        m_status = new animPicture;
        showOfflineBubble();
        m_grid->addWidget(m_status, 0, 0, 2, 1, Qt::AlignVCenter);
        m_message.setText(tr("Du bist nicht mit deiner Funkwolke verbunden"));
        styleItem(&m_message, 14);
        m_grid->addWidget(&m_message, 0, 1, 2, 1, Qt::AlignVCenter);
        addText(tr("Dein kalvoro-Konto:"), 3, 0, 2);

        m_user = new LineEdit;
        m_user->setObjectName(QStringLiteral("cloudUser"));
        m_user->setText(settingsBase::getCloudUser());
        m_user->setPlaceholderText(tr("E-Mail-Adresse"));
        m_user->setAccessibleName(m_user->placeholderText());
        styleItem(m_user, 14);
        m_grid->addWidget(m_user, 4, 0, 1, 2);
        m_pass = new LineEdit;
        m_pass->setObjectName(QStringLiteral("cloudPass"));
        m_pass->setEchoMode(QLineEdit::Password);
        // Through the keyring accessor: the settings table never holds it.
        m_pass->setText(settingsBase::getCloudPass());
        m_pass->setPlaceholderText(tr("Passwort"));
        m_pass->setAccessibleName(m_pass->placeholderText());
        styleItem(m_pass, 14);
        m_grid->addWidget(m_pass, 5, 0, 1, 2);
        connect(m_pass, &QLineEdit::returnPressed, this, &CloudStatusBig::onOk);

        const QStringList texts{tr("kostenloses kalvoro-Konto erstellen"), tr("Passwort vergessen?"),
                                tr("Was ist die Funkwolke?")};
        // The links take grid rows 6 to 8. Their order must match the sites array in
        // onLinkClicked(), which picks the target by index.
        for (int i = 0; i < texts.size(); ++i) {
            auto* link = new Label;
            link->setTextFormat(Qt::PlainText);
            link->setText(texts[i]);
            link->setAccessibleName(texts[i]);
            link->setHandCursor(true);
            styleItem(link, 14);
            m_grid->addWidget(link, 6 + i, 0, 1, 2);
            connect(link, &Label::clicked, this, &CloudStatusBig::onLinkClicked);
            m_links << link;
        }
        m_button.setText(tr("Verbinden"));
    } else {
        addText(tr("Fuellstand deiner Funkwolke"), 0, 0, 2);
        m_grid->setRowMinimumHeight(1, 5);
        addText(tr("Gesamtgroesse:"), 2, 0);
        // The key is the untranslated caption, so valueText() finds the value whatever language is
        // shown.
        m_values.insert(QStringLiteral("Gesamtgroesse:"), addText(secondsToTime(quota), 2, 1));
        auto* barImg = new cloudStatusImg(nullptr, Qt::Horizontal);
        barImg->setFixedWidth(PlayerMainBase::scaleToSystem(300));
        barImg->OnValueChanged(used, planned, quota);
        m_grid->addWidget(barImg, 3, 0, 1, 2, Qt::AlignCenter);
        addText(tr("Aufnahmen:"), 4, 0);
        m_values.insert(QStringLiteral("Aufnahmen:"), addText(secondsToTime(used), 4, 1));
        addText(tr("Eingeplant"), 5, 0);
        m_values.insert(QStringLiteral("Eingeplant"), addText(secondsToTime(planned), 5, 1));
        m_grid->setRowMinimumHeight(6, 20);
        // The sum is formed in 64 bits because two large int values could overflow. With quota
        // 36000, used 30000 and planned 9600 the sum is 39600, so the excess is 3600 seconds and
        // shows as 01:00.
        if (qint64(quota) < qint64(used) + planned) {
            addText(tr("Groesse ueberschritten um:"), 6, 0);
            m_values.insert(QStringLiteral("Groesse ueberschritten um:"),
                            addText(secondsToTime(int(qint64(used) + planned - quota)), 6, 1));
            m_overflowLink = new QLabel;
            m_overflowLink->setTextFormat(Qt::RichText);
            const QString href = WebActions::linkSite(QStringLiteral("cloud_scheduled"));
            // The label is rich text, so address and caption are both escaped; a raw quote in the
            // address would end the href attribute early.
            m_overflowLink->setText(QStringLiteral("<a href=\"") + href.toHtmlEscaped() + QStringLiteral("\">")
                                    + tr("Achtung: Groesse deiner Funkwolke ueberschritten").toHtmlEscaped()
                                    + QStringLiteral("</a>"));
            // The label's own text is HTML, so the accessible name is given as the bare caption.
            m_overflowLink->setAccessibleName(tr("Achtung: Groesse deiner Funkwolke ueberschritten"));
            m_overflowLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
            // Through the checked opener, not Qt's own.
            m_overflowLink->setOpenExternalLinks(false);
            connect(m_overflowLink, &QLabel::linkActivated, this,
                    [](const QString& link) { LinkOpener::openUrl(QUrl(link)); });
            styleItem(m_overflowLink, 14);
            m_grid->addWidget(m_overflowLink, 7, 0, 1, 2);
            m_grid->setContentsMargins(0, 0, 0, 0);
        }
        m_button.setText(tr("Ok"));
    }
    m_button.setAccessibleName(m_button.text());
    connect(&m_button, &QPushButton::clicked, this, &CloudStatusBig::onOk);

    styleItem(this, 14);
    styleItem(&m_button, 14);
    if (closeButton())
        closeButton()->setStyleSheet(QStringLiteral("QPushButton { background-color: none;}"));
    resize(PlayerMainBase::scaleToSystem(400), PlayerMainBase::scaleToSystem(300));
    // Centres the popup in its parent using the size just set: a parent 1000 wide and a popup 400
    // wide give x = 300. Without a parent the position is left alone.
    if (QWidget* parent = parentWidget())
        move((parent->width() - width()) / 2, (parent->height() - height()) / 2);
    fitToContent();
}

// Used by init() and again after a refused login, because onOk() clears the picture while the
// request runs. The label's width is fixed to that of the scaled image.
void CloudStatusBig::showOfflineBubble()
{
    const QImage bubble = offlineBubble();
    m_status->SetImage(bubble);
    m_status->setFixedWidth(bubble.width());
}

// m_user exists only in the login form, so it decides whether typing can start at once or the
// button gets the focus.
void CloudStatusBig::setStartFocus()
{
    if (m_user)
        m_user->setFocus(Qt::OtherFocusReason);
    else
        m_button.setFocus(Qt::OtherFocusReason);
}

void CloudStatusBig::styleItem(QWidget* widget, int pixelSize)
{
    addStation::styleItem(widget, pixelSize);
}

// Leftover seconds are dropped, not rounded: 5459 gives 1 hour and 30 minutes, shown as 01:30.
// Below 36000 seconds, which is ten hours, the hour gets a leading zero; 45000 shows as 12:30.
QString CloudStatusBig::secondsToTime(int secs)
{
    const int hours = secs / 3600;
    const int minutes = (secs / 60) % 60;
    return (secs < 36000 ? QStringLiteral("0") : QString()) + QString::number(hours) + QLatin1Char(':')
           + (minutes < 10 ? QStringLiteral("0") : QString()) + QString::number(minutes) + QLatin1Char(' ')
           + tr("Stunden");
}

// An unknown caption, or one the current layout does not have, yields a null pointer from the map
// and so an empty string.
QString CloudStatusBig::valueText(const QString& caption) const
{
    const QLabel* label = m_values.value(caption);
    return label ? label->text() : QString();
}

void CloudStatusBig::onOk()
{
    if (isClosing())
        return;
    // With figures on display the button only closes the popup; this return also keeps the code
    // below from touching the login fields, which do not exist then.
    if (m_quota >= 1) {
        closeByKey();
        return;
    }
    const QString user = m_user->text();
    // A set m_spinner means a request is already running, so a second press of button or Return
    // starts no other one.
    if (user.isEmpty() || m_spinner)
        return;
    auto* manager = new DownloadManager();
    // As a child of the popup, the manager is destroyed with it if the popup goes away before the
    // reply.
    manager->setParent(this);
    connect(manager, &DownloadManager::downloadReady, this, &CloudStatusBig::onCheckUserResp);
    // The account is stored before cloudSpace() is called, which receives none of the typed values
    // as arguments. A refusal does not undo this, so the next login form starts with the user name
    // entered here.
    settingsBase::setUseCloud(true);
    settingsBase::setCloudUser(user);
    settingsBase::setCloudPass(m_pass->text());
    m_user->setEnabled(false);
    m_pass->setEnabled(false);
    m_button.setEnabled(false);
    m_message.setText(connectingText());
    m_status->SetImage(QImage());
    m_spinner = new WaitingSpinnerWidget(this, true, false, 30);
    m_spinner->start();
    manager->doRequest(WebActions::cloudSpace());
}

// Acts only while the password field has the focus. That field's returnPressed signal also leads
// to onOk(); if both fire for one key press, the m_spinner check stops the second call.
void CloudStatusBig::onReturnPressed()
{
    if (m_pass && m_pass->hasFocus())
        onOk();
}

void CloudStatusBig::onCheckUserResp()
{
    // Only works as a slot of a DownloadManager; called directly, sender() is null and nothing
    // happens.
    auto* manager = qobject_cast<DownloadManager*>(sender());
    if (!manager)
        return;
    const CloudSpaceReply reply = CloudSpaceReply::read(manager);
    if (reply.plusUser != settingsBase::isPlus())
        settingsBase::SetIsPlus(reply.plusUser);
    reply.storeStatus();

    m_user->setEnabled(true);
    m_pass->setEnabled(true);
    m_button.setEnabled(true);
    // Clearing the pointer is what lets onOk() send again; left set, it would block each further
    // try.
    if (m_spinner) {
        m_spinner->deleteLater();
        m_spinner = nullptr;
    }
    // Deletion is deferred because this slot runs from the manager's own signal.
    manager->deleteLater();

    if (!reply.accepted()) {
        m_message.setText(failedText());
        showOfflineBubble();
        return;
    }
    // The new popup gets the same parent and is shown with its focus set before this one closes.
    auto* next = new CloudStatusBig(parentWidget());
    next->init(reply.quota, reply.used, reply.planned);
    next->show();
    next->setStartFocus();
    closeByKey();
}

void CloudStatusBig::onLinkClicked()
{
    // Same order as the link texts in init(): a click on the second link, "Passwort vergessen?",
    // has index 1 and opens "forgotpw". A new link needs an entry in both lists, or the index runs
    // past the end here.
    static const char* const sites[] = {"newcloudaccount", "forgotpw", "cloudinfo"};
    // If the sender is not one of the stored labels, indexOf() returns -1 and no page is opened.
    const int i = m_links.indexOf(qobject_cast<Label*>(sender()));
    if (i < 0)
        return;
    LinkOpener::openUrl(QUrl(WebActions::linkSite(QLatin1String(sites[i]))));
}
