/*
 * Builds the popup that asks for a user name and password and registers the executable at
 * servicePath() as a service. The install button and the Return key both lead to onInstall, which
 * acts once per popup: it registers, empties the password field, emits did_installed and starts
 * closing.
 */
#include "dialogs/installService.h"

#include "base/PlayerMainBase.h"
#include "dialogs/settings.h"
#include "kit/Label.h"
#include "service/control/QtServiceController.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace {
// A function-local static is created on first use, so it does not depend on the order of static
// initialisation. The returned reference lets setServicePath write it; an empty path means no
// override.
QString& pathOverride()
{
    static QString path;
    return path;
}
}

installService::installService(QtServiceController* controller, QWidget* parent, QWidget* parentPopup)
    : popupWnd(parent, parentPopup, true, true)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("installService"));
    resize(PlayerMainBase::scaleToSystem(300), PlayerMainBase::scaleToSystem(250));

    auto* layout = new QVBoxLayout(contentWidget());
    auto* heading = new Label(tr("Anmeldeinformationen fuer den Service Angeben:"));
    heading->setTextFormat(Qt::PlainText);
    layout->addWidget(heading);
    layout->addSpacing(10);
    auto* userLabel = new Label(tr("Benutzername:"));
    userLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(userLabel);
    // The edits and the button are members that the layout places under the content widget.
    // Members are destroyed before the base class, so they detach from their parent before it
    // could delete them as children.
    layout->addWidget(&m_user);
    layout->addSpacing(10);
    auto* passLabel = new Label(tr("Passwort:"));
    passLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(passLabel);
    layout->addWidget(&m_pass);
    layout->addSpacing(10);
    layout->addWidget(&m_install);
    layout->addStretch();

    m_user.hintText = tr("Anmeldename");
    m_user.setAccessibleName(m_user.hintText);
    m_user.setObjectName(QStringLiteral("serviceUser"));
    m_pass.hintText = tr("Passwort");
    m_pass.setAccessibleName(m_pass.hintText);
    m_pass.setObjectName(QStringLiteral("servicePass"));
    m_pass.setEchoMode(QLineEdit::Password);
    // Focus given to a label passes on to its field.
    userLabel->setFocusProxy(&m_user);
    passLabel->setFocusProxy(&m_pass);
    m_install.setText(tr("Installieren"));
    m_install.setAccessibleName(m_install.text());
    m_install.setObjectName(QStringLiteral("serviceInstall"));

    settings::styleItem(heading, 16);
    settings::styleItem(this, 14);
    // Bound to pressed, so the installation starts when the button goes down, not on release.
    connect(&m_install, &QPushButton::pressed, this, &installService::onInstall);
    // The password leaves no trace once the popup starts closing.
    connect(this, &popupWnd::shrinking, &m_pass, &QLineEdit::clear);

    // Centres the popup in its parent. Parent width 800 and popup width 300 give 399 - 149 = 250
    // for x. Without a parent the position is left alone.
    if (parent)
        move((parent->width() - 1) / 2 - (width() - 1) / 2, (parent->height() - 1) / 2 - (height() - 1) / 2);
    fitToContent();
}

// Covers a popup that is deleted without having emitted shrinking.
installService::~installService()
{
    m_pass.clear();
}

QString installService::servicePath()
{
    if (!pathOverride().isEmpty())
        return pathOverride();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/kalvoroService");
}

void installService::setServicePath(const QString& path)
{
    pathOverride() = path;
}

void installService::onInstall()
{
    if (m_done)
        return;
    // Set before the work starts, so another press or Return while the popup is closing does not
    // register again.
    m_done = true;
    Q_UNUSED(m_controller)
    // Per-user registration: neither the account nor the password is handed on.
    QtServiceController::install(servicePath());
    // Emptied before the signal, so slots connected directly already find the field cleared.
    m_pass.clear();
    emit did_installed();
    closeByKey();
}

void installService::onReturnPressed()
{
    onInstall();
}
