/*
 * Fills the detail pane of a station from its model row and carries out its buttons. The
 * constructor requests the details, ShowDetails() fills labels, rating and buttons, and
 * onFktBtnClicked() dispatches on the code stored in the clicked button. Playing, recording and
 * the homepage are handed on to other objects. A favourite change runs through a feedback object
 * whose done signal returns to onFavAdded() or onFavRemoved(), which update the model and the
 * button.
 */
#include "views/stationDetails.h"

#include "data/Database.h"
#include "data/WebActions.h"
#include "data/kalvoroDataModel.h"
#include "kit/Label.h"
#include "kit/PopupFactory.h"
#include "kit/ShellHooks.h"
#include "kit/serverResponseFeedback.h"
#include "views/ActionIcons.h"
#include "views/RowActionDispatcher.h"
#include "views/starRating.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
using R = kalvoroDataModel;

}

stationDetails::stationDetails(QWidget* parent, QModelIndex index)
    : masterDetails(parent, index)
{
    // Connected before the request below, or an answer given during that call would be lost.
    connect(Database::instance(), &Database::stationDetailResp, this, &masterDetails::onDetailResp);
    m_rating->hide();
    // May answer during the call.
    Database::getStationDetails(index.data(R::IdRole).toString());
}

QString stationDetails::factsLine(const QString& language, const QString& country, const QString& type)
{
    QString line = language;
    if (!line.isEmpty() && !country.isEmpty())
        line += QStringLiteral(" | ");
    line += country;
    // Tests the line joined so far, not the country, so a missing country still gets one
    // separator: "Deutsch", "" and "Musik" give "Deutsch | Musik". With language and country both
    // empty the type stands alone.
    if (!line.isEmpty() && !type.isEmpty())
        line += QStringLiteral(" | ");
    return line + type;
}

void stationDetails::ShowDetails(QModelIndex index)
{
    m_title->setText(index.data(R::NameRole).toString());
    m_aboveTitle->setText(index.data(R::GenreRole).toString());
    m_description->setText(index.data(R::DescriptionRole).toString());
    m_rating->setSum(index.data(R::RatingSumRole).toInt());
    m_rating->setVotes(index.data(R::RatingCountRole).toInt());
    // Sum and votes must be set first, because the image is painted from them here and the setters
    // do not repaint.
    m_rating->createImage();
    m_belowTitle->setText(factsLine(index.data(R::LanguageRole).toString(), index.data(R::CountryRole).toString(),
                                    index.data(R::StationTypeRole).toString()));
    setImage(index.data(R::ImageRole).toString());

    // The favourite state comes from the pane's own row, the one toggleFavorite() reads and the
    // done handlers write, while the texts come from the index passed in.
    const bool favorite = m_paneIndex.data(R::FavoriteRole).toInt() == 1;
    m_fktLayout->addStretch();
    init_label(masterDetails::tr("Anhoeren"), ActionIcons::kListen, LISTEN);
    init_label(favorite ? masterDetails::tr("Favoriten-") : masterDetails::tr("Favoriten+"),
               favorite ? ActionIcons::kFavMinus : ActionIcons::kFavPlus, FAVORITE);
    init_label(masterDetails::tr("Aufnehmen"), ActionIcons::kRecord, RECORD);
    init_label(masterDetails::tr("Homepage"), ActionIcons::kHomepage, STATION_HOMEPAGE);
    m_fktLayout->addStretch();

    for (QWidget* w : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_aboveTitle),
                       static_cast<QWidget*>(m_description), static_cast<QWidget*>(m_rating)})
        w->show();
}

void stationDetails::onFktBtnClicked()
{
    // The button is known only through sender(), so a direct call, with no signal behind it, does
    // nothing.
    auto* button = qobject_cast<Label*>(sender());
    if (!button)
        return;
    ShellHooks* shell = ShellHooks::instance();
    switch (button->fkt) {
    case LISTEN:
        shell->playIndex(m_paneIndex, QModelIndex());
        break;
    case RECORD: {
        // Closes this pane too; the dialog reads the row when it opens.
        const QModelIndex row = m_paneIndex;
        // The host is fetched before the popups close, so that nothing after closePopUps() needs
        // this pane.
        QWidget* host = shell->contentHost() ? shell->contentHost() : parentWidget();
        shell->closePopUps();
        shell->popups()->manualRecording(host, row);
        break;
    }
    case STATION_HOMEPAGE:
        RowActionDispatcher::openStationPage(m_paneIndex);
        break;
    case FAVORITE:
        toggleFavorite();
        break;
    default:
        break;
    }
}

