#pragma once
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

class Label;
class LineEdit;
class animPicture;
class WaitingSpinnerWidget;

// The settings page of the Funkwolke account: cloud use on or off, account and password (the
// password through the keyring accessors only), whether the portal accepts them, the portal's
// account pages, planning every recording in the cloud, and a sync of the local data.
class FunkwolkeTab : public QWidget
{
    Q_OBJECT
public:
    explicit FunkwolkeTab(QWidget* parent = nullptr);

    static constexpr int CheckDelayMs = 500;

    // For tests and the accessibility tree.
    QCheckBox* useCloudBox() { return &m_useCloud; }
    QCheckBox* recordToCloudBox() { return &m_recordToCloud; }
    LineEdit* userEdit() const { return m_user; }
    LineEdit* passEdit() const { return m_pass; }
    QPushButton* syncButton() { return &m_sync; }
    QTimer* checkTimer() { return &m_checkTimer; }
    animPicture* statusPicture() const { return m_status; }
    WaitingSpinnerWidget* spinner() const { return m_spinner; }
    QList<Label*> links() const { return {m_createAccount, m_forgotPass, m_whatIs}; }
    // The status picture's file for the stored status.
    static QString statusImageName(bool online);

public slots:
    void onThemeChanged();
    void onUseCloud(int state);
    void onRecordToCloud(int state);
    void onUser(QString val);
    void onPass(QString val);
    void onCheckConnection();
    void onCheckUserResp();
    void onLinkClicked();

private:
    void showStatus();

    QCheckBox m_useCloud;
    LineEdit* m_user = nullptr;
    LineEdit* m_pass = nullptr;
    QCheckBox m_recordToCloud;
    Label* m_createAccount = nullptr;
    Label* m_forgotPass = nullptr;
    Label* m_whatIs = nullptr;
    QPushButton m_sync;
    animPicture* m_status = nullptr;
    WaitingSpinnerWidget* m_spinner = nullptr;
    QTimer m_checkTimer;
};
