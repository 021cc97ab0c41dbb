#pragma once
#include "kit/Label.h"
#include "kit/popupWnd.h"

#include <QMap>
#include <QPushButton>

class QGridLayout;
class LineEdit;
class animPicture;
class WaitingSpinnerWidget;

// The Funkwolke fill-level popup: with a known space it lists size, used and planned time and
// shows the bar; without one it is a login form that checks the account with the portal.
class CloudStatusBig : public popupWnd
{
    Q_OBJECT
public:
    explicit CloudStatusBig(QWidget* parent);

    void init(int quota, int used, int planned);
    void setStartFocus();
    static void styleItem(QWidget* widget, int pixelSize);
    static QString secondsToTime(int secs);

    static QString failedText() { return QStringLiteral("Verbindung mit deiner Funkwolke fehlgeschlagen"); }
    static QString connectingText() { return QStringLiteral("Verbinde mit deiner Funkwolke..."); }

    // For tests and the accessibility tree.
    bool isLoginView() const { return m_quota < 1; }
    LineEdit* userEdit() const { return m_user; }
    LineEdit* passEdit() const { return m_pass; }
    QPushButton* button() { return &m_button; }
    Label* messageLabel() { return &m_message; }
    QList<Label*> links() const { return m_links; }
    // The value column's texts of the fill view, by row caption.
    QString valueText(const QString& caption) const;
    QLabel* overflowLink() const { return m_overflowLink; }

public slots:
    void onLinkClicked();
    void onOk();
    void onCheckUserResp();
    // The frame's Return key reaches the password field's check; elsewhere it does nothing.
    void onReturnPressed() override;

private:
    QLabel* addText(const QString& text, int row, int column, int columnSpan = 1);
    void showOfflineBubble();

    QGridLayout* m_grid = nullptr;
    int m_quota = 0;
    int m_used = 0;
    int m_planned = 0;
    LineEdit* m_user = nullptr;
    LineEdit* m_pass = nullptr;
    QPushButton m_button;
    animPicture* m_status = nullptr;
    Label m_message;
    QList<Label*> m_links;
    WaitingSpinnerWidget* m_spinner = nullptr;
    QLabel* m_overflowLink = nullptr;
    QMap<QString, QLabel*> m_values;
};
