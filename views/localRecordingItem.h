#pragma once
#include "views/QHasMoreItem.h"

class animPicture;
class elideLabel;

// A recording row of the local recording pane: title, status picture with the information line,
// description, and the buttons its status allows.
class localRecordingItem : public QHasMoreItem
{
    Q_OBJECT
public:
    localRecordingItem(QModelIndex index, QWidget* parent = nullptr);

    void onToggle() override;

    // The picture resource for a status: OK, planned with a warning, or failed.
    static QString statusImage(int status);
    // The texts the local recording pane gives a row of its group: the title with "Teil n von m | "
    // before it for a part, the description with runs of three line feeds shortened, and the line
    // with date, times, length and status.
    static QString titleText(const QModelIndex& index);
    static QString descriptionText(const QModelIndex& index);
    static QString infoText(const QModelIndex& index);

    elideLabel* titleLabel = nullptr;
    elideLabel* infoLabel = nullptr;
    elideLabel* descriptionLabel = nullptr;
    animPicture* statusPicture = nullptr;
    QString statusPicturePath; // what statusPicture shows
    QWidget* spacer = nullptr;

public slots:
    void onElided(bool elided);

protected:
    QList<elideLabel*> textLabels() const override;
};
