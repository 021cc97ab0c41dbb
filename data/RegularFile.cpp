/*
 * Deletes a file through lstat() and unlink() on the same encoded path; a failed unlink() also
 * returns false.
 */
#include "data/RegularFile.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

bool RegularFile::remove(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return ::unlink(native.constData()) == 0;
}
