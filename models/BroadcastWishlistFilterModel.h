#pragma once
#include "models/AbstractFilterModel.h"

#include <QPointer>

class kalvoroDataModel;

// The user's wish lists as a flat list. A click opens "Mein Programm" and, once the page
// shows, chooses that wish list in its filter tree.
class BroadcastWishlistFilterModel : public AbstractFilterModel
{
    Q_OBJECT
public:
    explicit BroadcastWishlistFilterModel(QObject* parent = nullptr);

    void executeQuery();
    void clicked(const QModelIndex& index) override;
    void createQueryListModel();
    // Gives the list its source and rebuilds it when the source changed.
    void setSourceModel(kalvoroDataModel* model);

    QPointer<kalvoroDataModel> sourceModel; // not owned

signals:
    void genreChanged(int index);

public slots:
    void onRequestDone();
    // Chooses the wish list with that id in the "Mein Programm" tree the panel shows.
    void setfilterDelayed(int id);
};
