#include "dialogs/FolderChooser.h"

#include <QFileDialog>

namespace {
FolderChooser gDefault;
FolderChooser* gInstalled = nullptr;
}

QString FolderChooser::chooseFolder(QWidget* parent, const QString& title, const QString& start)
{
    return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
}

FolderChooser* FolderChooser::instance()
{
    return gInstalled ? gInstalled : &gDefault;
}

void FolderChooser::install(FolderChooser* chooser)
{
    gInstalled = chooser;
}
