#pragma once
#include <QObject>

class QtServiceSysPrivate;

// A receiver for control events of a running service; it handles none.
class QtServiceControllerHandler : public QObject
{
    Q_OBJECT
public:
    explicit QtServiceControllerHandler(QtServiceSysPrivate* sys)
        : m_sys(sys)
    { }
    QtServiceSysPrivate* service() const { return m_sys; }

protected:
    void customEvent(QEvent*) override { }

private:
    QtServiceSysPrivate* m_sys;
};
