/*
 * Collects name, genre, homepage and stream address for a station of the user's own and stores it
 * in the database. onOk() checks the fields first, then reads the genre and inserts the station;
 * only a successful insert closes the popup and announces changed favourites. A bad field is
 * marked in place, and a refused insert shows a message under the form. The static styleItem()
 * also serves the podcast popup.
 */
#include "dialogs/addStation.h"

#include "base/AppHooks.h"
#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "dialogs/GenreBox.h"
#include "dialogs/WebAddress.h"
#include "kit/ComboWidth.h"
#include "models/FilterChoiceLists.h"
#include "models/kvListenDataModel.h"

#include <QGridLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QStyle>
#include <QVBoxLayout>

addStation::addStation(QWidget* parent)
    : popupWnd(parent, nullptr, true, true)
{
    setObjectName(QStringLiteral("addStation"));
    setKeyboardDialog(true);
    m_titleLabel.setFocusPolicy(Qt::NoFocus);
    m_streamLabel.setText(tr("Stream URL:"));
    m_titleLabel.setText(tr("Sender anlegen"));

    styleItem(&m_titleLabel, 18);
    // Runs before the final styleItem(this, 14): these widgets keep their own font and style
    // sheet, while the popup's own apply to what is not styled separately.
    for (QWidget* w : std::initializer_list<QWidget*>{&m_streamEdit, &m_nameEdit, &m_genreBox, &m_homepageEdit,
                                                      &m_genreLabel, &m_homepageLabel, &m_nameLabel, &m_streamLabel})
        styleItem(w, 16);

    m_genreLabel.setText(tr("Genre:"), QString(), false, 2);
    m_homepageLabel.setText(QStringLiteral("Homepage:"), QString(), false, 2);
    m_nameLabel.setText(tr("Sendername:"), QString(), false, 2);
    for (QLabel* label :
         std::initializer_list<QLabel*>{&m_titleLabel, &m_streamLabel, &m_genreLabel, &m_homepageLabel, &m_nameLabel})
        label->setTextFormat(Qt::PlainText);

    auto* layout = new QVBoxLayout(contentWidget());
    layout->addWidget(&m_titleLabel);
    layout->addStretch();
    auto* grid = new QGridLayout;
    grid->setContentsMargins(PlayerMainBase::scaleToSystem(20), 0, PlayerMainBase::scaleToSystem(20), 0);
    // The order of the pairs is the order of the grid rows, and each pair ties a label to its
    // input for focus and accessible name. A new field needs only one more entry for all of that.
    const QList<QPair<Label*, QWidget*>> rows{{&m_nameLabel, &m_nameEdit},
                                              {&m_genreLabel, &m_genreBox},
                                              {&m_homepageLabel, &m_homepageEdit},
                                              {&m_streamLabel, &m_streamEdit}};
    for (int row = 0; row < rows.size(); ++row) {
        grid->addWidget(rows[row].first, row, 0, Qt::AlignRight);
        grid->addWidget(rows[row].second, row, 1);
        rows[row].first->setFocusProxy(rows[row].second);
        rows[row].second->setAccessibleName(rows[row].first->text());
    }
    layout->addLayout(grid);
    // Why the station was not taken; outside texts never arrive here, but plain text all the same.
    m_error.setTextFormat(Qt::PlainText);
    m_error.setWordWrap(true);
    m_error.setStyleSheet(QStringLiteral("QLabel { color: #cc0000; }"));
    // Takes no room in the layout while hidden; onOk() shows it when the database refuses the
    // station.
    m_error.hide();
    layout->addWidget(&m_error);
    layout->addStretch();
    layout->addWidget(&m_ok);

    m_ok.setObjectName(QStringLiteral("addStationOk"));
    m_ok.setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    m_ok.setText(tr("Sender anlegen"));
    m_ok.setAccessibleName(m_ok.text());
    connect(&m_ok, &QPushButton::clicked, this, &addStation::onOk);
    m_nameEdit.setObjectName(QStringLiteral("stationName"));
    m_homepageEdit.setObjectName(QStringLiteral("stationHomepage"));
    m_streamEdit.setObjectName(QStringLiteral("stationStream"));
    m_genreBox.setObjectName(QStringLiteral("stationGenre"));
    ComboWidth::follow(&m_genreBox);

    styleItem(this, 14);
    // Filled before the popup is sized and shown, so the genre choice is complete when the user
    // first sees it.
    fillGenres();
    if (closeButton())
        closeButton()->setStyleSheet(QStringLiteral("QPushButton { background-color: none;}"));

    const QSize size(PlayerMainBase::scaleToSystem(400), PlayerMainBase::scaleToSystem(250));
    const int x = parent ? (parent->width() - size.width()) / 2 : 0;
    const int y = parent ? (parent->height() - size.height()) / 2 : 0;
    // The position is worked out from the scaled base size: a parent 1000 wide and a popup 400
    // wide give x = 300, and without a parent it is 0, 0.
    growTo(x, y, size);
    show();
}

