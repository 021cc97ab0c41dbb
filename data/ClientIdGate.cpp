/*
 * Holds requests back through one process-wide flag.
 */
#include "data/ClientIdGate.h"

Q_GLOBAL_STATIC(ClientIdGate, s_gate)

ClientIdGate* ClientIdGate::instance()
{
    return s_gate();
}

void ClientIdGate::hold()
{
    m_holding = true;
}

void ClientIdGate::release()
{
    if (!m_holding)
        return;
    // Cleared before the signal, so a slot calling mustWait during the emit gets false.
    m_holding = false;
    emit released();
}

bool ClientIdGate::mustWait(const QString& actionName) const
{
    return m_holding && actionName != QLatin1String("getMobileId");
}
