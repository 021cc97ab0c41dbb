/*
 * Fills a combo box from a shared genre model and turns the chosen entry back into text and
 * number. If the model is empty, fill() asks it for rows and runs again when some are inserted.
 */
#include "dialogs/GenreBox.h"

#include "models/FilterChoiceLists.h"
#include "models/kvListenDataModel.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>

namespace {
// Dynamic property set on a box that already waits for genres, so repeated calls to fill() do not
// connect it again.
const char* const kWatching = "halvanaGenreWatch";
}

void GenreBox::fill(QComboBox* box, const QString& prompt)
{
    kvListenDataModel* genres = FilterChoiceLists::genre();
    if (genres->rowCount() == 0) {
        if (genres->canFetchMore(QModelIndex())) {
            genres->fetchMore(QModelIndex());
            if (!box->property(kWatching).toBool()) {
                box->setProperty(kWatching, true);
                QObject::connect(genres, &QAbstractItemModel::rowsInserted, box, [box, prompt] { fill(box, prompt); });
            }
        }
        return;
    }
    // Rows may arrive in several batches: fill once, never twice.
    if (box->count() > 0)
        return;
    // Added without data, which is how chosen() recognises the prompt.
    box->addItem(prompt);
    for (int row = 0; row < genres->rowCount(); ++row) {
        const QModelIndex genre = genres->index(row, 0);
        box->addItem(genre.data(Qt::DisplayRole).toString(), genre.data(kalvoroDataModel::IdRole).toString());
        const QJsonArray subs = genre.data(kalvoroDataModel::SubEntriesRole).toJsonArray();
        // Sub-genres follow directly after their genre, at the same level.
        for (const QJsonValue& sub : subs) {
            const QJsonObject entry = sub.toObject();
            box->addItem(genres->data(entry, Qt::DisplayRole).toString(),
                         genres->data(entry, kalvoroDataModel::IdRole).toString());
        }
    }
    box->setCurrentIndex(0);
}

GenreBox::Choice GenreBox::chosen(const QComboBox* box)
{
    Choice choice;
    const QVariant data = box->currentData(Qt::UserRole);
    if (box->currentIndex() < 0 || !data.isValid())
        return choice;
    bool ok = false;
    // An id of "12" gives 12; one that is not a number gives 0, but its text is kept.
    const int id = data.toString().toInt(&ok);
    choice.text = box->currentText();
    choice.id = ok ? id : 0;
    return choice;
}
