#pragma once
#include "kit/animPicture.h"
#include "shell/filterView.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class Label;
class QLabel;

// First help over an empty, unfiltered list: a title, a few paragraphs on what the page is for
// and a themed picture, on a blurred, tinted copy of the window behind it. A group without help
// closes itself before it is seen. Deleted when closed.
// It lies centred over the given area (the list view) but is a child of the area's parent: an
// item view shows screen readers only its cells, and the help must reach them as a heading,
// paragraphs and a link.
class FirstHelpPopup : public QWidget
{
    Q_OBJECT
public:
    FirstHelpPopup(filterView::Group group, QWidget* area);

    // The rich text and the picture resource of a group; both empty for a group without help.
    static QString helpText(filterView::Group group);
    static QString picturePath(filterView::Group group);
    // The paragraphs of a help text as rich text, in order ("<p>" parts, else the whole text).
    static QStringList paragraphsOf(const QString& text);

    QString text() const { return m_text; }
    QString pictureResource() const { return m_picturePath; }
    const animPicture& picture() const { return m_picture; }
    const QPixmap& background() const { return m_background; }
    Label* titleLabel() const { return m_titleLabel; }
    // One label per paragraph; a paragraph that is a link is a QLabel of its own (linkLabel).
    const QList<QLabel*>& paragraphLabels() const { return m_paragraphs; }
    QLabel* linkLabel() const { return m_link; }
    QWidget* area() const { return m_area; }

public slots:
    void onParentResize();
    void onResize();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createBackgroundImage();
    // The area's rectangle in the overlay's parent.
    QRect areaRect() const;
    // Sizes the card to its whole content at the width it may take.
    void fitToContent();

    animPicture m_picture;
    QString m_text;
    QString m_picturePath;
    QPixmap m_background;
    filterView::Group m_group;
    QPointer<QWidget> m_area;
    Label* m_titleLabel = nullptr;
    QList<QLabel*> m_paragraphs;
    QLabel* m_link = nullptr;
};
