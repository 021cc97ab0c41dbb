#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A second Unix user for tests that run as root (root passes every folder's permissions, so only
// a peer of another user shows what a server refuses). Made by the constructor, removed by the
// destructor, with a folder of its own: home/ and runtime/ (0700) owned by the user, and room
// for copies of programs it may run.
class OtherUser
{
public:
    explicit OtherUser(const QString& prefix);
    ~OtherUser();
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    // False with a reason when the user could not be made (not root, no useradd).
    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    QString name() const { return m_name; }
    QString uid() const { return m_uid; }
    QString home() const { return m_base.path() + QStringLiteral("/home"); }
    QString runtime() const { return m_base.path() + QStringLiteral("/runtime"); }
    QString base() const { return m_base.path(); }

    // A copy of a program in the base folder that the user may run; empty on failure.
    QString copyProgram(const QString& program, const QString& fileName = QString()) const;
    // The environment with HOME, the XDG folders and XDG_RUNTIME_DIR of the user.
    QProcessEnvironment environment(QProcessEnvironment env) const;
    // Program and arguments that run program as the user: setpriv with its ids, no groups.
    QString launcher() const { return QStringLiteral("setpriv"); }
    QStringList launcherArguments(const QString& program, const QStringList& args) const;

private:
    QString m_name;
    QString m_uid;
    QString m_gid;
    QString m_error;
    QTemporaryDir m_base;
    bool m_created = false;
};
