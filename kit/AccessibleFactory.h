#pragma once
#include <QAccessible>
#include <QLatin1String>
#include <QObject>
#include <QString>

// Gives the widgets of class Widget the screen-reader interface Interface (made from the widget).
// Qt asks the factories by class name before it falls back to its own interfaces, so install()
// must run before the first widget of the class is asked for: its constructor is the place.
// The factory goes in once, however often install() is called.
template <class Widget, class Interface>
class AccessibleFactory
{
public:
    static void install()
    {
        static const bool installed = [] {
            QAccessible::installFactory(&make);
            return true;
        }();
        Q_UNUSED(installed)
    }

private:
    static QAccessibleInterface* make(const QString& className, QObject* object)
    {
        if (object && object->isWidgetType() && className == QLatin1String(Widget::staticMetaObject.className()))
            return new Interface(static_cast<Widget*>(object));
        return nullptr;
    }
};