// Replaces the widget's whole style sheet, using the global font and colours as they are now; a
// later theme change needs another call. The pixel size is scaled to the system, so callers pass
// the unscaled number.
void addStation::styleItem(QWidget* widget, int pixelSize)
{
    QFont font(normalFont);
    font.setPixelSize(PlayerMainBase::scaleToSystem(pixelSize));
    widget->setFont(font);
    const QString select = schriftSelect.name();
    const QString back = background_player.name();
    widget->setStyleSheet(
        QStringLiteral("QWidget { color : ") + select
        + QStringLiteral(";}QComboBox QAbstractItemView { background-color: ") + back
        + QStringLiteral(";selection-background-color: ") + back + QStringLiteral(";}QComboBox { background-color: ")
        + back + QStringLiteral(";border: 1px solid ") + select + QStringLiteral(";selection-background-color: ") + back
        + QStringLiteral(";}QLineEdit { background-color: ") + back + QStringLiteral(";border: 1px solid ") + select
        + QStringLiteral("}QPushButton { background-color: ") + back
        + QStringLiteral(";}QMenu::item:selected { color: ") + select + QStringLiteral(";}QMenu {color: ")
        + schriftUnselect.name() + QStringLiteral(";background-color: ") + back + QStringLiteral(";border: 1px solid ")
        + select + QStringLiteral(";padding: 1px;}") + focusLookSheet());
}

void addStation::fillGenres()
{
    GenreBox::fill(&m_genreBox, tr("Bitte waehlen"));
}

void addStation::onOk()
{
    // Return and the button can both fire while the popup is closing, which would otherwise add
    // the station twice.
    if (isClosing())
        return;
    // Trimmed once here, so the checks and the database see the same text and a name of blanks
    // counts as empty.
    const QString name = m_nameEdit.text().trimmed();
    const QString homepage = m_homepageEdit.text().trimmed();
    const QString stream = m_streamEdit.text().trimmed();
    // The stream address goes to the player and the homepage to the browser: web addresses only.
    const bool nameOk = !name.isEmpty();
    // The homepage is optional: empty passes, but anything typed must be a web address. The stream
    // address has no such exception.
    const bool homepageOk = homepage.isEmpty() || WebAddress::acceptable(homepage);
    const bool streamOk = WebAddress::acceptable(stream);
    // All three fields are marked before the return, so the user sees every problem at once and
    // corrected fields lose their mark. A blank name with an empty homepage and a good stream
    // marks the name alone.
    m_nameEdit.isErrorText(!nameOk);
    m_homepageEdit.isErrorText(!homepageOk);
    m_streamEdit.isErrorText(!streamOk);
    if (!nameOk || !homepageOk || !streamOk)
        return;

    const GenreBox::Choice genre = GenreBox::chosen(&m_genreBox);
    // On failure the popup stays open with the input kept, so the user can try again.
    if (!Database::instance()->addUserStation(name, homepage, stream, genre.text, genre.id)) {
        m_error.setText(insertFailedText());
        m_error.show();
        return;
    }
    close();
    // Sent only after the station is stored; the failing paths above return earlier.
    AppHooks::instance()->contentFavoritesChanged();
}

void addStation::onReturnPressed()
{
    onOk();
}
