#pragma once
#include "kit/popupWnd.h"

class Label;
class QPushButton;

// "Fehler" with one message and an "Ok" button; Return closes it too.
class errorPopup : public popupWnd
{
    Q_OBJECT
public:
    errorPopup(QWidget* parent, const QString& message);

    // Font at the scaled pixel size and the theme's colours for text and combo boxes.
    static void styleItem(QWidget* widget, int pixelSize);

    Label* messageLabel() const { return m_message; }
    QPushButton* okButton() const { return m_ok; }

public slots:
    void onOk();
    void onReturnPressed() override;

private:
    Label* m_message = nullptr;
    Label* m_title = nullptr;
    QPushButton* m_ok = nullptr;
};
