/*
 * Measures a combo box's texts and the room its style takes from them, and sets the sum as the
 * box's minimum width. follow() is the way in: it attaches a helper to the box, after which model
 * signals and filtered events all lead to update(), which measures afresh.
 */
#include "kit/ComboWidth.h"

#include "base/PlayerMainBase.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

ComboWidth::ComboWidth(QComboBox* combo)
    : QObject(combo)
    , m_combo(combo)
{
    combo->installEventFilter(this);
    QAbstractItemModel* model = combo->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &ComboWidth::update);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ComboWidth::update);
    connect(model, &QAbstractItemModel::dataChanged, this, &ComboWidth::update);
    connect(model, &QAbstractItemModel::modelReset, this, &ComboWidth::update);
    update();
}

void ComboWidth::follow(QComboBox* combo)
{
    // The helper is a direct child of the box, so finding one means it is already followed; the
    // box also deletes it.
    if (combo && !combo->findChild<ComboWidth*>(QString(), Qt::FindDirectChildrenOnly))
        new ComboWidth(combo);
}

int ComboWidth::needed(const QComboBox* combo)
{
    const QFontMetrics fm(combo->font());
    // An editable box may show typed text that is no entry, so the current text counts too.
    int widest = fm.horizontalAdvance(combo->currentText());
    for (int i = 0; i < combo->count(); ++i)
        widest = qMax(widest, fm.horizontalAdvance(combo->itemText(i)));

    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    opt.frame = combo->hasFrame();
    opt.subControls = QStyle::SC_All;
    const int probe = 1000;
    opt.rect = QRect(0, 0, probe, qMax(combo->height(), combo->sizeHint().height()));
    int overhead = 0;
    for (const QStyle* style : {combo->style(), QApplication::style()}) {
        const QRect field = style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
        // If the field is 960 wide within the 1000 probe, frame and arrow take 40; the larger loss
        // of both styles wins.
        overhead = qMax(overhead, probe - field.width());
    }
    // A little air between the text and the arrow.
    return widest + overhead + PlayerMainBase::scaleToSystem(4);
}

bool ComboWidth::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_combo) {
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Polish:
            update();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ComboWidth::update()
{
    const int width = needed(m_combo);
    // Differing either way counts, so the minimum also shrinks once the widest entry goes.
    if (m_combo->minimumWidth() != width)
        m_combo->setMinimumWidth(width);
}
