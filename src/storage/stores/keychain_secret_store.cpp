/*
 * Reads, writes and deletes secrets in the system keyring with one qtkeychain job per call. Each
 * operation awaits runJob, which turns the job's finished signal into a JobResult, and then maps
 * the error code to a return value or an exception. On the way it reports the keyring as available
 * or unavailable, except when an entry could not be deleted, which changes neither.
 */
#include "storage/stores/keychain_secret_store.h"

#include "foundation/async/promise.h"

#include <qt6keychain/keychain.h>

#include <memory>

namespace zelv {

namespace {

struct JobResult {
    QKeychain::Error error = QKeychain::NoError;
    QString errorString{};
    QString text{};
};

// Runs one job to its end; the job is deleted afterwards.
template <typename J, typename Prepare> QCoro::Task<JobResult> runJob(QString key, Prepare prepare) {
    auto* job = new J(SecretStore::kService);
    // With auto-delete on, qtkeychain would dispose of the job after it finished, and the
    // deleteLater below could reach a dead object.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    prepare(*job);
    Promise<JobResult> done;
    // Connected before start(), so the signal can't be missed. The error and text are copied out
    // while the job still exists; for write and delete jobs the cast gives null and the text stays
    // empty.
    QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job* j) mutable {
        JobResult r{j->error(), j->errorString(), {}};
        if (auto* reader = qobject_cast<QKeychain::ReadPasswordJob*>(j);
            reader && r.error == QKeychain::NoError)
            r.text = reader->textData();
        done.complete(std::move(r));
    });
    job->start();
    JobResult result = co_await done.future();
    // Not a plain delete, since this coroutine may be resumed from inside the job's own finished
    // signal.
    job->deleteLater();
    co_return result;
}

// A blank or whitespace-only message is replaced by the numeric error code.
QString describe(const JobResult& r) {
    return r.errorString.trimmed().isEmpty() ? QStringLiteral("keyring error %1").arg(int(r.error))
                                             : r.errorString;
}

} // namespace

QCoro::Task<SecretRead> KeychainSecretStore::readEntry(QString key) {
    JobResult r = co_await runJob<QKeychain::ReadPasswordJob>(key, [](QKeychain::ReadPasswordJob&) {});
    if (r.error == QKeychain::NoError) {
        reportAvailable();
        co_return SecretRead{r.text, false};
    }
    // A missing entry is still an answer from a working keyring, so it must not be reported as
    // unavailable.
    if (r.error == QKeychain::EntryNotFound) {
        reportAvailable();
        co_return SecretRead{};
    }
    reportUnavailable(describe(r));
    co_return SecretRead{std::nullopt, true};
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString value) {
    JobResult r = co_await runJob<QKeychain::WritePasswordJob>(
        key, [value](QKeychain::WritePasswordJob& j) { j.setTextData(value); });
    if (r.error != QKeychain::NoError) throw SecureStorageUnavailableError(reportUnavailable(describe(r)));
    reportAvailable();
}

QCoro::Task<> KeychainSecretStore::remove(QString key) {
    JobResult r = co_await runJob<QKeychain::DeletePasswordJob>(key, [](QKeychain::DeletePasswordJob&) {});
    // Deleting an absent entry counts as success, so a removal can be repeated.
    if (r.error == QKeychain::NoError || r.error == QKeychain::EntryNotFound) {
        reportAvailable();
        co_return;
    }
    if (r.error == QKeychain::CouldNotDeleteEntry)
        throw SecretStoreError(QStringLiteral("Cannot delete a secure entry: ") + describe(r));
    throw SecureStorageUnavailableError(reportUnavailable(describe(r)));
}

} // namespace zelv
