/*
 * Fills the content area with a centred label that is never given a text. A menu change ends in
 * reload(), which only counts; a theme change recolours the label and counts separately.
 */
#include "ui/ContentPlaceholder.h"

#include "app/Globals.h"

#include <QLabel>
#include <QVBoxLayout>

ContentPlaceholder::ContentPlaceholder(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("contentArea"));
    setAccessibleName(QStringLiteral("Inhalt"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAccessibleName(QStringLiteral("Inhalt"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label, 0, Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ContentPlaceholder::onMenuChanged(int itemId)
{
    Q_UNUSED(itemId)
    reload();
}

void ContentPlaceholder::onThemeChanged()
{
    ++m_themeChanges;
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(schriftUnselect.name()));
}

void ContentPlaceholder::reload()
{
    ++m_reloads;
}
