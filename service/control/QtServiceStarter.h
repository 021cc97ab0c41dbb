#pragma once
#include <QObject>

class QtServiceBasePrivate;

// Runs the service's work once the event loop is up.
class QtServiceStarter : public QObject
{
    Q_OBJECT
public:
    explicit QtServiceStarter(QtServiceBasePrivate* service)
        : m_service(service)
    { }

public slots:
    void slotStart();

private:
    QtServiceBasePrivate* m_service;
};
