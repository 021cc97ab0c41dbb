#pragma once
#include "dialogs/FolderRow.h"

#include <QComboBox>
#include <QList>
#include <QStringList>
#include <QWidget>

class Label;
class LineEdit;
class QPushButton;
class QVBoxLayout;

// Settings page "Aufnahmen": extension, format and quality, cutting, folder and naming.
// Each box stores its index (the format box its text) at once.
class RecordingTab : public QWidget
{
    Q_OBJECT
public:
    explicit RecordingTab(QWidget* parent = nullptr);

    // The technical values shown beside each quality; an index outside gives an empty text.
    static QString qualityText(int index);

    QComboBox* startBox() const { return m_pre; }
    QComboBox* endBox() const { return m_post; }
    QComboBox* formatBox() const { return m_format; }
    QComboBox* qualityBox() const { return m_quality; }
    QComboBox* autoCutBox() const { return m_autoCut; }
    QComboBox* namingBox() const { return m_naming; }
    Label* qualityLabel() const { return m_qualityLabel; }
    LineEdit* folderEdit() const { return m_folder.edit(); }
    QPushButton* folderButton() const { return m_folder.button(); }

public slots:
    void onThemeChanged();
    void onComboPre(int state);
    void onComboPost(int state);
    void onComboQuali(int state);
    void onAutoCut(int state);
    void onFileNameFormat(int state);
    void onComboFormat(QString val);
    void onRecordFolderchanged(QString val);
    void onRecordSelectFolder();

private:
    QComboBox* addBoxRow(QVBoxLayout* page, const QStringList& items, const QString& name, Label* rowLabel = nullptr);
    Label* addHeadline(QVBoxLayout* page, const QString& text, bool spacingBefore);
    void showQuality(bool shown);

    QComboBox* m_pre = nullptr;
    QComboBox* m_post = nullptr;
    QComboBox* m_format = nullptr;
    QComboBox* m_quality = nullptr;
    QComboBox* m_autoCut = nullptr;
    QComboBox* m_naming = nullptr;
    Label* m_qualityLabel = nullptr;
    FolderRow m_folder;
    QList<QWidget*> m_headlines;
    QList<QWidget*> m_rowLabels;
};
