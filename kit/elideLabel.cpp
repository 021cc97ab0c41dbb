#include "kit/elideLabel.h"

#include <QFontMetrics>

elideLabel::elideLabel(QWidget* parent)
    : Label(parent)
{ }

void elideLabel::setText(QString text)
{
    QString shown = text;
    if (elideEnabled) {
        // Rows set the same text at the same width again (when shown, on resizes that keep the
        // width); shortening a long text shapes all of it.
        if (text == m_fullText && width() == m_elidedWidth && font() == m_elidedFont && QLabel::text() == m_shown
            && !m_shown.isNull()) {
            emit elided(isElided);
            return;
        }
        m_fullText = text;
        m_elidedWidth = width();
        m_elidedFont = font();
        shown = fontMetrics().elidedText(text, Qt::ElideRight, width() - 2);
        isElided = shown != text || shown.contains(QLatin1Char('\n'));
        emit elided(isElided);
    }
    Label::setText(shown, QString(), false, 2);
    m_shown = elideEnabled ? shown : QString();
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
