#pragma once
#include "kit/Label.h"
#include "kit/LineEdit.h"
#include "kit/popupWnd.h"

#include <QComboBox>
#include <QPushButton>

// The popup in which the user adds a station of their own (name, genre, homepage, stream
// address). It is stored locally and shows up among the favourite stations; nothing is sent.
class addStation : public popupWnd
{
    Q_OBJECT
public:
    explicit addStation(QWidget* parent);

    static void styleItem(QWidget* widget, int pixelSize);

    static QString insertFailedText() { return QStringLiteral("Der Sender konnte nicht angelegt werden."); }

    // For tests and the accessibility tree.
    LineEdit* nameEdit() { return &m_nameEdit; }
    LineEdit* homepageEdit() { return &m_homepageEdit; }
    LineEdit* streamEdit() { return &m_streamEdit; }
    QComboBox* genreBox() { return &m_genreBox; }
    QPushButton* okButton() { return &m_ok; }
    QLabel* errorLabel() { return &m_error; }

public slots:
    void onOk();
    void onReturnPressed() override;
    void fillGenres();

private:
    LineEdit m_homepageEdit;
    Label m_homepageLabel;
    LineEdit m_nameEdit;
    Label m_nameLabel;
    LineEdit m_streamEdit;
    Label m_streamLabel;
    QComboBox m_genreBox;
    Label m_genreLabel;
    Label m_titleLabel;
    QPushButton m_ok;
    QLabel m_error;
};
