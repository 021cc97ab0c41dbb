#pragma once
#include "kit/LineEdit.h"
#include "kit/popupWnd.h"

#include <QPushButton>

class QtServiceController;

// Asks for a service account and registers the recorder executable as a service of the user.
// Registration is per user: the password is not needed, goes nowhere and is cleared on close.
class installService : public popupWnd
{
    Q_OBJECT
public:
    installService(QtServiceController* controller, QWidget* parent, QWidget* parentPopup);
    ~installService() override;

    // The executable that gets registered: the application folder + "/kalvoroService" unless
    // a test names another.
    static QString servicePath();
    static void setServicePath(const QString& path); // empty restores the default

    LineEdit* userEdit() { return &m_user; }
    LineEdit* passEdit() { return &m_pass; }
    QPushButton* installButton() { return &m_install; }

signals:
    void did_installed();

public slots:
    void onInstall();
    void onReturnPressed() override;

private:
    QtServiceController* m_controller = nullptr;
    LineEdit m_user;
    LineEdit m_pass;
    QPushButton m_install;
    bool m_done = false;
};
