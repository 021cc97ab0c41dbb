/*
 * Shows and stores which podcast episodes download by themselves and the folder they go to. The
 * constructor fills the widgets from the settings before it connects them, so merely opening the
 * page does not run the storing slots. A chosen radio button leads through RadioChoice to
 * onRadioChanged, and showMode restores the stored choice if storing fails. Folder text goes to
 * the settings on each change.
 */
#include "dialogs/PodcastsTab.h"

#include "base/PlayerMainBase.h"
#include "dialogs/RadioChoice.h"
#include "dialogs/ShowStored.h"
#include "dialogs/settings.h"
#include "kit/Label.h"
#include "kit/LineEdit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The stored download modes.
constexpr int kNone = 0;
// These numbers are what the settings hold, and they do not follow the screen order of newest,
// all, none. onRadioChanged and showMode both translate between number and button, so a new mode
// has to be added to both.
constexpr int kNewest = 1;
constexpr int kAllMissing = 2;
}

PodcastsTab::PodcastsTab(QWidget* parent)
    : QWidget(parent)
    , m_folder(tr("Podcastordner auswaehlen"), QStringLiteral("podcast"))
{
    const int spacing = PlayerMainBase::scaleToSystem(10);
    auto* layout = new QVBoxLayout(this);

    auto* modeHeadline = new Label(tr("Welche Folgen sollen bei abonnierten Podcasts heruntergeladen werden?"));
    modeHeadline->setFocusPolicy(Qt::NoFocus);
    m_headlines.append(modeHeadline);
    layout->addWidget(modeHeadline);

    // All three have the page as parent, so at most one is checked.
    m_newest = new QRadioButton(tr("Immer die aktuellste Folge"), this);
    m_all = new QRadioButton(tr("Alle noch nicht heruntergeladenen Folgen"), this);
    m_none = new QRadioButton(tr("Keine Folge herunterladen"), this);
    m_newest->setObjectName(QStringLiteral("podcastNewest"));
    m_all->setObjectName(QStringLiteral("podcastAllMissing"));
    m_none->setObjectName(QStringLiteral("podcastNone"));
    for (QRadioButton* radio : {m_newest, m_all, m_none}) {
        auto* row = new QHBoxLayout;
        row->addSpacing(spacing);
        row->addWidget(radio);
        layout->addLayout(row);
    }

    auto* folderHeadline = new Label(tr("Podcasts speichern im Ordner:"));
    folderHeadline->setFocusPolicy(Qt::NoFocus);
    m_headlines.append(folderHeadline);
    layout->addWidget(folderHeadline);
    layout->addLayout(m_folder.layout());
    layout->addStretch();

    showMode();
    m_folder.edit()->setText(settings::getPodcastFolder());

    // Also a screen reader's Toggle, which sends no click, stores the choice.
    auto* mode = new RadioChoice(this);
    for (QRadioButton* radio : {m_newest, m_all, m_none})
        mode->add(radio);
    // The argument carries no meaning: the slot asks the buttons themselves which one is checked.
    connect(mode, &RadioChoice::chosen, this, [this] { onRadioChanged(true); });
    connect(m_folder.edit(), &QLineEdit::textChanged, this, &PodcastsTab::onPodcastFolderchanged);
    connect(m_folder.button(), &QPushButton::clicked, this, &PodcastsTab::onPodcastSelectFolder);
    onThemeChanged();
}

void PodcastsTab::onRadioChanged(bool)
{
    // Stays true if no button is checked: nothing was stored then, and nothing has to be put back.
    bool stored = true;
    if (m_none->isChecked())
        stored = settings::setAutodownloadPodcast(kNone);
    else if (m_newest->isChecked())
        stored = settings::setAutodownloadPodcast(kNewest);
    else if (m_all->isChecked())
        stored = settings::setAutodownloadPodcast(kAllMissing);
    // The button has already changed on screen, so after a failed store the page must return to
    // the mode still in force.
    if (!stored)
        showMode();
}

void PodcastsTab::showMode()
{
    QAbstractButton* chosen = nullptr;
    switch (settings::getAutodownloadPodcast()) {
    case kNone:
        chosen = m_none;
        break;
    case kNewest:
        chosen = m_newest;
        break;
    case kAllMissing:
        chosen = m_all;
        break;
    // A stored number outside the three modes leaves the pointer null, so no button is named as
    // the chosen one.
    default:
        break;
    }
    ShowStored::choose({m_newest, m_all, m_none}, chosen);
}

void PodcastsTab::onPodcastFolderchanged(QString val)
{
    // Waits for a busy store and is kept meanwhile: nothing typed is put back.
    settings::setPodcastFolder(val);
}

void PodcastsTab::onPodcastSelectFolder()
{
    m_folder.choose(this, tr("Podcastordner auswaehlen"));
}

void PodcastsTab::onThemeChanged()
{
    // qAsConst keeps the loop from detaching the shared list, which would copy it.
    for (QWidget* headline : qAsConst(m_headlines))
        settings::styleItem(headline, 16);
    for (QWidget* w : std::initializer_list<QWidget*>{m_newest, m_all, m_none, m_folder.edit()})
        settings::styleItem(w, 14);
    m_folder.refreshIcon();
}
