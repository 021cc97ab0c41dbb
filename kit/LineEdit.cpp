/*
 * Keeps a line edit's look in step with its state through stylesheets and its own painting. Each
 * border change replaces the whole stylesheet, so the last call decides both colour and padding.
 * slotBack() sets a text and starts the error flash, which a single-shot timer ends. Painting runs
 * the base class first, then adds either the focus frame or the hint.
 */
#include "kit/LineEdit.h"

#include "base/Globals.h"

#include <QPainter>
#include <QTimer>

namespace {
constexpr int kErrorFlashMs = 200;

QString border(const QString& colour)
{
    return QStringLiteral("QLineEdit{ border: 1px solid ") + colour + QStringLiteral("; }");
}
}

LineEdit::LineEdit(QWidget* parent)
    : QLineEdit(parent)
{ }

LineEdit::LineEdit(const QString& text, QWidget* parent)
    : QLineEdit(parent)
{
    setBlackText(false);
    setFrame(false);
    QLineEdit::setStyleSheet(QStringLiteral("QLineEdit{ border: 1px solid gray; }"));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setText(text);
}

void LineEdit::setBlackText(bool windowTextToo)
{
    QPalette p = palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Text, Qt::black);
        if (windowTextToo)
            p.setColor(g, QPalette::WindowText, Qt::black);
    }
    setPalette(p);
}

void LineEdit::setEnabled(bool enabled)
{
    QWidget::setEnabled(enabled);
    // Asks isEnabled() instead of the argument: under a disabled parent the field stays disabled
    // even after setEnabled(true).
    QLineEdit::setStyleSheet(border((isEnabled() ? schriftSelect : schriftUnselect).name()));
    setBlackText(true);
}

void LineEdit::isErrorText(bool error)
{
    QLineEdit::setStyleSheet(border(error ? QStringLiteral("#cc0000") : schriftSelect.name()));
}

void LineEdit::showErrorSignal()
{
    isErrorText(true);
    // The field is the timer's context object, so the pending call is dropped if the field is
    // destroyed first.
    QTimer::singleShot(kErrorFlashMs, this, &LineEdit::hideErrorSignal);
}

void LineEdit::hideErrorSignal()
{
    isErrorText(false);
}

void LineEdit::slotBack(QString text)
{
    setText(text);
    showErrorSignal();
}

void LineEdit::setIsFolderLineEdit(bool _isFolder)
{
    if (_isFolder)
        QLineEdit::setStyleSheet(QStringLiteral("QLineEdit{ border: 1px solid gray; padding-right: 23px }"));
}

bool LineEdit::event(QEvent* event)
{
    if (m_focusFrame.follow(event))
        update();
    return QLineEdit::event(event);
}

void LineEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (hasFocus()) {
        if (m_focusFrame.shown()) {
            QPainter painter(this);
            FocusFrame::paint(painter, rect());
        }
        return;
    }
    if (!text().isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(schriftUnselect);
    const int h = height();
    // Baseline of the hint: a height of 30 and a font height of 16 give 27 - 7 = 20.
    const qreal y = (h - 3) - (h - fontMetrics().height()) / 2;
    painter.drawText(QPointF(5.0, y), hintText);
}

void LineEdit::focusInEvent(QFocusEvent* event)
{
    // hasFocus() is already true here, so this immediate repaint removes the hint before the base
    // class handles the event.
    repaint();
    QLineEdit::focusInEvent(event);
}

void LineEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    emit focusOut();
}

void LineEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    emit resized();
}
