/*
 * Shows start-up options, theme and zoom from the stored settings and writes each change back at
 * once. When the store refuses a switch or a theme, the control is set back to the stored value,
 * so the page does not show something that was not saved. The zoom works differently: its new
 * value is shown immediately, and onThemeChanged() later reads the stored factor again. The
 * constructor fills the controls before connecting them and ends with a full styling pass.
 */
#include "dialogs/GeneralTab.h"

#include "base/PlayerMainBase.h"
#include "dialogs/RadioChoice.h"
#include "dialogs/ShowStored.h"
#include "dialogs/settings.h"
#include "kit/Label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

GeneralTab::GeneralTab(QWidget* parent)
    : QWidget(parent)
{
    const int spacing = PlayerMainBase::scaleToSystem(10);
    auto* layout = new QVBoxLayout(this);
    m_autostart = new QCheckBox(tr("Player in Autostart"));
    m_tray = new QCheckBox(tr("In Systemtray minimieren"));
    m_updates = new QCheckBox(tr("Ueber Updates informieren (empfohlen)"));
    m_autostart->setObjectName(QStringLiteral("autostart"));
    m_tray->setObjectName(QStringLiteral("minimizeToTray"));
    m_updates->setObjectName(QStringLiteral("updateInfo"));
    layout->addWidget(m_autostart);
    layout->addWidget(m_tray);
    layout->addWidget(m_updates);

    layout->addSpacing(spacing);
    auto* themeHeadline = new Label(tr("Welche Darstellung soll verwendet werden?"));
    settings::styleItem(themeHeadline, 16);
    themeHeadline->setFocusPolicy(Qt::NoFocus);
    // Headlines are collected because onThemeChanged() gives them size 16, while the other
    // controls get 14.
    m_headlines.append(themeHeadline);
    layout->addWidget(themeHeadline);

    // Both radios have the page as parent, so they exclude each other.
    m_light = new QRadioButton(tr("Helle Darstellung"), this);
    m_dark = new QRadioButton(tr("Dunkle Darstellung"), this);
    m_light->setObjectName(QStringLiteral("themeLight"));
    m_dark->setObjectName(QStringLiteral("themeDark"));
    // Each radio sits in a row of its own, which gives the indent under the headline.
    for (QRadioButton* radio : {m_light, m_dark}) {
        auto* row = new QHBoxLayout;
        row->addSpacing(spacing);
        row->addWidget(radio);
        layout->addLayout(row);
    }

    layout->addSpacing(spacing);
    auto* zoomHeadline = new Label(tr("Anzeige Zoom"));
    zoomHeadline->setFocusPolicy(Qt::NoFocus);
    m_headlines.append(zoomHeadline);
    settings::styleItem(zoomHeadline, 16);
    layout->addWidget(zoomHeadline);

    auto* zoomRow = new QHBoxLayout;
    zoomRow->addSpacing(spacing);
    // Together with the stretch after the plus button, this centres the zoom controls in the row.
    zoomRow->addStretch();
    m_minus = new QPushButton(QStringLiteral("-"));
    m_plus = new QPushButton(QStringLiteral("+"));
    m_minus->setObjectName(QStringLiteral("zoomOut"));
    m_plus->setObjectName(QStringLiteral("zoomIn"));
    m_minus->setToolTip(tr("Verkleinern"));
    m_plus->setToolTip(tr("Vergroessern"));
    m_minus->setAccessibleName(QStringLiteral("-"));
    m_plus->setAccessibleName(QStringLiteral("+"));
    m_zoomLabel = new Label;
    m_zoomLabel->setObjectName(QStringLiteral("zoomLabel"));
    m_zoomLabel->setTextFormat(Qt::PlainText);
    m_zoomLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    settings::styleItem(m_minus, 14);
    settings::styleItem(m_plus, 14);
    settings::styleItem(m_zoomLabel, 14);
    // It only shows the value.
    m_zoomLabel->setEnabled(false);
    zoomRow->addWidget(m_minus);
    zoomRow->addWidget(m_zoomLabel);
    zoomRow->addWidget(m_plus);
    zoomRow->addStretch();
    layout->addLayout(zoomRow);
    layout->addStretch();

    // Show the stored values before connecting, so building the page stores nothing.
    m_autostart->setChecked(settings::getPlayerAutostart());
    m_tray->setChecked(settings::getMinimizeToTray());
    m_updates->setChecked(settings::getUpdateInfo());
    showZoom(settings::getZoomFactor());
    showTheme();

    connect(m_autostart, &QCheckBox::stateChanged, this, &GeneralTab::onAutoStart);
    connect(m_tray, &QCheckBox::stateChanged, this, &GeneralTab::onSysTray);
    connect(m_updates, &QCheckBox::stateChanged, this, &GeneralTab::onUpdates);
    // Also a screen reader's Toggle, which sends no click, applies the theme.
    auto* theme = new RadioChoice(this);
    theme->add(m_light);
    theme->add(m_dark);
    // The flag passed here has no effect: onRadioChanged() ignores it and asks the radios which
    // one is checked.
    connect(theme, &RadioChoice::chosen, this, [this] { onRadioChanged(true); });
    // Both buttons share one slot, which tells them apart by sender().
    connect(m_minus, &QPushButton::clicked, this, &GeneralTab::onZoomChanged);
    connect(m_plus, &QPushButton::clicked, this, &GeneralTab::onZoomChanged);

    // Needs the controls and the headline list complete, since it goes through all of them.
    onThemeChanged();
}

