#pragma once
#include "FilterTestUtil.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"

#include <memory>

// The base of the tests of the lists that page through the portal: the filter panel stand-in,
// the portal simulator, and the request check every such list passes. A concrete test names
// its models (make, action) and gives the rows.
class ListModelTestCase : public PortalTestCase
{
protected:
    PanelStub m_panel;
    QList<FilterItem*> m_items; // selection entries made by select(), freed at the end

    // The model a row names, and the action it sends with nothing selected.
    virtual kalvoroDataModel* make(const QString& name) const = 0;
    virtual QString action(const QString& name) const = 0;

    void select(const QString& entries) { m_panel.select(entries, m_items); }

    // From initTestCase: an empty store, the portal, the panel.
    bool startListTest()
    {
        TestDatabase::fresh();
        if (!startPortal())
            return false;
        FilterSource::install(&m_panel);
        return true;
    }
    // From init: no replies or faults, no keyword, nothing selected.
    void resetListTest()
    {
        resetPortal();
        m_panel.kw.clear();
        m_panel.extra.clear();
        m_panel.model = nullptr;
    }
    // From cleanupTestCase.
    void endListTest()
    {
        FilterSource::install(nullptr);
        qDeleteAll(m_items);
        m_items.clear();
    }

    // The columns of a request table: model, selection, keyword, request (JSON), filtered.
    static void requestColumns()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("filtered");
    }
    // Runs the current row of a request table: the model fetches its first page with the row's
    // selection and keyword; returns the model once its request has come back.
    std::unique_ptr<kalvoroDataModel> fetchRequestRow(bool presetOpposite = false)
    {
        QFETCH(QString, model);
        QFETCH(QString, selection);
        QFETCH(QString, keyword);
        QFETCH(bool, filtered);
        std::unique_ptr<kalvoroDataModel> m(make(model));
        select(selection);
        m_panel.kw = keyword;
        if (presetOpposite)
            m->filtered = !filtered; // each fetch decides afresh
        m->fetchMore(QModelIndex());
        [&] { QCOMPARE(m->filtered, filtered); }();
        settle(m.get());
        return m;
    }
};
