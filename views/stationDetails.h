#pragma once
#include "views/masterDetails.h"

// The detail pane of a radio station: name, genre, language, country, type, description, logo
// and rating, with listening, recording, the favourite toggle and the station's web page.
class stationDetails : public masterDetails
{
    Q_OBJECT
public:
    stationDetails(QWidget* parent, QModelIndex index);

    void ShowDetails(QModelIndex index) override;
    // Language, country and station type joined by " | ", with no separator beside an empty part.
    static QString factsLine(const QString& language, const QString& country, const QString& type);

public slots:
    void onFktBtnClicked() override;
    void updateLogo(QModelIndex index) override;
    void onFavAdded(bool ok);
    void onFavRemoved(bool ok);

private:
    void toggleFavorite();
    void relabelFavorite(bool favorite);
};
