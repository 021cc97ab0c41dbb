#include "data/kalvoroDataModel.h"

#include "data/DownloadManager.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace {
const char* const kGenerationProperty = "halvanaListGeneration";
}

kalvoroDataModel::kalvoroDataModel(QObject* parent)
    : QAbstractListModel(parent)
{ }

kalvoroDataModel::~kalvoroDataModel()
{
    // Requests still on their way belong to nobody once the list is gone.
    for (const QPointer<DownloadManager>& dm : qAsConst(m_inFlight)) {
        if (dm) {
            disconnect(dm, nullptr, this, nullptr);
            delete dm.data();
        }
    }
    clearRows();
    qDeleteAll(m_staged);
}

int kalvoroDataModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows.size();
}

bool kalvoroDataModel::canFetchMore(const QModelIndex& parent) const
{
    if (parent.isValid())
        return false;
    return total == -1 || rows.size() < total;
}

const QJsonObject* kalvoroDataModel::rowAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.column() < 0
        || index.row() >= rows.size())
        return nullptr;
    return rows.at(index.row());
}

QJsonObject* kalvoroDataModel::rowAt(const QModelIndex& index)
{
    return const_cast<QJsonObject*>(static_cast<const kalvoroDataModel*>(this)->rowAt(index));
}

void kalvoroDataModel::stageRow(const QJsonObject& row)
{
    m_staged.append(new QJsonObject(row));
}

int kalvoroDataModel::onAddRows(const QJsonObject& reply)
{
    Q_UNUSED(reply)
    return 0;
}

void kalvoroDataModel::doFetchMore(const QJsonObject& request)
{
    if (request != lastRequest && pendingRequests > 0 && lastManager) {
        // abort() finishes the request at once (also one still held); its answer comes back through addRows().
        lastManager->abort();
    }
    if (request == lastRequest)
        return;

    auto* dm = new DownloadManager();
    dm->setProperty(kGenerationProperty, QVariant::fromValue(m_generation));
    connect(dm, &DownloadManager::downloadReady, this, qOverload<>(&kalvoroDataModel::addRows));
    m_inFlight.append(dm);
    ++pendingRequests;
    lastRequest = request;
    lastManager = dm;
    dm->doRequest(request);
    emit requestStarted();
}

void kalvoroDataModel::addRows()
{
    lastRequest = QJsonObject();
    --pendingRequests;
    emit requestDone();

    auto* dm = qobject_cast<DownloadManager*>(sender());
    if (!dm)
        return;
    m_inFlight.removeAll(dm);
    const bool stale = dm->property(kGenerationProperty).value<quint64>() != m_generation;
    if (dm->error) {
        emit totalCountChanged(0);
        dm->deleteLater();
        if (stale)
            return;
        qDeleteAll(m_staged);
        m_staged.clear();
        onFailedReply();
        insertStaged();
        emit answerTaken();
        return;
    }
    const QJsonDocument doc = dm->response;
    dm->deleteLater();
    if (stale)
        return;
    addRows(doc.object());
}

int kalvoroDataModel::announcedTotal(const QJsonObject& reply)
{
    // A count the list can hold; anything else (not a number, negative, beyond int) says nothing.
    const QJsonValue t = reply.value(QStringLiteral("total"));
    if (!t.isDouble())
        return 0;
    const double d = t.toDouble();
    if (!std::isfinite(d) || d < 0 || d > double(std::numeric_limits<int>::max()))
        return 0;
    return int(d);
}

void kalvoroDataModel::addRows(const QJsonObject& obj)
{
    const int before = total;
    total = announcedTotal(obj);
    if (page < std::numeric_limits<int>::max())
        ++page;

    qDeleteAll(m_staged);
    m_staged.clear();
    onAddRows(obj);

    // The count never falls below the rows shown: a total the list cannot hold (or none) ends it
    // with this page, so nothing asks on for pages that a broken count promised.
    const qint64 shown = qint64(rows.size()) + m_staged.size();
    if (total < shown)
        total = int(qMin<qint64>(shown, std::numeric_limits<int>::max()));
    if (total != before)
        emit totalCountChanged(total);
    insertStaged();
    emit answerTaken();
}

void kalvoroDataModel::insertStaged()
{
    QList<QJsonObject*> batch;
    batch.swap(m_staged);
    if (batch.isEmpty())
        return;
    const int first = rows.size();
    m_announcing = true;
    beginInsertRows(QModelIndex(), first, first + batch.size() - 1);
    rows.append(batch);
    endInsertRows();
    m_announcing = false;
}

void kalvoroDataModel::clearRows()
{
    qDeleteAll(rows);
    rows.clear();
}

void kalvoroDataModel::resetContent()
{
    // First: a reply that ends during the reset (a view asking again aborts it) is of the old list.
    ++m_generation;
    beginResetModel();
    clearRows();
    total = -1;
    page = 1;
    endResetModel();
    lastRequest = QJsonObject();
}
