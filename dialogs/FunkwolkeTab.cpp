/*
 * Lets the user enter cloud account data, stores each edit at once and shows whether the portal
 * accepts it. Every text change restarts one timer, and when it runs out a request is sent; its
 * reply is stored first and then shown as a picture. While a request runs, a spinner takes the
 * picture's place. The constructor loads the stored values, then connects the signals, then starts
 * a first check itself.
 */
#include "dialogs/FunkwolkeTab.h"

#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "data/DownloadManager.h"
#include "data/WebActions.h"
#include "dialogs/CloudSpaceReply.h"
#include "dialogs/settings.h"
#include "kit/Label.h"
#include "kit/LineEdit.h"
#include "kit/LinkOpener.h"
#include "kit/WaitingSpinnerWidget.h"
#include "kit/animPicture.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
// Plain text format keeps Qt from reading a translated caption as markup. The object name
// identifies the link to callers, while onLinkClicked() compares pointers and does not depend on
// it.
Label* linkLabel(const QString& text, const QString& objectName)
{
    auto* label = new Label;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setAccessibleName(text);
    label->setObjectName(objectName);
    label->setHandCursor(true);
    return label;
}
}

FunkwolkeTab::FunkwolkeTab(QWidget* parent)
    : QWidget(parent)
{
    const int spacing = PlayerMainBase::scaleToSystem(10);
    auto* layout = new QVBoxLayout(this);

    m_useCloud.setText(tr("Mit deinem kalvoro-Konto verbinden"));
    m_useCloud.setObjectName(QStringLiteral("useCloud"));
    // The check boxes and the sync button are value members that the layout makes children of the
    // page. This works because members are destroyed before the QWidget base deletes its remaining
    // children, and a destroyed child takes itself off that list.
    layout->addWidget(&m_useCloud);

    m_user = new LineEdit;
    m_user->setObjectName(QStringLiteral("cloudUser"));
    m_user->setPlaceholderText(tr("eMail-Adresse"));
    m_user->setAccessibleName(m_user->placeholderText());
    m_pass = new LineEdit;
    m_pass->setObjectName(QStringLiteral("cloudPass"));
    m_pass->setPlaceholderText(tr("Passwort"));
    m_pass->setAccessibleName(m_pass->placeholderText());
    m_pass->setEchoMode(QLineEdit::Password);
    m_status = new animPicture;
    m_status->setObjectName(QStringLiteral("cloudStatusPicture"));
    m_status->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    m_spinner = new WaitingSpinnerWidget(nullptr, false, false, PlayerMainBase::scaleToSystem(15));
    // Hidden explicitly, so that showing the page does not show the spinner with it;
    // onCheckConnection() brings it up.
    m_spinner->hide();

    auto* row = new QHBoxLayout;
    row->addSpacing(30);
    auto* fields = new QVBoxLayout;
    fields->addWidget(m_user);
    fields->addWidget(m_pass);
    row->addLayout(fields);
    row->addSpacing(30);
    row->addWidget(m_status);
    row->addWidget(m_spinner);
    layout->addLayout(row);

    m_createAccount = linkLabel(tr("Kostenloses kalvoro-Konto erstellen"), QStringLiteral("linkNewAccount"));
    m_forgotPass = linkLabel(tr("Passwort vergessen?"), QStringLiteral("linkForgotPassword"));
    m_whatIs = linkLabel(tr("Was ist die Funkwolke?"), QStringLiteral("linkCloudInfo"));
    layout->addSpacing(spacing);
    // links() returns the three pointers as they are now, so all of them must be created before
    // this loop. Its order is also the order on the page.
    for (Label* link : links())
        layout->addWidget(link);
    layout->addSpacing(spacing);

    m_recordToCloud.setText(tr("Alle Aufnahmen in der Funkwolke einplanen"));
    m_recordToCloud.setObjectName(QStringLiteral("recordToCloud"));
    layout->addWidget(&m_recordToCloud);
    layout->addSpacing(spacing);
    m_sync.setText(tr("Daten mit der Cloud abgleichen"));
    m_sync.setAccessibleName(m_sync.text());
    m_sync.setObjectName(QStringLiteral("syncToCloud"));
    layout->addWidget(&m_sync);
    layout->addStretch();

    // Shows the status known so far; the check at the end of the constructor replaces it when the
    // reply comes.
    showStatus();
    // Loaded before the connections exist: filling the fields starts no check.
    m_useCloud.setChecked(settings::getUseCloud());
    m_user->setText(settings::getCloudUser());
    m_pass->setText(settings::getCloudPass());
    m_recordToCloud.setChecked(settings::getRecordToCloud());
    // onUseCloud() is not connected yet, so the fields' enabled state has to be set by hand here.
    m_user->setEnabled(m_useCloud.isChecked());
    m_pass->setEnabled(m_useCloud.isChecked());
    // Single shot, because start() on a running timer begins the wait anew: keystrokes at 0, 200
    // and 400 ms lead to one check at about 900 ms, not three.
    m_checkTimer.setSingleShot(true);

    connect(&m_useCloud, &QCheckBox::stateChanged, this, &FunkwolkeTab::onUseCloud);
    connect(&m_recordToCloud, &QCheckBox::stateChanged, this, &FunkwolkeTab::onRecordToCloud);
    connect(m_user, &QLineEdit::textChanged, this, &FunkwolkeTab::onUser);
    connect(m_pass, &QLineEdit::textChanged, this, &FunkwolkeTab::onPass);
    connect(&m_checkTimer, &QTimer::timeout, this, &FunkwolkeTab::onCheckConnection);
    for (Label* link : links())
        connect(link, &Label::clicked, this, &FunkwolkeTab::onLinkClicked);
    Database* db = Database::instance();
    // The database is the connection's context object, so the connection ends with it and the
    // lambda cannot run on a deleted one.
    connect(&m_sync, &QPushButton::clicked, db, [db] { db->SyncToCloud(1); });

    onThemeChanged();
    // Filling the fields above started no timer, so the first check is called directly.
    onCheckConnection();
}

