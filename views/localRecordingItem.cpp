/*
 * Builds one row of the local recording pane: three texts and a status picture on the left, the
 * buttons the status allows on the right. The constructor leaves the texts empty; the pane fills
 * them through the static text functions, which need only a model index. A closed row is held to a
 * fixed height with its texts cut. When a label reports a cut the row offers its toggle, and
 * onToggle switches between cut and full texts.
 */
#include "views/localRecordingItem.h"

#include "base/GermanDate.h"
#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "data/ImageManager.h"
#include "data/kalvoroDataModel.h"
#include "kit/Label.h"
#include "kit/animPicture.h"
#include "kit/elideLabel.h"
#include "views/ActionIcons.h"
#include "views/masterDetails.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QVBoxLayout>

localRecordingItem::localRecordingItem(QModelIndex index, QWidget* parent)
    : QHasMoreItem(index, parent)
{
    titleLabel = new elideLabel(this);
    infoLabel = new elideLabel(this);
    descriptionLabel = new elideLabel(this);
    statusPicture = new animPicture(this);
    spacer = new QWidget(this);

    m_textColumn->addWidget(titleLabel, 0, Qt::AlignTop);
    auto* statusRow = new QHBoxLayout();
    statusRow->setSpacing(PlayerMainBase::scaleToSystem(5));
    statusPicture->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    statusRow->addWidget(statusPicture);
    statusRow->addWidget(infoLabel);
    m_textColumn->addLayout(statusRow);
    spacer->setMinimumHeight(PlayerMainBase::scaleToSystem(10));
    spacer->hide();
    m_textColumn->addWidget(spacer);
    m_textColumn->addWidget(descriptionLabel, 0, Qt::AlignTop);
    descriptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Ignored lets a label be narrower than its text, so a long title is cut and does not widen
    // the row.
    for (elideLabel* label : textLabels()) {
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
        label->elideEnabled = true;
    }
    styleLabel(titleLabel, 20, false);
    styleLabel(infoLabel, 15, true);
    styleLabel(descriptionLabel, 15, true);

    const int status = index.data(kalvoroDataModel::RecordingStatusRole).toInt();
    if (Database::isRecordingDone(status)) {
        // A finished recording is not enough for "Anhoeren": the store also has to say that it
        // plays. Deleting is offered either way.
        if (Database::instance()->localRecordingPlays(index.data(kalvoroDataModel::IdRole).toString(), status))
            addFunction(tr("Anhoeren"), ActionIcons::kListen, contextMenu::LISTEN_RECORDING);
        addFunction(tr("Loeschen"), ActionIcons::kDelete, contextMenu::DELETE);
    } else if (status == RecordingStatus::Running) {
        addFunction(tr("Abbrechen"), ActionIcons::kDelete, contextMenu::CANCEL);
    } else {
        addFunction(tr("Loeschen"), ActionIcons::kDelete, contextMenu::DELETE);
    }
    // The stretch after the last button keeps the buttons at the top of their column.
    m_functionColumn->addStretch();

    statusPicturePath = statusImage(status);
    statusPicture->SetImage(ImageManager::instance()
                                ->getResourceImage(statusPicturePath, false)
                                .scaledToHeight(PlayerMainBase::scaleToSystem(15), Qt::SmoothTransformation));

    // The height of a closed row; onToggle sets the same 70 again on closing, so the two have to
    // change together.
    setMaximumHeight(PlayerMainBase::scaleToSystem(70));
    for (elideLabel* label : textLabels())
        connect(label, &elideLabel::elided, this, &localRecordingItem::onElided);
}

QString localRecordingItem::statusImage(int status)
{
    // A recording that ended because the disk was full still counts as playable and gets the green
    // picture.
    const bool playable = status == RecordingStatus::Finished || status == RecordingStatus::FinishedDiskFull;
    // Tested first, so that a finished recording that is not playable shows as failed. Whatever
    // matches neither test, such as a running recording, falls through to green.
    if (Database::isRecordingDone(status) && !playable)
        return QStringLiteral(":/Images/Bubble/Fehler-bei-Aufnahme-512px.png");
    if (status == RecordingStatus::PlannedDiskLow || status == RecordingStatus::PlannedOverlap)
        return QStringLiteral(":/Images/Bubble/Eingeplant-Warnung-Rot-512px.png");
    return QStringLiteral(":/Images/Bubble/Status-OK-Gruen-512px.png");
}

QList<elideLabel*> localRecordingItem::textLabels() const
{
    // The constructor uses this list too, so the labels have to exist before its first call. A
    // label missing here would be neither cut nor unfolded with the others.
    return {titleLabel, infoLabel, descriptionLabel};
}

void localRecordingItem::onToggle()
{
    // The base goes first; everything below follows m_expanded as that call leaves it.
    QHasMoreItem::onToggle();
    spacer->setVisible(m_expanded);
    titleLabel->setWordWrap(m_expanded);
    for (elideLabel* label : textLabels()) {
        label->elideEnabled = !m_expanded;
        // Set again from the full text after the switch, so that the label does not go on working
        // with a shortened one.
        label->setText(label->fullText());
    }
    if (!m_expanded)
        setMaximumHeight(PlayerMainBase::scaleToSystem(70));
}

void localRecordingItem::onElided(bool)
{
    // The signal's flag speaks for one label only, so it is not used; the decision is left to a
    // check for the whole row.
    showToggleIfCut();
}

QString localRecordingItem::titleText(const QModelIndex& index)
{
    using R = kalvoroDataModel;
    const QString title = index.data(R::NameRole).toString();
    const int parts = index.data(R::NumberOfPartsRole).toInt();
    // A missing number of parts reads as 0 and gives the plain title too.
    if (parts <= 1)
        return title;
    // Part 2 of 3 of "Krimi" becomes "Teil 2 von 3 | Krimi". The title is added after the arg()
    // calls, so a "%1" inside it stays as it is.
    return QCoreApplication::translate("masterDetails", "Teil %1 von %2 | ")
               .arg(index.data(R::CurrentPartRole).toInt())
               .arg(parts)
           + title;
}

QString localRecordingItem::descriptionText(const QModelIndex& index)
{
    // One pass over the text: three line feeds become two, six become four.
    return index.data(kalvoroDataModel::DescriptionRole)
        .toString()
        .replace(QLatin1String("\n\n\n"), QLatin1String("\n\n"));
}

QString localRecordingItem::infoText(const QModelIndex& index)
{
    using R = kalvoroDataModel;
    const QDateTime start = index.data(R::StartTimeRole).toDateTime();
    const int length = index.data(R::DurationRole).toInt();
    // A start at 23:30 with a length of 3600 seconds gives "23:30 - 00:30 Uhr"; the date is that
    // of the start only.
    return GermanDate::format(start, QStringLiteral("dddd, dd.MM.yyyy | HH:mm - "))
           + GermanDate::format(start.addSecs(length), QStringLiteral("HH:mm "))
           + QCoreApplication::translate("masterDetails", "Uhr") + QStringLiteral(" | ")
           + masterDetails::durationToHours(length) + QCoreApplication::translate("masterDetails", " Stunden")
           + QStringLiteral(" | ") + Database::getRecordingStatusText(index.data(R::RecordingStatusRole).toInt());
}
