/*
 * Talks to the desktop keyring through QtKeychain jobs, which report their end by a signal. read
 * and writeConfirmed make a job blocking by way of finishWithin and delete it themselves once it
 * is done; write and remove start theirs and return at once, and those jobs delete themselves.
 * Without an application object none of them starts a job.
 */
#include "data/QtKeychainBackend.h"

#include "base/PlayerDaemonBase.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <qt5keychain/keychain.h>

namespace {
// Runs a job (not auto-deleted) and waits for it within the bound; false when it did not finish
// in time (a keyring that does not answer counts as none; the job cleans up after itself later).
bool finishWithin(QKeychain::Job* job, int ms)
{
    // The loop is also the context of the connection below, so both end with this call and a late
    // job cannot reach the locals captured by reference.
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    job->start();
    // A job may finish inside start(). A quit() before exec() has no effect, so entering the loop
    // then would wait out the whole bound.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished)
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
    return finished;
}
}

QString QtKeychainBackend::serviceName()
{
    return QStringLiteral("kalvoro-Player");
}

KeyringBackend::ReadStatus QtKeychainBackend::read(const QString& key, QString* value)
{
    if (!QCoreApplication::instance())
        return ReadStatus::Unavailable;
    auto* job = new QKeychain::ReadPasswordJob(serviceName());
    // The error and the text are read after the job has finished, so it must not delete itself.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    if (!finishWithin(job, ReadTimeoutMs))
        return ReadStatus::Unavailable;
    // Errors other than a missing entry stay Unavailable, so NotFound really means that the
    // keyring answered.
    ReadStatus status = ReadStatus::Unavailable;
    if (job->error() == QKeychain::NoError) {
        *value = job->textData();
        status = ReadStatus::Found;
    } else if (job->error() == QKeychain::EntryNotFound) {
        status = ReadStatus::NotFound;
    }
    job->deleteLater();
    return status;
}

void QtKeychainBackend::write(const QString& key, const QString& value)
{
    if (!QCoreApplication::instance())
        return;
    auto* job = new QKeychain::WritePasswordJob(serviceName());
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(value);
    QObject::connect(job, &QKeychain::Job::finished, [key](QKeychain::Job* j) {
        if (j->error() != QKeychain::NoError)
            PlayerDaemonBase::AddToLog(QStringLiteral("Keyring: could not store %1 (%2), kept for this session only")
                                           .arg(key, j->errorString()));
    });
    job->start();
}

bool QtKeychainBackend::writeConfirmed(const QString& key, const QString& value)
{
    if (!QCoreApplication::instance())
        return false;
    auto* job = new QKeychain::WritePasswordJob(serviceName());
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(value);
    // After a timeout the job goes on and may still store the value: false means unconfirmed, not
    // unwritten.
    if (!finishWithin(job, ReadTimeoutMs))
        return false;
    const bool stored = job->error() == QKeychain::NoError;
    job->deleteLater();
    return stored;
}

void QtKeychainBackend::remove(const QString& key)
{
    if (!QCoreApplication::instance())
        return;
    auto* job = new QKeychain::DeletePasswordJob(serviceName());
    job->setInsecureFallback(false);
    job->setKey(key);
    job->start();
}