QString FunkwolkeTab::statusImageName(bool online)
{
    return online ? QStringLiteral(":/Images/Bubble/Status-OK-Gruen-512px.png")
                  : QStringLiteral(":/Images/Bubble/Fehler-bei-Aufnahme-512px.png");
}

void FunkwolkeTab::showStatus()
{
    // Reads the status from the database on each call, so it must be called again after a reply
    // has been stored. The height follows the system scale: if scaleToSystem(14) gives 21, the
    // picture is 23 pixels high, with its width in proportion.
    const QImage image(statusImageName(Database::instance()->IsUserOnline()));
    m_status->SetImage(image.scaledToHeight(PlayerMainBase::scaleToSystem(14) + 2, Qt::SmoothTransformation));
}

void FunkwolkeTab::onThemeChanged()
{
    // The list names each widget with text; a new control has to be added here to follow a theme
    // change. The initializer list type is spelled out because the pointers have different
    // classes.
    for (QWidget* w : std::initializer_list<QWidget*>{&m_useCloud, m_user, m_pass, m_createAccount, m_forgotPass,
                                                      m_whatIs, &m_recordToCloud, &m_sync})
        settings::styleItem(w, 14);
}

// Switching the cloud off only locks the fields; their texts and the stored account stay as they
// are. Qt sends the state as an int, and only Qt::Checked counts as on.
void FunkwolkeTab::onUseCloud(int state)
{
    settings::setUseCloud(state == Qt::Checked);
    m_user->setEnabled(state == Qt::Checked);
    m_pass->setEnabled(state == Qt::Checked);
}

void FunkwolkeTab::onRecordToCloud(int state)
{
    settings::setRecordToCloud(state == Qt::Checked);
}

void FunkwolkeTab::onUser(QString val)
{
    // Only the stored value is trimmed: after typing "anna " the field keeps the blank and "anna"
    // is stored. Writing the trimmed text back into the field would move the cursor while the user
    // types.
    settings::setCloudUser(val.trimmed());
    m_checkTimer.start(CheckDelayMs);
}

void FunkwolkeTab::onPass(QString val)
{
    // The accessor hands it to the keyring; it never reaches the settings table.
    settings::setCloudPass(val);
    m_checkTimer.start(CheckDelayMs);
}

// Each check gets a manager of its own, which onCheckUserResp() deletes after reading it. The
// signal is connected before the request starts, so that an early reply is not missed.
void FunkwolkeTab::onCheckConnection()
{
    // Owned by the page: a reply after the page is gone goes with it.
    auto* manager = new DownloadManager();
    manager->setParent(this);
    connect(manager, &DownloadManager::downloadReady, this, &FunkwolkeTab::onCheckUserResp);
    manager->doRequest(WebActions::cloudSpace());
    m_spinner->show();
    m_status->hide();
    m_spinner->start();
}

void FunkwolkeTab::onCheckUserResp()
{
    // The reply is found through sender(), so this slot works only when a manager's signal calls
    // it; a direct call returns here and changes nothing.
    auto* manager = qobject_cast<DownloadManager*>(sender());
    if (!manager)
        return;
    const CloudSpaceReply reply = CloudSpaceReply::read(manager);
    // Must come before showStatus(), which reads the stored status and not this reply.
    reply.storeStatus();
    // Only takes the plus mark away; a reply that reports a plus user does not set it here.
    if (!reply.plusUser)
        settings::SetIsPlus(false);
    showStatus();
    m_spinner->stop();
    m_spinner->hide();
    m_status->show();
    // Deleted later, not at once, because the manager is still sending the signal that called this
    // slot.
    manager->deleteLater();
}

void FunkwolkeTab::onLinkClicked()
{
    // One slot serves the three links and tells them apart by pointer. For a sender that is none
    // of them the target stays empty and nothing is opened.
    const QObject* link = sender();
    QString target;
    if (link == m_createAccount)
        target = WebActions::linkSite(QStringLiteral("newcloudaccount"), true);
    else if (link == m_forgotPass)
        target = WebActions::linkSite(QStringLiteral("forgotpw"));
    else if (link == m_whatIs)
        target = WebActions::linkSite(QStringLiteral("cloudinfo"), true);
    if (!target.isEmpty())
        LinkOpener::openUrl(QUrl(target));
}
