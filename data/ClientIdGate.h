#pragma once
#include <QObject>

// On a first start the window asks the portal for a client id. Until that answer has come, the
// other portal requests wait: sent earlier, they would go out with an empty client id.
class ClientIdGate : public QObject
{
    Q_OBJECT
public:
    static ClientIdGate* instance();

    // From now on requests wait; the client-id request itself still goes out.
    void hold();
    // The answer has come (or the asking ended without one): the waiting requests go out now.
    void release();
    bool holding() const { return m_holding; }
    // Whether a request of this action has to wait now.
    bool mustWait(const QString& actionName) const;

signals:
    void released();

private:
    bool m_holding = false;
};