void stationDetails::toggleFavorite()
{
    ShellHooks* shell = ShellHooks::instance();
    Database* db = Database::instance();
    const QModelIndex row = m_paneIndex;
    // Id and state are copied up front, because the own-station branch removes the row before they
    // are used again.
    const QString id = row.data(R::IdRole).toString();
    const bool favorite = row.data(R::FavoriteRole).toInt() == 1;
    QWidget* contentHost = shell->contentHost() ? shell->contentHost() : parentWidget();
    const QString busy = masterDetails::tr("bearbeite Favoriten...");

    // Three cases: not yet a favourite is added on the server, a favourite with an id of 0 or more
    // is removed there, and a negative id such as "-3" marks an own station. An id that is not a
    // number converts to 0 and so takes the server way.
    serverResponseFeedback* feedback = nullptr;
    if (!favorite) {
        feedback = new serverResponseFeedback(parentWidget(), WebActions::addFavorite(id), busy,
                                              masterDetails::tr("Der Sender wurde zu deinen Favoriten hinzugefuegt"),
                                              masterDetails::tr("Fehler beim Hinzufuegen"), row, false);
    } else if (id.toLongLong() >= 0) {
        feedback = new serverResponseFeedback(contentHost, WebActions::removeFavorite(id), busy,
                                              masterDetails::tr("Der Sender wurde aus deinen Favoriten entfernt"),
                                              masterDetails::tr("Fehler beim Entfernen"), row, false);
    } else {
        // An own station lives only here: removed locally, nothing is sent. Every popup closes
        // first, so the message made afterwards stays to be read.
        db->removeUserStation(row);
        shell->closePopUps();
        // The empty object stands in for a request, and the empty index replaces the row that was
        // just removed.
        feedback = new serverResponseFeedback(contentHost, QJsonObject(), busy,
                                              masterDetails::tr("Der Sender wurde aus deinen Favoriten entfernt"),
                                              masterDetails::tr("Fehler beim Entfernen"), QModelIndex(), false);
        shell->favoritesChanged();
    }
    // The state before the click picks the handler: a favourite is being removed, any other
    // station added. The connection precedes start(), so a result reported during that call still
    // arrives.
    connect(feedback, &serverResponseFeedback::done, this,
            favorite ? &stationDetails::onFavRemoved : &stationDetails::onFavAdded);
    feedback->start();
    // Runs in all three cases without waiting for the result.
    db->removeStationFromHash(id);
}

void stationDetails::relabelFavorite(bool favorite)
{
    for (Label* button : qAsConst(m_fktButtons)) {
        if (button->fkt != FAVORITE)
            continue;
        // The text names what a click will do, not the current state, so a favourite shows
        // "Favoriten-". The button keeps its FAVORITE code, and the next click reaches
        // toggleFavorite() again.
        button->setText(favorite ? masterDetails::tr("Favoriten-") : masterDetails::tr("Favoriten+"),
                        favorite ? ActionIcons::kFavMinus : ActionIcons::kFavPlus, true, 2);
    }
}

void stationDetails::onFavAdded(bool ok)
{
    // The role is written only on success. As toggleFavorite() reads its direction from that role,
    // a click after a failure tries the same change again.
    if (ok) {
        Database::instance()->setModelData(m_paneIndex, 1, R::FavoriteRole);
        ShellHooks::instance()->favoritesChanged();
        relabelFavorite(true);
    }
    update();
}

void stationDetails::onFavRemoved(bool ok)
{
    if (ok) {
        Database::instance()->setModelData(m_paneIndex, 0, R::FavoriteRole);
        ShellHooks::instance()->favoritesChanged();
        relabelFavorite(false);
    }
    update();
}

void stationDetails::updateLogo(QModelIndex index)
{
    // Station ids are compared, not indexes, so a row elsewhere that holds the same station also
    // updates the logo, and other stations are ignored.
    if (sameId(index.data(R::IdRole), m_paneIndex.data(R::IdRole)))
        setImage(index.data(R::ImageRole).toString());
}
