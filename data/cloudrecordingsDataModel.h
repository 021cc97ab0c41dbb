#pragma once
#include "data/kalvoroDataModel.h"

// Funkwolke (server-side) recording rows: a "recording" object of the portal.
class cloudrecordingsDataModel : public kalvoroDataModel
{
    Q_OBJECT
public:
    explicit cloudrecordingsDataModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The portal's address that the pictures' paths ("bild") are relative to.
    static QString pictureHost();
};
