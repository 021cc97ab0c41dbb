#pragma once
#include "kit/popupWnd.h"

class QLabel;
class QScrollArea;

// A scrollable popup with a title and a help text (rich text where the text is HTML).
class helpPopup : public popupWnd
{
    Q_OBJECT
public:
    helpPopup(QWidget* parent, QWidget* parentPopup = nullptr);

    void setTitle(const QString& title);
    void setText(const QString& text);

private:
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QScrollArea* m_scroll = nullptr;
};
