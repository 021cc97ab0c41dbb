#pragma once

class DownloadManager;

// The answer to "getCloudSpace" as the cloud pages read it. A transport failure or a reply
// that is no JSON object reads as a refusal (status -1), so nothing of it counts as an account.
struct CloudSpaceReply
{
    int status = -1;
    int quota = 0;
    int used = 0;
    int planned = 0;
    bool plusUser = false;

    static CloudSpaceReply read(const DownloadManager* manager);
    bool accepted() const { return status == 0; }
    // Stores the figures, or "-1" three times after a refusal, so the account reads offline.
    void storeStatus() const;
};
