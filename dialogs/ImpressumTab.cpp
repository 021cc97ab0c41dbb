/*
 * Shows the program's name and version above groups of plain text lines. The labels are kept in
 * two lists, headlines and lines, which the theme slot goes through to give each kind its size.
 */
#include "dialogs/ImpressumTab.h"

#include "base/PlayerMainBase.h"
#include "dialogs/settings.h"
#include "kit/Label.h"

#include <QVBoxLayout>

QString ImpressumTab::versionText()
{
    return QStringLiteral("4.00.9");
}

ImpressumTab::ImpressumTab(QWidget* parent)
    : QWidget(parent)
{
    const int spacing = PlayerMainBase::scaleToSystem(10);
    auto* layout = new QVBoxLayout(this);

    auto* headline = new Label(QStringLiteral("Halvana-Recorder ") + versionText());
    // Plain text is set for these labels so that no character in them is taken as markup.
    headline->setTextFormat(Qt::PlainText);
    headline->setFocusPolicy(Qt::NoFocus);
    m_headlines.append(headline);
    settings::styleItem(headline, 16);
    layout->addWidget(headline);
    layout->addSpacing(spacing);

    // Groups of lines, a spacing after each. The maker's lines are placeholders of ours.
    const QList<QStringList> groups{
        {tr("Kontakt zu kalvoro")},
        {tr("Beispiel-Anbieter GmbH"), tr("Musterstrasse 1"), tr("00000 Musterstadt")},
        {tr("Geschaeftsfuehrung: N. N."), tr("Registergericht: Amtsgericht Musterstadt"),
         tr("Handelsregister: HRB 00000"), tr("USt-IdNr.: DE000000000")},
        {tr("(c) 2026 Beispiel-Anbieter GmbH. Alle Rechte vorbehalten.")},
    };
    for (int g = 0; g < groups.size(); ++g) {
        for (const QString& text : groups.at(g)) {
            auto* line = new Label(text);
            line->setTextFormat(Qt::PlainText);
            line->setFocusPolicy(Qt::NoFocus);
            m_lines.append(line);
            layout->addWidget(line);
        }
        // Space goes between groups only: the four groups here get three gaps, and the stretch
        // below takes up the rest.
        if (g + 1 < groups.size())
            layout->addSpacing(spacing);
    }
    layout->addStretch();
}

// The constructor styles only the headline; the lines get their size when this slot runs.
void ImpressumTab::onThemeChanged()
{
    for (QWidget* headline : qAsConst(m_headlines))
        settings::styleItem(headline, 16);
    for (QWidget* line : qAsConst(m_lines))
        settings::styleItem(line, 14);
}
