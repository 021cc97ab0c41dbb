#pragma once
// Header-only, like TestPortal.h: only the tests that derive from it need the app library.
#include "support/TestPortal.h"

#include <QObject>
#include <QStringList>

#include <memory>

// The base of a test case that talks to the portal simulator: one simulator per test object,
// started and pointed at by startPortal() (from initTestCase), cleared of replies, faults and
// recorded requests by resetPortal() (from init), and its control endpoints as members.
// It declares no slots, so Qt Test runs only the derived class's own functions.
class PortalTestCase : public QObject
{
protected:
    // args: extra simulator arguments (e.g. "--fixtures" <folder>). False when it did not start;
    // the reason goes to the test log.
    bool startPortal(const QStringList& args = {})
    {
        m_portal = std::make_unique<TestServer>(QStringLiteral("portal_sim.py"), args);
        if (TestPortal::start(*m_portal))
            return true;
        qWarning("portal simulator did not start: %s", qPrintable(m_portal->errorText()));
        return false;
    }
    void stopPortal()
    {
        if (m_portal)
            m_portal->stop();
    }
    // Forgets every reply, fault, held request and recorded request.
    void resetPortal() { portal().post(QStringLiteral("/_sim/reset"), "{}"); }
    // Answers every request the simulator holds.
    void releaseHeld() { portal().post(QStringLiteral("/_sim/release"), "{}"); }

    TestServer& portal() const { return *m_portal; }

    QJsonArray requests(const QString& action) const { return TestPortal::requests(*m_portal, action); }
    // The JSON body of one recorded request.
    static QJsonObject json(const QJsonValue& record) { return record.toObject().value("json").toObject(); }
    QJsonArray allRequests() const { return TestPortal::allRequests(*m_portal); }
    // The last request for the action without the envelope; empty when there was none.
    QJsonObject lastSent(const QString& action) const
    {
        const QJsonArray a = requests(action);
        return a.isEmpty() ? QJsonObject() : TestPortal::withoutEnvelope(json(a.last()));
    }
    void setReply(const QString& action, const QJsonObject& reply, int page = 0) const
    {
        TestPortal::setReply(*m_portal, action, reply, page);
    }
    void setRawReply(const QString& action, const QString& text, const QString& contentType = QString()) const
    {
        TestPortal::setRawReply(*m_portal, action, text, contentType);
    }
    void fault(const QString& action, const QString& kind, int times = 0) const
    {
        TestPortal::fault(*m_portal, action, kind, times);
    }
    int held() const { return TestPortal::held(*m_portal); }

private:
    std::unique_ptr<TestServer> m_portal;
};
