#pragma once
#include <QString>

class Label;
class QPushButton;
class QWidget;
class popupWnd;

// What errorPopup and versionInfo share: title, text, a stretch and one confirming button in
// the popup's content, and the opening centred in the parent at a scaled size.
namespace MessageFrame {
struct Parts
{
    Label* title = nullptr;
    Label* text = nullptr;
    QPushButton* button = nullptr;
};

Parts build(popupWnd* popup, const QString& title, const QString& text, const QString& buttonText);
// Styles the popup (styler at 14 px), resets the close button's look and grows open.
void open(popupWnd* popup, void (*styler)(QWidget*, int), int width, int height);
}
