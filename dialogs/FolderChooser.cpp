/*
 * Lets callers ask for a folder through one replaceable object: instance() hands out the chooser
 * set with install(), or a built-in default that opens Qt's directory dialog.
 */
#include "dialogs/FolderChooser.h"

#include <QFileDialog>

namespace {
FolderChooser gDefaultChooser;
FolderChooser* gInstalledChooser = nullptr;
}

QString FolderChooser::chooseFolder(QWidget* parent, const QString& title, const QString& start)
{
    return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
}

FolderChooser* FolderChooser::instance()
{
    return gInstalledChooser ? gInstalledChooser : &gDefaultChooser;
}

void FolderChooser::install(FolderChooser* chooser)
{
    gInstalledChooser = chooser;
}
