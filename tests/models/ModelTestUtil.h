/*
 * Lets a test fill a model class from JSON objects without the portal and then compare role values
 * strictly, type included. Rows are wrapped into a reply by add(), handed to the base's addRows
 * and unpacked again in onAddRows, so they enter through the same hook as a real page.
 * COMPARE_VALUE reports both values on a mismatch.
 */
#pragma once
#include "data/kalvoroDataModel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>
#include <QtTest>

// A family model filled the way the leaves fill it: the reply's "rows" go through
// stageRow, so the base announces them.
template <class Family>
class Filled : public Family
{
public:
    // The call ends in the virtual onAddRows. That works here because Family is already built, but
    // an override in a class derived from Filled would not be reached yet.
    explicit Filled(const QList<QJsonObject>& list = {})
    {
        if (!list.isEmpty())
            add(list);
    }
    void add(const QList<QJsonObject>& list)
    {
        QJsonArray a;
        for (const QJsonObject& o : list)
            a.append(o);
        // The total counts the rows already held: adding 2 to a model of 3 announces 5.
        this->addRows(QJsonObject{{"total", this->rowCount() + a.size()}, {"rows", a}});
    }
    int onAddRows(const QJsonObject& reply) override
    {
        const QJsonArray a = reply.value("rows").toArray();
        for (const QJsonValue& v : a)
            this->stageRow(v.toObject());
        return a.size();
    }
};

// Same type and same value; JSON values compared as JSON.
inline bool sameValue(const QVariant& actual, const QVariant& expected, QString* why)
{
    auto show = [](const QVariant& v) {
        return QStringLiteral("%1(%2)").arg(QString::fromLatin1(v.typeName() ? v.typeName() : "invalid"), v.toString());
    };
    bool same;
    // An invalid expectation matches an invalid value and nothing else; an empty string fails it.
    if (!expected.isValid())
        same = !actual.isValid();
    else if (actual.userType() != expected.userType())
        same = false;
    else if (expected.userType() == QMetaType::QJsonObject)
        same = actual.toJsonObject() == expected.toJsonObject();
    else if (expected.userType() == QMetaType::QJsonArray)
        same = actual.toJsonArray() == expected.toJsonArray();
    else
        same = actual == expected;
    if (!same && why)
        *why = QStringLiteral("actual %1, expected %2").arg(show(actual), show(expected));
    return same;
}

// QVERIFY2 returns from the enclosing function on failure, so this belongs directly in a void test
// function.
#define COMPARE_VALUE(actual, expected)                                     \
    do {                                                                    \
        QString why_;                                                       \
        QVERIFY2(sameValue((actual), (expected), &why_), qPrintable(why_)); \
    } while (0)

#include <QAbstractItemModelTester>

// The model tester; any complaint fails the running test.
class ModelTester : public QAbstractItemModelTester
{
public:
    explicit ModelTester(QAbstractItemModel* model)
        : QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest)
    { }
};
