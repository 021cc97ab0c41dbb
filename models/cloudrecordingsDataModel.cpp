/*
 * Translates the JSON object of a cloud recording into the values views ask for by role.
 * Subclasses fetch and stage the rows, and this base reads them, so both kinds of list show a
 * recording alike. Nothing is cached: each call looks the field up again in the row.
 */
#include "models/cloudrecordingsDataModel.h"

#include "app/PortalUrl.h"
#include "models/GenreList.h"
#include "models/RowValue.h"

cloudrecordingsDataModel::cloudrecordingsDataModel(QObject* parent)
    : kalvoroDataModel(parent)
{
}

// Strips path, query, fragment and user info from the portal address; a port, if there is one,
// stays.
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
    // Gives a 64-bit number as decimal text, so these roles return strings and not integers.
    auto decimal = [&r](const char* key) {
        return QString::number(RowValue::int64(r.value(QLatin1String(key))));
    };
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return RowValue::text(r, QStringLiteral("title"));
    case IdRole:
        return decimal("id");
    case LinkRole:
        // Each toObject() yields an empty object when its level is missing or of another type, so
        // a recording without a file ends in an empty string.
        return r.value(QStringLiteral("fileList")).toObject().value(QStringLiteral("file")).toObject()
            .value(QStringLiteral("url")).toString();
    case GenreRole:
        return GenreList::names(r);
    case GenreIdsRole:
        return GenreList::idsText(r);
    case ImageRole:
        // The host part ends without a slash and nothing is put in between, so "bild" has to begin
        // with one.
        return pictureHost() + RowValue::text(r, QStringLiteral("bild"));
    case DescriptionRole:
        return RowValue::text(r, QStringLiteral("description"));
    case StartTimeRole:
        return RowValue::digitsDateTime(r.value(QStringLiteral("startTime")));
    case EndTimeRole:
        return RowValue::digitsDateTime(r.value(QStringLiteral("endTime")));
    case RecordingStatusRole:
        // Status and group id go through RowValue::integer, not through the text form that the
        // other ids here use.
        return RowValue::integer(r, QStringLiteral("status"));
    case StationNameRole:
        return RowValue::text(r, QStringLiteral("channelName"));
    case DurationRole:
        return RowValue::durationSeconds(r);
    case StationIdRole:
        return decimal("channelId");
    case PreTimeRole:
        return decimal("preTime");
    case PostTimeRole:
        return decimal("postTime");
    case GroupIdRole:
        return RowValue::integer(r, QStringLiteral("groupId"));
    case RuleActiveRole:
        // A constant: the value does not depend on the row.
        return 1;
    case BroadcastIdRole:
        return decimal("broadcast_id");
    case ImageSourceRole:
        return RowValue::text(r, QStringLiteral("bild_quelle"));
    case PhotographerRole:
        return RowValue::text(r, QStringLiteral("bild_fotograf"));
    case CurrentPartRole:
        return decimal("currentPart");
    case NumberOfPartsRole:
        return decimal("numberOfParts");
    default:
        return QVariant();
    }
}
