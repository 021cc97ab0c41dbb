#include "views/podcastFolgeItem.h"

#include "data/kalvoroDataModel.h"
#include "kit/Label.h"
#include "kit/elideLabel.h"

#include <QDateTime>
#include <QVBoxLayout>

podcastFolgeItem::podcastFolgeItem(QModelIndex index, QWidget* parent)
    : QHasMoreItem(index, parent)
{
    titleLabel = new elideLabel(this);
    descriptionLabel = new elideLabel(this);
    for (elideLabel* label : {titleLabel, descriptionLabel}) {
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
        label->elideEnabled = true;
        m_textColumn->addWidget(label, 0, Qt::AlignTop);
    }
    descriptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    styleLabel(titleLabel, 20, false);
    styleLabel(descriptionLabel, 15, true);

    listenButton = addFunction(tr("Anhoeren"), QStringLiteral(":/Images/Bubble/Dark-Anhoeren-Unselect-512px.png"),
                               contextMenu::LISTEN);
    downloadButton =
        addFunction(tr("Herunterladen"), QStringLiteral(":/Images/Bubble/Dark-Webseite-Download-Unselect-512px.png"),
                    contextMenu::DOWNLOAD_EPISODE);
    deleteButton =
        addFunction(tr("Loeschen"), QStringLiteral(":/Images/Bubble/Dark-Webseite-Loeschen-Unselect-512px.png"),
                    contextMenu::DELETE_EPISODE);
    m_functionColumn->addStretch();

    const bool downloaded = !index.data(kalvoroDataModel::EpisodeFileRole).toString().isEmpty();
    downloadButton->setVisible(!downloaded);
    deleteButton->setVisible(downloaded);

    connect(titleLabel, &elideLabel::elided, this, &podcastFolgeItem::onElided);
    connect(descriptionLabel, &elideLabel::elided, this, &podcastFolgeItem::onElided);
}

void podcastFolgeItem::onToggle()
{
    QHasMoreItem::onToggle();
    titleLabel->setWordWrap(m_expanded);
    for (elideLabel* label : textLabels()) {
        label->elideEnabled = !m_expanded;
        label->setText(label->fullText());
    }
}

void podcastFolgeItem::onElided(bool)
{
    showToggleIfCut();
}

QList<elideLabel*> podcastFolgeItem::textLabels() const
{
    return {titleLabel, descriptionLabel};
}

QString podcastFolgeItem::titleText(const QModelIndex& index)
{
    const QString title = index.data(kalvoroDataModel::EpisodeTitleRole).toString();
    const QDateTime date = index.data(kalvoroDataModel::EpisodeDateRole).toDateTime();
    if (!date.isValid())
        return title;
    return date.toString(QStringLiteral("dd.MM.yyyy | %1")).arg(title);
}
