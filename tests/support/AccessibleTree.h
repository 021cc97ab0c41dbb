#pragma once
// What screen readers get from the widgets, in process: the accessible tree below a widget and
// the accessibility events that widgets send while a log lives (one log at a time).
#include <QAccessible>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace AccessibleTree {

using Node = QPair<QAccessible::Role, QString>;

// Role and name of every node reachable from the widget's interface, depth first.
inline QList<Node> nodes(QObject* root)
{
    QList<Node> out;
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
        if (!node || !node->isValid() || depth > 60)
            return;
        out << Node(node->role(), node->text(QAccessible::Name));
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(root), 0);
    return out;
}

// How a screen reader finds the object from the top: each interface on the way up is its parent's
// child at the index the parent gives. Empty when it holds, else the first step that breaks (an
// item view lists only its cells: a widget inside one is taken for the cell at the index it gets).
inline QString brokenStepAbove(QObject* object)
{
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(object);
    for (int depth = 0; node && node->isValid() && depth < 60; ++depth) {
        QAccessibleInterface* parent = node->parent();
        if (!parent)
            return QString();
        const int index = parent->indexOfChild(node);
        QAccessibleInterface* listed = index >= 0 ? parent->child(index) : nullptr;
        if (!listed || listed->object() != node->object())
            return QStringLiteral("\"%1\" (role %2) is child %3 of \"%4\", which there holds \"%5\"")
                .arg(node->text(QAccessible::Name))
                .arg(int(node->role()))
                .arg(index)
                .arg(parent->text(QAccessible::Name),
                     listed ? listed->text(QAccessible::Name) : QStringLiteral("none"));
        node = parent;
    }
    return QString();
}

class EventLog
{
public:
    struct Entry
    {
        QPointer<QObject> object;
        QAccessible::Event type;
        QString inserted; // text updates only
    };

    EventLog()
    {
        s_current = this;
        m_previous = QAccessible::installUpdateHandler(&EventLog::record);
    }
    ~EventLog()
    {
        QAccessible::installUpdateHandler(m_previous);
        s_current = nullptr;
    }
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    QList<QAccessible::Event> typesOf(const QObject* object) const
    {
        QList<QAccessible::Event> out;
        for (const Entry& e : m_entries)
            if (e.object == object)
                out << e.type;
        return out;
    }
    QStringList insertedInto(const QObject* object) const
    {
        QStringList out;
        for (const Entry& e : m_entries)
            if (e.object == object && e.type == QAccessible::TextUpdated)
                out << e.inserted;
        return out;
    }
    void clear() { m_entries.clear(); }

private:
    static void record(QAccessibleEvent* event)
    {
        if (!s_current)
            return;
        Entry entry{event->object(), event->type(), QString()};
        if (event->type() == QAccessible::TextUpdated)
            entry.inserted = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
        s_current->m_entries << entry;
    }

    static inline EventLog* s_current = nullptr;
    QAccessible::UpdateHandler m_previous = nullptr;
    QList<Entry> m_entries;
};

}
