#include "views/QHasMoreItem.h"

#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "kit/Label.h"
#include "kit/elideLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
constexpr int kNoLimit = QWIDGETSIZE_MAX;
}

QHasMoreItem::QHasMoreItem(QModelIndex index, QWidget* parent)
    : QWidget(parent)
    , m_index(index)
{
    // The text colour through the palette, set on the row and on each of its text labels: a style
    // sheet of its own cost every row a parse, a style object and rule caches for each child, and
    // under the pane's style sheet a child does not take its parent's palette.
    setPalette(textPalette(palette()));

    m_rowLayout = new QHBoxLayout(this);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_textColumn = new QVBoxLayout();
    m_textColumn->setContentsMargins(0, 0, 0, 0);
    m_textColumn->setSpacing(0);
    m_functionColumn = new QVBoxLayout();

    m_toggle = new Label(this);
    styleLabel(m_toggle, 10, false);
    m_toggle->setText(tr("mehr"), QString(), false, 2);
    m_toggle->hide();
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_toggle->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    connect(m_toggle, &Label::clicked, this, &QHasMoreItem::onToggle);

    m_rowLayout->addLayout(m_textColumn);
    m_rowLayout->addWidget(m_toggle);
    m_rowLayout->addLayout(m_functionColumn);

    setMaximumHeight(PlayerMainBase::scaleToSystem(50));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
}

QSize QHasMoreItem::sizeHint() const
{
    if (m_expanded)
        return m_rowLayout->sizeHint();
    return QSize(100, PlayerMainBase::scaleToSystem(50));
}

QPalette QHasMoreItem::textPalette(QPalette palette)
{
    palette.setColor(QPalette::WindowText, schriftSelect);
    palette.setColor(QPalette::Text, schriftSelect);
    return palette;
}

void QHasMoreItem::styleLabel(QLabel* label, int size, bool wordWrap)
{
    label->setPalette(textPalette(label->palette()));
    QFont font(normalFont);
    font.setPixelSize(PlayerMainBase::scaleToSystem(size));
    label->setFont(font);
    label->setWordWrap(wordWrap);
}

void QHasMoreItem::onToggle()
{
    if (m_expanded) {
        m_toggle->setText(tr("mehr"), QString(), false, 2);
        setMaximumHeight(PlayerMainBase::scaleToSystem(50));
    } else {
        m_toggle->setText(tr("weniger"), QString(), false, 2);
        setMaximumHeight(kNoLimit);
    }
    m_expanded = !m_expanded;
    updateGeometry();
}

Label* QHasMoreItem::init_label(QString text, QString icon, contextMenu::CONTEXT_MENU_ITEM code)
{
    auto* label = new Label();
    label->setHoverEnabled(true);
    connect(label, &Label::clicked, this, &QHasMoreItem::onFktBtnClicked);
    label->setToolTip(text);
    label->iconShrink = 0;
    // Every row shows these: no child pictures and no style sheet of their own.
    label->setPaintsIcons(true);
    QFont font(normalFont);
    font.setPixelSize(PlayerMainBase::scaleToSystem(12));
    font.setCapitalization(QFont::AllUppercase);
    label->setFont(font);
    label->setWordWrap(false);
    label->setText(text, icon, true, 2);
    label->fkt = code;
    label->setCursor(Qt::PointingHandCursor);
    label->defineColors(schriftUnselect, schriftSelect);
    label->setFocusLook(true);
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    return label;
}

Label* QHasMoreItem::addFunction(QString text, QString icon, contextMenu::CONTEXT_MENU_ITEM code)
{
    Label* label = init_label(text, icon, code);
    m_functionLabels.append(label);
    m_functionColumn->addWidget(label);
    // Rows added to an open pane show their buttons at once, not on a later turn of the event loop.
    if (label->parentWidget())
        label->show();
    return label;
}

void QHasMoreItem::onFktBtnClicked()
{
    auto* label = qobject_cast<Label*>(sender());
    if (label)
        emit clicked(static_cast<contextMenu::CONTEXT_MENU_ITEM>(label->fkt));
}

void QHasMoreItem::showToggleIfCut()
{
    if (m_expanded)
        return;
    bool cut = false;
    for (const elideLabel* label : textLabels())
        cut = cut || label->isElided;
    m_toggle->setVisible(cut);
}

void QHasMoreItem::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The labels took their first widths while hidden, when they do not cut again.
    for (elideLabel* label : textLabels()) {
        if (label->elideEnabled)
            label->setText(label->fullText());
    }
}
