#pragma once
#include "kit/contextMenu.h"

#include <QFont>
#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QString>

class Label;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class WaitingSpinnerWidget;
class animPicture;
class starRating;

// Base of the detail panes: a popup over the main window for one list row. It builds the
// layout (logo, text lines, star rating, status pictures, a column of function buttons and a
// scrolling area with the description), opens centred over its parent, waits with a spinner
// for the store's detail answer the subclass asked for, fills the common fields and sends the
// listener's vote. Subclasses choose the lookup, the fields and the buttons and what they do.
class masterDetails : public contextMenu
{
    Q_OBJECT
public:
    // Keeps index as the pane index and opens on the next turn of the event loop. The
    // subclass connects its detail signal to onDetailResp and starts the lookup last: an
    // answer may come during that call.
    masterDetails(QWidget* parent, QModelIndex index);
    ~masterDetails() override;

    // A function button (caption, icon resource, code) in the button column; its click goes to
    // onFktBtnClicked.
    QWidget* init_label(QString text, QString icon, CONTEXT_MENU_ITEM item) override;
    // Fills the common fields from index: title, genre, date line, description, duration, logo.
    virtual void ShowDetails(QModelIndex index);

    void styleLabel(QLabel* label, int pixelSize, bool wordWrap);
    // Shows the image of url (or of the pane's row) in the logo.
    void setImage(QString url);
    // Text lines without text are hidden, and so are the status pictures.
    void hideEmptyLabels();
    // hh:mm:ss of a number of seconds; empty below 0 and from 24 hours on.
    static QString durationToHours(int seconds);

    // The common text of index, as ShowDetails shows it.
    static QString dateLine(const QModelIndex& index);
    static QString descriptionText(const QModelIndex& index);
    // Whether two item ids name the same record (texts, or numbers written differently).
    static bool sameId(const QVariant& a, const QVariant& b);

    // For the pane's owner and tests.
    QModelIndex paneIndex() const { return m_paneIndex; }
    bool detailsShown() const { return m_detailsShown; }
    WaitingSpinnerWidget* spinner() const { return m_spinner; }
    QList<Label*> functionButtons() const { return m_fktButtons; }
    starRating* rating() const { return m_rating; }
    QLabel* logo() const { return m_logo; }
    QLabel* aboveTitle() const { return m_aboveTitle; }
    QLabel* title() const { return m_title; }
    QLabel* belowTitle() const { return m_belowTitle; }
    QLabel* statusText() const { return m_statusText; }
    QLabel* durationLine() const { return m_duration; }
    QLabel* description() const { return m_description; }
    animPicture* okPicture() const { return m_okPic; }
    animPicture* warningPicture() const { return m_warningPic; }
    animPicture* errorPicture() const { return m_errorPic; }
    animPicture* periodicPicture() const { return m_periodicPic; }
    QScrollArea* scrollArea() const { return m_scrollArea; }

    static constexpr int kSpinnerSize = 30;

public slots:
    void onOpened() override;
    virtual void updateLogo(QModelIndex index);
    virtual void onFktBtnClicked() = 0;
    // The base only repaints.
    virtual void updateDownloadProgress(QString recordingId);

    // The detail protocol: takes the first answer for the pane's own record, once.
    void onDetailResp(QModelIndex index);
    void onRatingSelected(int rating);
    void onRatingDone(bool ok);

protected:
    // Answers are matched against this id (role 256 of the opening row, or what a subclass sets).
    void setExpectedId(const QVariant& id) { m_expectedId = id; }
    // A status picture: the resource image at the status line's height.
    animPicture* statusPicture(const QString& path);
    // Closes the pane unless it is closing already (closing every popup may have come first).
    void closePane();
    // Whether a scroll to `value` asks for more rows: the view moved down to near its end. A value
    // that drops because the column's range shrank while new rows settle asks for nothing.
    bool wantsMoreRows(int value);

    QPersistentModelIndex m_paneIndex;
    QVariant m_expectedId;
    bool m_detailsShown = false;
    bool m_shrinking = false;
    QFont m_font;
    WaitingSpinnerWidget* m_spinner = nullptr;
    QLabel* m_logo = nullptr;
    QLabel* m_aboveTitle = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_belowTitle = nullptr;
    starRating* m_rating = nullptr;
    QLabel* m_statusText = nullptr;
    QLabel* m_duration = nullptr;
    QLabel* m_description = nullptr;
    animPicture* m_okPic = nullptr;
    animPicture* m_warningPic = nullptr;
    animPicture* m_errorPic = nullptr;
    animPicture* m_periodicPic = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_scrollContent = nullptr;
    // Holds the description, then a stretch; panes with rows add them here.
    QVBoxLayout* m_scrollLayout = nullptr;
    QVBoxLayout* m_fktLayout = nullptr;
    QList<Label*> m_fktButtons;

private:
    int m_lastScrollValue = 0;
};
