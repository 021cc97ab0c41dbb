/*
 * Fills a popup's content with a column of title, text and button, then styles and opens the popup
 * in a second call. Nothing here reacts to the button, so the caller connects it through the
 * returned Parts. The widgets are children of the content widget, which owns them; Parts only
 * points to them.
 */
#include "kit/MessageFrame.h"

#include "base/PlayerMainBase.h"
#include "kit/Label.h"
#include "kit/popupWnd.h"

#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace MessageFrame {

Parts build(popupWnd* popup, const QString& title, const QString& text, const QString& buttonText)
{
    QWidget* content = popup->contentWidget();
    Parts parts;
    parts.title = new Label(content);
    parts.title->setTextFormat(Qt::PlainText);
    parts.title->setText(title);
    parts.title->setFocusPolicy(Qt::NoFocus);
    parts.text = new Label(content);
    parts.text->setTextFormat(Qt::PlainText);
    parts.text->setText(text);
    parts.text->setFocusPolicy(Qt::NoFocus);
    parts.button = new QPushButton(popup->style()->standardIcon(QStyle::SP_DialogOkButton), buttonText, content);
    parts.button->setAccessibleName(buttonText);

    auto* layout = new QVBoxLayout(content);
    layout->addWidget(parts.title);
    layout->addWidget(parts.text);
    layout->addStretch();
    layout->addWidget(parts.button);
    return parts;
}

void open(popupWnd* popup, void (*styler)(QWidget*, int), int width, int height)
{
    styler(popup, 14);
    if (QPushButton* close = popup->closeButton())
        close->setStyleSheet(QStringLiteral("QPushButton { background-color: none;}"));
    const int w = PlayerMainBase::scaleToSystem(width);
    const int h = PlayerMainBase::scaleToSystem(height);
    QWidget* parent = popup->parentWidget();
    // Without a parent the area equals the popup, which puts it at 0,0. In an 800 x 600 parent a
    // scaled 300 x 200 popup goes to 250,200.
    const QSize area = parent ? parent->size() : QSize(w, h);
    popup->growTo((area.width() - w) / 2, (area.height() - h) / 2, QSize(w, h));
}
}
