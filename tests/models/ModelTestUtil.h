#pragma once
#include "models/kalvoroDataModel.h"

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
        return QStringLiteral("%1(%2)").arg(QString::fromLatin1(v.typeName() ? v.typeName() : "invalid"),
                                            v.toString());
    };
    bool same;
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

#define COMPARE_VALUE(actual, expected)                                  \
    do {                                                                 \
        QString why_;                                                    \
        QVERIFY2(sameValue((actual), (expected), &why_), qPrintable(why_)); \
    } while (0)

#include <QAbstractItemModelTester>
#include <QStringList>

// The model tester, reporting through a message handler so that one known complaint can be
// let through: podcast rows answer every role outside 256..305 with the name, the size-hint
// role too (only the program's own delegates paint them). Anything else it reports fails.
class ModelTester
{
public:
    explicit ModelTester(QAbstractItemModel* model, bool podcastRows)
        : m_podcastRows(podcastRows)
    {
        messages().clear();
        s_previous = qInstallMessageHandler(&ModelTester::handler);
        m_tester = new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    ~ModelTester()
    {
        delete m_tester;
        qInstallMessageHandler(s_previous);
    }
    // The tester's complaints that are not expected.
    QStringList problems() const
    {
        QStringList out;
        for (const QString& m : messages())
            if (!(m_podcastRows && m.contains(QLatin1String("canConvert<QSize>"))))
                out << m;
        return out;
    }

private:
    static QStringList& messages()
    {
        static QStringList list;
        return list;
    }
    static void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
    {
        if (ctx.category && qstrcmp(ctx.category, "qt.modeltest") == 0) {
            if (type != QtDebugMsg)
                messages() << msg;
            return;
        }
        if (s_previous)
            s_previous(type, ctx, msg);
    }

    bool m_podcastRows;
    QAbstractItemModelTester* m_tester = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
};

#define VERIFY_MODEL_TESTER(t) QVERIFY2((t).problems().isEmpty(), qPrintable((t).problems().join('\n')))