// Builds the label's text from number and unit, so 95 becomes "95 Prozent" in the untranslated
// program.
void GeneralTab::showZoom(int percent)
{
    m_zoomLabel->setText(QString::number(percent) + QLatin1Char(' ') + tr("Prozent"), QString(), false, 2);
}

void GeneralTab::onAutoStart(int state)
{
    const bool on = state == Qt::Checked;
    // The setting is stored first, and the system's autostart entry is touched only if that
    // worked. Otherwise the box goes back to the stored value and the early return keeps entry and
    // setting from drifting apart.
    if (!settings::setPlayerAutostart(on)) {
        ShowStored::check(m_autostart, settings::getPlayerAutostart());
        return;
    }
    PlayerMainBase::AddPlayerToAutostart(on);
}

void GeneralTab::onSysTray(int state)
{
    // The stored value is read again rather than inverting the state, so the box shows what the
    // store really holds.
    if (!settings::setMinimizeToTray(state == Qt::Checked))
        ShowStored::check(m_tray, settings::getMinimizeToTray());
}

void GeneralTab::onUpdates(int state)
{
    if (!settings::setUpdateInfo(state == Qt::Checked))
        ShowStored::check(m_updates, settings::getUpdateInfo());
}

// The new theme is taken from the radios. If neither is checked, nothing is stored and the result
// counts as a success, so the radios are left alone.
void GeneralTab::onRadioChanged(bool)
{
    bool stored = true;
    if (m_light->isChecked())
        stored = settings::setTheme(QStringLiteral("Light"));
    else if (m_dark->isChecked())
        stored = settings::setTheme(QStringLiteral("Dark"));
    // After a refusal the radio the user picked is still checked; showTheme() moves the choice
    // back to the stored theme.
    if (!stored)
        showTheme();
}

void GeneralTab::showTheme()
{
    // Any stored value other than exactly "Light", an empty one included, selects the dark radio.
    const bool light = settings::getTheme() == QLatin1String("Light");
    ShowStored::choose({m_light, m_dark}, light ? m_light : m_dark);
}

void GeneralTab::onZoomChanged()
{
    // A sender other than the plus button counts as minus, a direct call included.
    const int step = sender() == m_plus ? kZoomStep : -kZoomStep;
    // The step starts from the current setting, not from the label's text. Only the lower end is
    // limited: 100 goes up to 105, while 42 goes down to 37 and is raised to 40.
    const int percent = qMax(kMinimumZoom, settings::getZoomFactor() + step);
    // Takes effect at once; stored (and the window restyled) once the clicks pause.
    settings::setZoomFactor(percent);
    showZoom(percent);
}

void GeneralTab::onThemeChanged()
{
    // Also a zoom the store refused, which went back.
    showZoom(settings::getZoomFactor());
    // The page itself is styled first, then the controls, and the headlines last with their larger
    // size.
    settings::styleItem(this, 14);
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_minus, m_plus, m_autostart, m_tray, m_updates, m_light, m_dark, m_zoomLabel})
        settings::styleItem(w, 14);
    for (QWidget* headline : qAsConst(m_headlines))
        settings::styleItem(headline, 16);
}
