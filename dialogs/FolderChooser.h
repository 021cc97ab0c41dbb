#pragma once
#include <QString>

class QWidget;

// Asks the user for a folder. The default is the desktop's directory chooser; tests install
// a stand-in that answers (a path, or an empty text for a cancelled chooser).
class FolderChooser
{
public:
    virtual ~FolderChooser() = default;

    // An empty text: the user cancelled.
    virtual QString chooseFolder(QWidget* parent, const QString& title, const QString& start);

    static FolderChooser* instance();            // never null
    static void install(FolderChooser* chooser); // nullptr restores the default; not owned
};
