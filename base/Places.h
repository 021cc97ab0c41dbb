#pragma once
#include <QString>

// Where the program keeps its files on Linux. Every folder returned exists
// (created with all missing parents) unless the caller asked only for a path.
class Places
{
public:
    // GenericDataLocation/kalvoro-Player, mode 0700.
    static QString dataFolder();
    // The database file inside the data folder.
    static QString databasePath();
    // interfaceOut/daemon.log below the data folder (the folder is created on first log).
    static QString logFilePath();
    // $XDG_RUNTIME_DIR when it is a folder of the user's that nobody else may enter, else a 0700
    // folder of the user's below the temp folder (when that name is taken by someone else, a
    // folder "run" in the data folder).
    static QString runtimeFolder();
    // Full path of a local socket name in the runtime folder.
    static QString socketPath(const QString& name);
    // The lock that keeps one recorder per user, in the data folder.
    static QString recorderLockPath();
    // Folder of the running executable.
    static QString applicationFolder();

    // The runtime folder when the temp folder's name is taken: "run" in the data folder.
    static QString fallbackRuntimeFolder();
    // A real folder (no link) of this user that nobody else may enter.
    static bool isPrivateFolder(const QString& path);
    // Creates the folder with all missing parents; applies the mode to the last level when given (e.g. 0700).
    static bool ensureFolder(const QString& path, int mode = -1);

    static constexpr const char* GuiSocketName = "kalvoro-Zurovo4Halvana";
    static constexpr const char* DaemonSocketName = "kalvoro-Zurovo4DaemonHalvana";
};
