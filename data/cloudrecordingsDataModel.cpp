/*
 * Answers model roles for server-side recording rows. data first offers the role to RecordingRoles
 * and turns to its own switch only when that declines. The download manager reads the link, title,
 * start time and part numbers through these roles.
 */
#include "data/cloudrecordingsDataModel.h"

#include "base/PortalUrl.h"
#include "data/GenreList.h"
#include "data/RecordingRoles.h"
#include "data/RowValue.h"

cloudrecordingsDataModel::cloudrecordingsDataModel(QObject* parent)
    : kalvoroDataModel(parent)
{ }

QString cloudrecordingsDataModel::pictureHost()
{
    // Scheme and host of the configured portal (https unless a loopback test portal).
    return PortalUrl::base()
        .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}

QVariant cloudrecordingsDataModel::data(const QModelIndex& index, int role) const
{
    const QJsonObject* row = rowAt(index);
    if (!row)
        return QVariant();
    if (role == ItemTypeRole)
        return int(CloudRecordingItem);

    const QJsonObject& r = *row;
    QVariant shared;
    // A role answered here never reaches the switch below, so a case added there for such a role
    // would have no effect.
    if (RecordingRoles::value(r, role, &shared))
        return shared;
    switch (role) {
    case IdRole:
        return RowValue::decimalText(r, QStringLiteral("id"));
    case LinkRole:
        // Each missing level reads as an empty object, so a row without a file gives an empty
        // string rather than an error.
        return r.value(QStringLiteral("fileList"))
            .toObject()
            .value(QStringLiteral("file"))
            .toObject()
            .value(QStringLiteral("url"))
            .toString();
    case GenreRole:
        return GenreList::names(r);
    case GenreIdsRole:
        return GenreList::idsText(r);
    case ImageRole:
        // Joined as plain text: the host has no trailing slash once its path is removed, so "bild"
        // has to start with one.
        return pictureHost() + RowValue::text(r, QStringLiteral("bild"));
    case EndTimeRole:
        return RowValue::digitsDateTime(r.value(QStringLiteral("endTime")));
    case RecordingStatusRole:
        return RowValue::integer(r, QStringLiteral("status"));
    case GroupIdRole:
        return RowValue::integer(r, QStringLiteral("groupId"));
    case RuleActiveRole:
        // A constant: the answer is 1 whatever the row holds.
        return 1;
    case BroadcastIdRole:
        return RowValue::decimalText(r, QStringLiteral("broadcast_id"));
    case ImageSourceRole:
        return RowValue::text(r, QStringLiteral("bild_quelle"));
    case PhotographerRole:
        return RowValue::text(r, QStringLiteral("bild_fotograf"));
    default:
        return QVariant();
    }
}
