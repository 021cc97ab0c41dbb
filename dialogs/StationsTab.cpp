/*
 * Shows three playback options as check boxes and writes each change to the settings as soon as it
 * happens. A slot whose write is refused reads the stored value back and shows it through
 * ShowStored, which keeps the box from triggering the slot again.
 */
#include "dialogs/StationsTab.h"

#include "dialogs/ShowStored.h"
#include "dialogs/settings.h"

#include <QVBoxLayout>

StationsTab::StationsTab(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    // Created without a parent; adding them to the page's layout makes the page their owner.
    m_playRecent = new QCheckBox(tr("Beim Playerstart zuletzt gehoerten Sender abspielen"));
    m_bigBuffer = new QCheckBox(tr("Grossen Zwischenspeicher verwenden"));
    m_httpStream = new QCheckBox(tr("HTTP-Streaming aktivieren"));
    m_playRecent->setObjectName(QStringLiteral("playOnStart"));
    m_bigBuffer->setObjectName(QStringLiteral("bigBuffer"));
    m_httpStream->setObjectName(QStringLiteral("httpStreaming"));
    layout->addWidget(m_playRecent);
    layout->addWidget(m_bigBuffer);
    layout->addWidget(m_httpStream);
    layout->addStretch();

    // Loaded before the signals are connected, so opening the page does not write the values back.
    m_playRecent->setChecked(settings::getAutoPlayOnStart());
    m_bigBuffer->setChecked(settings::getUseBigBuffer());
    m_httpStream->setChecked(settings::getUseHttpStreaming());

    connect(m_playRecent, &QCheckBox::stateChanged, this, &StationsTab::onPlayRecent);
    connect(m_bigBuffer, &QCheckBox::stateChanged, this, &StationsTab::onBigBuffer);
    connect(m_httpStream, &QCheckBox::stateChanged, this, &StationsTab::onHttpStream);
    onThemeChanged();
}

void StationsTab::onPlayRecent(int state)
{
    // The setter's false result means the change was not kept, so the box returns to what the
    // getter reports.
    if (!settings::setAutoPlayOnStart(state == Qt::Checked))
        ShowStored::check(m_playRecent, settings::getAutoPlayOnStart());
}
void StationsTab::onBigBuffer(int state)
{
    if (!settings::setUseBigBuffer(state == Qt::Checked))
        ShowStored::check(m_bigBuffer, settings::getUseBigBuffer());
}
void StationsTab::onHttpStream(int state)
{
    if (!settings::setUseHttpStreaming(state == Qt::Checked))
        ShowStored::check(m_httpStream, settings::getUseHttpStreaming());
}

void StationsTab::onThemeChanged()
{
    for (QWidget* box : std::initializer_list<QWidget*>{m_playRecent, m_bigBuffer, m_httpStream})
        settings::styleItem(box, 14);
}
