/*
 * Builds a row from a text field and a button and fills the field from a folder dialog. The
 * constructor connects nothing, so the page that uses the row must call choose() itself when the
 * button is clicked.
 */
#include "dialogs/FolderRow.h"

#include "base/PlayerMainBase.h"
#include "data/ImageManager.h"
#include "dialogs/FolderChooser.h"
#include "kit/LineEdit.h"

#include <QIcon>
#include <QPixmap>
#include <QPushButton>

FolderRow::FolderRow(const QString& buttonName, const QString& objectPrefix)
    : m_layout(new QHBoxLayout)
    , m_edit(new LineEdit)
    , m_button(new QPushButton)
{
    m_edit->setObjectName(objectPrefix + QStringLiteral("FolderEdit"));
    m_edit->setAccessibleName(buttonName);
    m_edit->setEnabled(true);
    m_edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_button->setObjectName(objectPrefix + QStringLiteral("FolderButton"));
    m_button->setAccessibleName(buttonName);
    m_button->setToolTip(buttonName);
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_button->setMaximumWidth(30);
    refreshIcon();
    // The layout has no parent yet; the widgets get theirs once a page adds the row to its own
    // layout.
    m_layout->addSpacing(PlayerMainBase::scaleToSystem(10));
    m_layout->addWidget(m_edit);
    m_layout->addWidget(m_button);
}

void FolderRow::refreshIcon()
{
    m_button->setIcon(QIcon(QPixmap::fromImage(
        ImageManager::instance()->getResourceImage(QStringLiteral(":/Images/Dark-Folder.png"), false))));
}

void FolderRow::choose(QWidget* over, const QString& title)
{
    // The current text is the start folder, so a second choice begins at the first.
    const QString path = FolderChooser::instance()->chooseFolder(over, title, m_edit->text());
    if (!path.isEmpty())
        m_edit->setText(path);
}
