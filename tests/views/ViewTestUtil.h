/*
 * Stands in for the window around the views, so that a test can read what a view asked for as
 * short text lines. A test installs a FakeShell as the ShellHooks; its popups() hands out a
 * RecordingFactory, whose methods write a line and return null instead of opening something. Shell
 * and factory write to one list, so the order between them can be checked too, as in "close"
 * followed by "cloudPane 0". RoleRows supplies the rows. ViewTest::setUpWindowLayer has to run
 * before a test puts its own rows into the store, since it makes the store fresh.
 */
#pragma once
#include "base/Globals.h"
#include "data/kalvoroDataModel.h"
#include "data/settingsBase.h"
#include "kit/PopupFactory.h"
#include "kit/ShellHooks.h"
#include "support/TestDatabase.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHash>
#include <QMouseEvent>
#include <QVector>
#include <QtTest>

// Rows given role by role, as the list models answer them.
class RoleRows : public kalvoroDataModel
{
public:
    // One hash per row, from role to value; a role left out answers an invalid QVariant. Appending
    // here directly sends no model signals, so do that before a view has the model, or use
    // replace().
    QVector<QHash<int, QVariant>> cells;

    explicit RoleRows(QVector<QHash<int, QVariant>> rows = {}, QObject* parent = nullptr)
        : kalvoroDataModel(parent)
        , cells(std::move(rows))
    { }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // The rows are a flat list, so a valid parent has no children.
        return parent.isValid() ? 0 : cells.size();
    }
    bool canFetchMore(const QModelIndex&) const override { return false; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= cells.size())
            return QVariant();
        return cells.at(index.row()).value(role);
    }
    void replace(QVector<QHash<int, QVariant>> rows)
    {
        // The reset makes attached views drop their indexes and lay out anew.
        beginResetModel();
        cells = std::move(rows);
        endResetModel();
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid() || index.row() >= cells.size())
            return false;
        // insert() overwrites the role's old value. The signal names just this role, so a listener
        // that filters by role can tell what changed.
        cells[index.row()].insert(role, value);
        emit dataChanged(index, index, {role});
        return true;
    }
};

// Records what the list asked the window for, one short line per call.
class RecordingFactory : public PopupFactory
{
public:
    QStringList calls;

    static QString kindName(RowKind kind)
    {
        switch (kind) {
        case RowKind::Station:
            return "station";
        case RowKind::Wishlist:
            return "wishlist";
        case RowKind::Cloudrecording:
            return "cloud";
        case RowKind::Localrecording:
            return "local";
        case RowKind::Broadcast:
            return "broadcast";
        case RowKind::Podcast:
            return "podcast";
        }
        return QString();
    }
    QWidget* rowMenu(QAbstractItemView*, const QModelIndex& index, RowKind kind) override
    {
        calls << QStringLiteral("menu %1 %2").arg(kindName(kind)).arg(index.row());
        return nullptr;
    }
    QWidget* stationDetails(QWidget*, const QModelIndex& index) override { return note("stationPane", index); }
    QWidget* broadcastDetails(QWidget*, const QModelIndex& index) override { return note("broadcastPane", index); }
    QWidget* podcastDetails(QWidget*, const QModelIndex& index) override { return note("podcastPane", index); }
    QWidget* localrecordingDetails(QWidget*, const QModelIndex& index) override { return note("localPane", index); }
    QWidget* cloudrecordingDetails(QWidget*, const QModelIndex& index) override { return note("cloudPane", index); }
    QWidget* cloudrecordingDetailsById(QWidget*, const QString& id) override
    {
        calls << QStringLiteral("cloudPane id %1").arg(id);
        return nullptr;
    }
    QWidget* manualRecording(QWidget*, const QModelIndex& index) override { return note("manualDialog", index); }
    QWidget* regularRecording(QWidget*, const QModelIndex& index) override { return note("regularDialog", index); }

private:
    QWidget* note(const char* what, const QModelIndex& index)
    {
        // A pane of the store's detail model shows the record's id, a list row its row number.
        if (dynamic_cast<const RoleRows*>(index.model()))
            calls << QStringLiteral("%1 %2").arg(what).arg(index.row());
        else
            calls << QStringLiteral("%1 id %2").arg(what).arg(index.data(Qt::UserRole).toString());
        return nullptr;
    }
};

// A shell that records and does nothing else: closePopUps() here leaves popups open, and a
// subclass that wants them closed calls ShellHooks::closePopUps() itself.
class FakeShell : public ShellHooks
{
public:
    RecordingFactory factory;
    // Bound to the factory's list, so factory has to stay declared above it.
    QStringList& calls = factory.calls;

    void playIndex(const QModelIndex& index, const QModelIndex&) override
    {
        calls << QStringLiteral("play %1").arg(index.row());
    }
    void closePopUps() override { calls << "close"; }
    void navigate(int main, int sub) override { calls << QStringLiteral("navigate %1 %2").arg(main).arg(sub); }
    void reloadContent() override { calls << "reload"; }
    PopupFactory* popups() override { return &factory; }
};

namespace ViewTest {
// Fresh store, zoom 100 (sizes as written at the DPI the test main states), dark theme.
inline void setUpWindowLayer()
{
    TestDatabase::fresh();
    settingsBase::setZoomFactor(100); // sizes as written at the stated DPI
    settingsBase::setTheme(QStringLiteral("Dark"));
}

inline void moveTo(QWidget* w, const QPoint& pos)
{
    // Sent straight to the widget and handled before sendEvent() returns; the system's pointer
    // stays where it is.
    QMouseEvent move(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

inline QHash<int, QVariant> row(std::initializer_list<std::pair<int, QVariant>> values)
{
    return QHash<int, QVariant>(values);
}

// A row from a table column: role numbers as text keys.
inline QHash<int, QVariant> rolesOf(const QVariantMap& map)
{
    // A key that is no number turns into 0, which is Qt::DisplayRole.
    QHash<int, QVariant> roles;
    for (auto it = map.begin(); it != map.end(); ++it)
        roles.insert(it.key().toInt(), it.value());
    return roles;
}
}

Q_DECLARE_METATYPE(PopupFactory::RowKind)
