#pragma once
#include <QByteArray>
#include <QString>

#include <functional>

// A journal file of the data folder, open and locked (an exclusive flock) for as long as this
// lives; not valid when there is none (or it cannot be opened). Only a regular file of the
// user's is taken, never a link. Whoever rewrites it replaces it whole (written beside it,
// flushed, renamed over it), so a death mid-way leaves the old file or the new one.
class LockedFile
{
public:
    LockedFile(const QString& path, bool create);
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    bool valid() const { return m_fd >= 0; }
    bool created() const { return m_created; }
    QString errorText() const;

    // Reads the file a piece at a time, line by line, in order: each line of at most maxBytes
    // (without its line break) to line, whole false for a last one without its line break; a
    // longer one is never held whole, only its length goes to tooLong.
    void readLines(int maxBytes, const std::function<void(const QByteArray& text, bool whole)>& line,
                   const std::function<void(qint64 length)>& tooLong) const;
    // Appends bytes as a line of their own (after a torn last line too).
    bool append(const QByteArray& bytes);
    // Flushes what was written to disk.
    bool sync();
    // The file becomes these bytes. Empty: cut in place (nothing is left to lose). Else written
    // beside it, flushed and renamed over it; this handle keeps the old file, whose lock goes
    // with it, and whoever waits for that lock opens the new one.
    bool replaceWith(const QByteArray& bytes);

    // Flushes the folder of path (a new or renamed file's name).
    static void syncFolder(const QString& path);

private:
    bool fail();
    void close();

    QString m_path;
    int m_fd = -1;
    int m_error = 0;
    bool m_created = false;
};
