#include "kit/elideLabel.h"

#include <QFontMetrics>

elideLabel::elideLabel(QWidget* parent)
    : Label(parent)
{ }

void elideLabel::setText(QString text)
{
    QString shown = text;
    if (elideEnabled) {
        m_fullText = text;
        shown = fontMetrics().elidedText(text, Qt::ElideRight, width() - 2);
        isElided = shown != text || shown.contains(QLatin1Char('\n'));
        emit elided(isElided);
    }
    Label::setText(shown, QString(), false, 2);
    // Screen readers get the whole text, not the shortened one.
    setAccessibleName(text);
}

void elideLabel::resizeEvent(QResizeEvent* event)
{
    Label::resizeEvent(event);
    // Without eliding no full text is kept: re-setting it would blank the label.
    if (isVisible() && elideEnabled)
        setText(m_fullText);
}
