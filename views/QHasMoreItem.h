#pragma once
#include "kit/contextMenu.h"

#include <QList>
#include <QPalette>
#include <QPersistentModelIndex>
#include <QWidget>

class Label;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class elideLabel;

// One row of a pane's scrolling list (an episode, a recording of a group): texts cut to one line
// while collapsed, a "mehr"/"weniger" link that shows them whole, and a column of function labels
// that report their action code through clicked. Subclasses fill the two columns.
class QHasMoreItem : public QWidget
{
    Q_OBJECT
public:
    QHasMoreItem(QModelIndex index, QWidget* parent = nullptr);

    QSize sizeHint() const override;

    // A function label (caption, icon resource, action code), not yet placed.
    Label* init_label(QString text, QString icon, contextMenu::CONTEXT_MENU_ITEM code);
    // Font, wrapping and the rows' text colour for a text label of a row.
    static void styleLabel(QLabel* label, int size, bool wordWrap);
    static QPalette textPalette(QPalette palette);

    // The record the row shows; invalid once its model dropped it.
    QModelIndex index() const { return m_index; }
    bool isExpanded() const { return m_expanded; }
    Label* toggle() const { return m_toggle; }
    QList<Label*> functionLabels() const { return m_functionLabels; }

signals:
    void clicked(contextMenu::CONTEXT_MENU_ITEM fkt);

public slots:
    virtual void onToggle();
    void onFktBtnClicked();

protected:
    // The row's text labels; each is cut again at its width once the row shows.
    virtual QList<elideLabel*> textLabels() const = 0;
    void showEvent(QShowEvent* event) override;
    // Appends a function label to the list and the function column.
    Label* addFunction(QString text, QString icon, contextMenu::CONTEXT_MENU_ITEM code);
    // While collapsed, "mehr" shows exactly when one of the texts is cut.
    void showToggleIfCut();

    QHBoxLayout* m_rowLayout = nullptr;
    QVBoxLayout* m_textColumn = nullptr;
    QVBoxLayout* m_functionColumn = nullptr;
    QList<Label*> m_functionLabels;
    Label* m_toggle = nullptr;
    bool m_expanded = false;
    // Persistent: the panes' models grow while rows live.
    QPersistentModelIndex m_index;
};
