#pragma once
#include <QCheckBox>
#include <QWidget>

class LineEdit;

// Settings page "Internet": proxy and access login (stored only). The password goes to the
// keyring through the settings store, never into the settings table.
class InternetTab : public QWidget
{
    Q_OBJECT
public:
    explicit InternetTab(QWidget* parent = nullptr);

    QCheckBox* proxyBox() const { return m_useProxy; }
    QCheckBox* authBox() const { return m_useAuth; }
    LineEdit* addressEdit() const { return m_address; }
    LineEdit* portEdit() const { return m_port; }
    LineEdit* userEdit() const { return m_user; }
    LineEdit* passwordEdit() const { return m_password; }

public slots:
    void onThemeChanged();
    void onUseProxy(int state);
    void onUseAuth(int state);
    void onProxyAdress(QString val);
    void onProxyPort(QString val);
    void onUserName(QString val);
    void onUserPass(QString val);

private:
    QCheckBox* m_useProxy = nullptr;
    QCheckBox* m_useAuth = nullptr;
    LineEdit* m_address = nullptr;
    LineEdit* m_port = nullptr;
    LineEdit* m_user = nullptr;
    LineEdit* m_password = nullptr;
};
