/*
 * Passes the zero timer's call on to the service's private object.
 */
#include "service/control/QtServiceStarter.h"

#include "service/control/QtServiceBasePrivate.h"

void QtServiceStarter::slotStart()
{
    m_service->startService();
}
