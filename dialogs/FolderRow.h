#pragma once
#include <QHBoxLayout>
#include <QString>

class LineEdit;
class QPushButton;
class QWidget;

// The folder row of the recording and podcast pages: an indented edit and an icon-only
// button that opens the folder chooser.
class FolderRow
{
public:
    FolderRow(const QString& buttonName, const QString& objectPrefix);

    QHBoxLayout* layout() const { return m_layout; }
    LineEdit* edit() const { return m_edit; }
    QPushButton* button() const { return m_button; }

    // The icon in the current theme colours.
    void refreshIcon();
    // Puts a chosen folder into the edit (whose textChanged stores it); a cancelled chooser
    // changes nothing.
    void choose(QWidget* over, const QString& title);

private:
    QHBoxLayout* m_layout;
    LineEdit* m_edit;
    QPushButton* m_button;
};
