#pragma once

#include <QString>

class QComboBox;

// The genre choice of the add-station and manual-recording dialogs.
namespace GenreBox {
// Fills the box once with the prompt, then every genre and its sub-genres (genre id as item data).
// While the portal's genre list is still empty it is asked for, and the box fills when it arrives.
void fill(QComboBox* box, const QString& prompt);

// The chosen genre as stored with a station or a recording. The prompt (an item without data)
// and an empty box are no genre: an empty text and the id 0.
struct Choice
{
    QString text;
    int id = 0;
};
Choice chosen(const QComboBox* box);
}
