/*
 * Lays out one episode row from its model index: two elided labels in the text column and the
 * function buttons in a column of their own. The episode file role decides at construction which
 * of the download and delete buttons shows, and showDownloaded() swaps them later. When either
 * label reports a cut, the row may offer its toggle, and a toggle switches both labels between cut
 * and full text.
 */
#include "views/podcastFolgeItem.h"

#include "base/GermanDate.h"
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
        // Ignored drops the text's own width from the layout, so a long title is cut instead of
        // widening the row.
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
    m_functionColumn->addStretch();
    // A non-empty path counts as downloaded; the disk is not asked here. downloadButton must exist
    // by now, because deleteButton() takes its position from it.
    showDownloaded(!index.data(kalvoroDataModel::EpisodeFileRole).toString().isEmpty());

    connect(titleLabel, &elideLabel::elided, this, &podcastFolgeItem::onElided);
    connect(descriptionLabel, &elideLabel::elided, this, &podcastFolgeItem::onElided);
}

Label* podcastFolgeItem::deleteButton()
{
    if (m_deleteButton)
        return m_deleteButton;
    m_deleteButton =
        init_label(tr("Loeschen"), QStringLiteral(":/Images/Bubble/Dark-Webseite-Loeschen-Unselect-512px.png"),
                   contextMenu::DELETE_EPISODE);
    // Hidden until asked to show; in the place, the list and the focus chain it had when every
    // row made it: right after "Herunterladen".
    m_deleteButton->hide();
    m_functionLabels.insert(m_functionLabels.indexOf(downloadButton) + 1, m_deleteButton);
    m_functionColumn->insertWidget(m_functionColumn->indexOf(downloadButton) + 1, m_deleteButton);
    QWidget::setTabOrder(downloadButton, m_deleteButton);
    return m_deleteButton;
}

void podcastFolgeItem::showDownloaded(bool downloaded)
{
    downloadButton->setVisible(!downloaded);
    // Hiding goes through the pointer, since deleteButton() would create the button just to hide
    // it.
    if (downloaded)
        deleteButton()->show();
    else if (m_deleteButton)
        m_deleteButton->hide();
}

void podcastFolgeItem::onToggle()
{
    QHasMoreItem::onToggle();
    titleLabel->setWordWrap(m_expanded);
    // The base class handles the toggle before m_expanded is read. Each label then gets its text
    // again from fullText(), as the shown text may be cut.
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
    // A missing or unreadable date converts to an invalid QDateTime, so this one test covers both.
    if (!date.isValid())
        return title;
    return GermanDate::format(date, QStringLiteral("dd.MM.yyyy | ")) + title;
}
