/*
 * Gives widgets a screen-reader role that is kept in a dynamic property. AccessibleRole::set
 * writes the property and installs one factory; when Qt asks for an interface, the factory builds
 * a RoleAccessible for widgets carrying the property. That interface names labels by their visible
 * text and turns the press action into a link activation or a queued click.
 */
#include "kit/AccessibleRole.h"

#include "kit/Label.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>

namespace {
// Written by set() and read by factory(), so both depend on the same key.
const char* const kRoleProperty = "halvanaAccessibleRole";

// Text that QLabel would show literally is returned unchanged; other text is parsed as HTML and
// stripped of markup, so a bold title is read out without its tags.
QString plainText(const QLabel* label)
{
    const QString text = label->text();
    if (label->textFormat() == Qt::PlainText || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText().trimmed();
}

class RoleAccessible : public QAccessibleWidget
{
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    { }

    QString text(QAccessible::Text t) const override
    {
        // An accessible name set on the widget takes precedence over the label's text.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            if (const auto* label = qobject_cast<const QLabel*>(widget()))
                return plainText(label);
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        if (role() == QAccessible::Link)
            st.linked = true;
        return st;
    }

    QStringList actionNames() const override
    {
        // The press action goes ahead of the inherited ones. A menu entry or button offers it only
        // while enabled.
        QStringList names = QAccessibleWidget::actionNames();
        if (role() == QAccessible::Link || (clickable() && widget()->isEnabled()))
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& actionName) override
    {
        auto* label = qobject_cast<QLabel*>(widget());
        if (role() == QAccessible::Link && actionName == pressAction() && label) {
            const QString link = AccessibleRole::firstLink(label->text());
            if (!link.isEmpty())
                emit label->linkActivated(link);
            // A press on a link label ends here even if no anchor was found.
            return;
        }
        if (Label* entry = clickable(); entry && actionName == pressAction()) {
            // Queued, as a click comes: the entry may open a popup or close its menu, and the
            // reader's call returns first.
            if (entry->isEnabled())
                QMetaObject::invokeMethod(entry, &Label::emulateClick, Qt::QueuedConnection);
            // A disabled entry also ends here: its press is dropped, not passed to the base class.
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

private:
    // A clickable label that stands for a menu entry or a button: the press is its click.
    Label* clickable() const
    {
        // Both the role and the class must fit: a Label with another role, or another widget with
        // one of these roles, gets null and the default handling.
        if (role() != QAccessible::MenuItem && role() != QAccessible::Button)
            return nullptr;
        return qobject_cast<Label*>(widget());
    }
};

// The property decides, not the class name, so the name is ignored. Returning null lets Qt try its
// other factories.
QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(kRoleProperty);
    if (!role.isValid())
        return nullptr;
    return new RoleAccessible(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
}
}

// The factory and the property must be in place before the query at the end, since that query may
// itself create the interface. One created there already has the new role and stays; an older one
// with a different role is deleted, so the next query builds a fresh one.
void AccessibleRole::set(QWidget* widget, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed)
    widget->setProperty(kRoleProperty, int(role));
    // An interface made before (an event of the widget's construction) would keep the old role.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget); made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

QString AccessibleRole::firstLink(const QString& richText)
{
    QTextDocument doc;
    doc.setHtml(richText);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // An anchor that has just a name and no address is passed over, and the search goes on
            // in document order.
            if (format.isAnchor() && !format.anchorHref().isEmpty())
                return format.anchorHref();
        }
    return QString();
}
