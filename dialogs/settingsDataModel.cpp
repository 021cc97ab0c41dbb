/*
 * Serves the page titles as a flat list; their order must match settings::Page, because the dialog
 * uses the row as page number.
 */
#include "dialogs/settingsDataModel.h"

settingsDataModel::settingsDataModel(QObject* parent)
    : QAbstractListModel(parent)
    , m_titles{tr("Allgemein"), tr("Sender"), tr("Aufnahmen"), tr("Podcasts"), tr("Internet"), tr("Impressum")}
{ }

int settingsDataModel::rowCount(const QModelIndex& parent) const
{
    // Titles have no children, so a valid parent has none.
    return parent.isValid() ? 0 : m_titles.size();
}

QVariant settingsDataModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() < 0 || index.row() >= m_titles.size())
        return QVariant();
    return m_titles.at(index.row());
}
