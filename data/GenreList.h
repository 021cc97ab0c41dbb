#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The "genreList"/"genre" member of broadcast and Funkwolke rows: an array of
// {"id","name"} objects, or one such object in place of the array.
class GenreList
{
public:
    // The genres; a missing list counts as one empty genre (name "", id 0).
    static QJsonArray genres(const QJsonObject& row);
    // The names joined by " | ".
    static QString names(const QJsonObject& row);
    // "[4],[9]"; "[0]" when the row has no genre list.
    static QString idsText(const QJsonObject& row);
};
