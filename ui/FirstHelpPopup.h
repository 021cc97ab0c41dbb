#pragma once
#include "ui/animPicture.h"
#include "ui/filterView.h"

#include <QPixmap>
#include <QWidget>

class Label;

// First help over an empty, unfiltered list: a title, a few paragraphs on what the page is for
// and a themed picture, on a blurred, tinted copy of the window behind it. A group without help
// closes itself before it is seen. Deleted when closed.
class FirstHelpPopup : public QWidget
{
    Q_OBJECT
public:
    FirstHelpPopup(filterView::Group group, QWidget* parent);

    // The rich text and the picture resource of a group; both empty for a group without help.
    static QString helpText(filterView::Group group);
    static QString picturePath(filterView::Group group);

    QString text() const { return m_text; }
    QString pictureResource() const { return m_picturePath; }
    const animPicture& picture() const { return m_picture; }
    const QPixmap& background() const { return m_background; }
    Label* titleLabel() const { return m_titleLabel; }
    Label* textLabel() const { return m_textLabel; }

public slots:
    void onParentResize();
    void onResize();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createBackgroundImage();

    animPicture m_picture;
    QString m_text;
    QString m_picturePath;
    QPixmap m_background;
    filterView::Group m_group;
    Label* m_titleLabel = nullptr;
    Label* m_textLabel = nullptr;
};
