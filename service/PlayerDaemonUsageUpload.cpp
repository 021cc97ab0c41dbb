// The usage upload: listening periods and episode plays go to the portal, and the rows an
// upload carried are deleted once it has arrived.
#include "service/PlayerDaemon.h"

#include "data/DownloadManager.h"
#include "service/UsageUpload.h"

#include <QLocale>

void PlayerDaemon::sendRuntimeData()
{
    const UsageUpload::Batch batch = UsageUpload::next(QLocale::system().name());
    if (batch.tag.isEmpty()) {
        emit runtimeDataSend();
        return;
    }
    auto* request = new DownloadManager();
    request->requestTag = batch.tag;
    connect(request, &DownloadManager::downloadReady, this, &PlayerDaemon::onSendRuntimeData);
    request->doRequest(batch.request);
}

void PlayerDaemon::onSendRuntimeData()
{
    auto* request = qobject_cast<DownloadManager*>(sender());
    if (!request)
        return;
    const QString tag = request->requestTag;
    const bool failed = request->error;
    request->deleteLater();
    // The answer's content is not read: once it arrived, the portal has the rows.
    if (!failed)
        UsageUpload::remove(tag);
    emit runtimeDataSend();
}
