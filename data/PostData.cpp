#include "base/PlayerMainBase.h"
#include "data/DownloadManager.h"

// A server action whose reply nobody reads: the client deletes itself when it is answered.
void PlayerMainBase::postData(const QJsonObject& request)
{
    auto* dm = new DownloadManager;
    QObject::connect(dm, &DownloadManager::downloadReady, dm, &QObject::deleteLater);
    dm->doRequest(request);
}
