/*
 * Edits the proxy and the login for internet access, and stores each change as it is made. Two
 * check boxes decide whether the fields below them can be used. The constructor loads the stored
 * values before connecting, so opening the page writes nothing back. A refused check box or
 * password is set back to the stored value; the other text fields are left as typed.
 */
#include "dialogs/InternetTab.h"

#include "base/PlayerMainBase.h"
#include "dialogs/ShowStored.h"
#include "dialogs/settings.h"
#include "kit/LineEdit.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
// The hint is also the accessible name, so a screen reader can announce a field that has no label
// of its own.
LineEdit* hintedEdit(const QString& hint, const QString& objectName)
{
    auto* edit = new LineEdit;
    edit->hintText = hint;
    edit->setAccessibleName(hint);
    edit->setObjectName(objectName);
    return edit;
}
}

InternetTab::InternetTab(QWidget* parent)
    : QWidget(parent)
{
    const int spacing = PlayerMainBase::scaleToSystem(10);
    auto* layout = new QVBoxLayout(this);

    m_useProxy = new QCheckBox(tr("Proxy-Server verwenden:"));
    m_useProxy->setObjectName(QStringLiteral("useProxy"));
    m_address = hintedEdit(tr("Adresse"), QStringLiteral("proxyAddress"));
    m_port = hintedEdit(tr("Port"), QStringLiteral("proxyPort"));
    layout->addWidget(m_useProxy);
    auto* proxyRow = new QHBoxLayout;
    proxyRow->addSpacing(spacing);
    proxyRow->addWidget(m_address);
    proxyRow->addWidget(m_port);
    proxyRow->addStretch();
    layout->addLayout(proxyRow);

    m_useAuth = new QCheckBox(tr("Authentifizierung fuer den Internetzugriff:"));
    m_useAuth->setObjectName(QStringLiteral("useHttpAuth"));
    m_user = hintedEdit(tr("Benutzername"), QStringLiteral("httpAuthUser"));
    m_password = hintedEdit(tr("Passwort"), QStringLiteral("httpAuthPassword"));
    layout->addWidget(m_useAuth);
    // User name and password get a row each, while address and port share one.
    for (LineEdit* edit : {m_user, m_password}) {
        auto* row = new QHBoxLayout;
        row->addSpacing(spacing);
        row->addWidget(edit);
        layout->addLayout(row);
    }
    layout->addStretch();

    m_useProxy->setChecked(settings::getUseProxy());
    m_useAuth->setChecked(settings::getUseHttpAuth());
    m_address->setText(settings::getProxyServer());
    m_port->setText(settings::getProxyPort());
    m_user->setText(settings::getHttpAuthUser());
    m_password->setText(settings::getHttpAuthPass());
    // The slots that enable the fields are not connected yet, so the first state is set here from
    // the boxes.
    m_address->setEnabled(m_useProxy->isChecked());
    m_port->setEnabled(m_useProxy->isChecked());
    m_user->setEnabled(m_useAuth->isChecked());
    m_password->setEnabled(m_useAuth->isChecked());
    m_password->setEchoMode(QLineEdit::Password);

    connect(m_useProxy, &QCheckBox::stateChanged, this, &InternetTab::onUseProxy);
    connect(m_useAuth, &QCheckBox::stateChanged, this, &InternetTab::onUseAuth);
    connect(m_address, &QLineEdit::textChanged, this, &InternetTab::onProxyAdress);
    connect(m_port, &QLineEdit::textChanged, this, &InternetTab::onProxyPort);
    connect(m_user, &QLineEdit::textChanged, this, &InternetTab::onUserName);
    connect(m_password, &QLineEdit::textChanged, this, &InternetTab::onUserPass);

    onThemeChanged();
}

void InternetTab::onUseProxy(int state)
{
    // If the store refuses, the box returns to the stored value. The fields below then follow the
    // box and not the state passed in, which may no longer hold: with a refused switch to on, box
    // and fields both end up off.
    if (!settings::setUseProxy(state == Qt::Checked))
        ShowStored::check(m_useProxy, settings::getUseProxy());
    m_address->setEnabled(m_useProxy->isChecked());
    m_port->setEnabled(m_useProxy->isChecked());
}

void InternetTab::onUseAuth(int state)
{
    // Same order as for the proxy: first settle the box, then let the two login fields follow it.
    if (!settings::setUseHttpAuth(state == Qt::Checked))
        ShowStored::check(m_useAuth, settings::getUseHttpAuth());
    m_user->setEnabled(m_useAuth->isChecked());
    m_password->setEnabled(m_useAuth->isChecked());
}

// A typed text waits for a busy store and is kept meanwhile: nothing typed is put back.
void InternetTab::onProxyAdress(QString val)
{
    // Runs on every keystroke, so half-typed addresses are stored too; typing "abc" stores "a",
    // "ab" and "abc".
    settings::setProxyServer(val);
}
void InternetTab::onProxyPort(QString val)
{
    // The port is handed on as text, with no check here that it is a number.
    settings::setProxyPort(val);
}
void InternetTab::onUserName(QString val)
{
    settings::setHttpAuthUser(val);
}
// The store hands it to the keyring (or keeps it for this run when none answers).
void InternetTab::onUserPass(QString val)
{
    // Unlike the other fields, the password is put back to the stored one when storing fails.
    if (!settings::setHttpAuthPass(val))
        ShowStored::text(m_password, settings::getHttpAuthPass());
}

void InternetTab::onThemeChanged()
{
    // Also called at the end of the constructor, so the widgets in this list must exist by then; a
    // new control needs an entry here to be styled.
    for (QWidget* w : std::initializer_list<QWidget*>{m_useProxy, m_useAuth, m_address, m_port, m_user, m_password})
        settings::styleItem(w, 14);
}
