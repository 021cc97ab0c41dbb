#pragma once
#include "views/QHasMoreItem.h"

class elideLabel;

// An episode row of the podcast pane: title and description, "Anhoeren", and "Herunterladen" or
// "Loeschen" by whether the episode's file is on disk.
class podcastFolgeItem : public QHasMoreItem
{
    Q_OBJECT
public:
    podcastFolgeItem(QModelIndex index, QWidget* parent = nullptr);

    void onToggle() override;

    // "dd.MM.yyyy | title", or the title alone when the episode's date does not read.
    static QString titleText(const QModelIndex& index);

    elideLabel* titleLabel = nullptr;
    elideLabel* descriptionLabel = nullptr;
    Label* downloadButton = nullptr;
    Label* listenButton = nullptr;

    // "Loeschen", made when first asked for: most episodes are never downloaded.
    Label* deleteButton();
    // "Loeschen" for an episode whose file is on disk, else "Herunterladen".
    void showDownloaded(bool downloaded);

public slots:
    void onElided(bool elided);

protected:
    QList<elideLabel*> textLabels() const override;

private:
    Label* m_deleteButton = nullptr;
};
