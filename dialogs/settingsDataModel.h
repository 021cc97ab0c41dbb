#pragma once
#include <QAbstractListModel>
#include <QStringList>

// The page titles of the settings dialog; the row is the page number.
class settingsDataModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit settingsDataModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QStringList m_titles;
};
