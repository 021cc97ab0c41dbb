#include "kit/contextMenu.h"

#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "kit/AccessibleRole.h"
#include "kit/Label.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QVBoxLayout>

contextMenu::contextMenu(QWidget* parent, QModelIndex index, bool closeButton)
    : popupWnd(parent, parent, closeButton, true)
    , m_index(index)
    , m_hasCloseButton(closeButton)
{
    static const int registered = qRegisterMetaType<contextMenu::CONTEXT_MENU_ITEM>("contextMenu::CONTEXT_MENU_ITEM");
    Q_UNUSED(registered)
    setAccessibleName(tr("Menü"));
    setHoldsKeyboard(true);
    // A screen reader presses the entries of a row menu as menu items; a pane (with its close
    // button) makes its own.
    if (!closeButton)
        AccessibleRole::set(this, QAccessible::PopupMenu);
}

QWidget* contextMenu::init_label(QString text, QString icon, CONTEXT_MENU_ITEM item)
{
    auto* label = new Label();
    label->setHoverEnabled(true);
    connect(label, &Label::clicked, this, &contextMenu::onLabelClicked);

    QFont font(normalFont);
    font.setPixelSize(PlayerMainBase::scaleToSystem(12));
    font.setCapitalization(QFont::AllUppercase);
    label->setFont(font);
    // The icon is scaled to the line height, so the font comes first.
    label->iconShrink = 0;
    label->setText(text, icon, true, 2);
    label->fkt = item;
    label->setCursor(Qt::PointingHandCursor);
    label->setWordWrap(false);
    label->defineColors(schriftUnselect, schriftSelect);
    AccessibleRole::set(label, QAccessible::MenuItem);
    label->setFocusLook(true);
    // The pointer's entry is where the keys go on from, as in any menu; a focus taken this way
    // draws nothing beyond the hover.
    connect(label, &Label::hovered, this, [this, label] {
        if (focusInside() && !label->hasFocus())
            label->setFocus(Qt::MouseFocusReason);
    });

    m_entries.append(label);
    if (!m_layout)
        m_layout = new QVBoxLayout(contentWidget());
    m_layout->addWidget(label);
    return label;
}

QSize contextMenu::sizeHint()
{
    int width = 0;
    for (Label* entry : qAsConst(m_entries))
        width = qMax(width, entry->sizeHint().width());
    // The content's own hint: it is hidden while the menu grows, when the frame's layout skips it.
    return QSize(width + PlayerMainBase::scaleToSystem(18), qMax(0, contentWidget()->sizeHint().height()));
}

void contextMenu::onLabelClicked()
{
    auto* label = qobject_cast<Label*>(sender());
    if (!label)
        return;
    emit itemClicked(m_index, CONTEXT_MENU_ITEM(label->fkt));
}

void contextMenu::onReturnPressed()
{
    chooseFocused();
}

bool contextMenu::chooseFocused()
{
    QWidget* focus = focusInside();
    if (auto* label = qobject_cast<Label*>(focus)) {
        label->emulateClick();
        return true;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(focus)) {
        button->click();
        return true;
    }
    return false;
}

void contextMenu::keyPressEvent(QKeyEvent* event)
{
    // Keys an entry leaves alone come here from it.
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            focusNextPrevChild(event->key() == Qt::Key_Down);
            event->accept();
            return;
        case Qt::Key_Space:
            if (chooseFocused()) {
                event->accept();
                return;
            }
            break;
        default:
            break;
        }
    }
    popupWnd::keyPressEvent(event);
}

void contextMenu::leaveEvent(QEvent* event)
{
    popupWnd::leaveEvent(event);
    // A menu the pointer opened goes with it; one opened without it stays, as a menu opened by
    // the keys does anywhere, until it is chosen from or closed.
    if (!m_hasCloseButton && !openedWithoutPointer())
        close();
}
