/*
 * Stores, reads and deletes secrets in the desktop's Secret Service and probes whether one is
 * running, holding the caller only for a limited time. Each operation copies its arguments into a
 * function that runs on a fresh detached thread, where a QtKeychain job turns a local event loop
 * until it finishes. The outcome returns through a promise, and the caller's side maps it to a
 * Result. No answer within the limit is a Timeout, and a missing entry is judged by each operation
 * in its own way.
 */
#include "kit/qt/SecretService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <qt6keychain/keychain.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "kit/qt/Convert.h"

namespace kit::secretService {
namespace {

constexpr auto kProbeLimit = std::chrono::milliseconds(500);
constexpr auto kCallLimit = std::chrono::seconds(5);

// Runs fn on a detached worker and waits up to `limit`; a worker that overruns is left to finish
// alone (it owns everything it touches).
template <typename T>
std::optional<T> onWorker(std::function<T()> fn, std::chrono::milliseconds limit) {
  // Shared with the worker because the caller may give up and return first; the worker must still
  // have a promise to fulfil.
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  std::thread([promise, fn = std::move(fn)] { promise->set_value(fn()); }).detach();
  if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return future.get();
}

// One QtKeychain job, run to its end inside a local event loop on the current (worker) thread.
struct JobOutcome {
  QKeychain::Error error = QKeychain::NoError;
  std::string message;
  std::string secret;
};

// The caller keeps the job on its stack, so auto-delete has to be off or QtKeychain would delete
// it as well. The secret is left empty here, as only a read job has one to give.
JobOutcome runJob(QKeychain::Job& job) {
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.setAutoDelete(false);
  job.start();
  loop.exec();
  return JobOutcome{job.error(), fromQString(job.errorString()), {}};
}

// Writing, reading and removing all name the service here, so they meet the same entry. Another
// prefix would hide secrets already stored.
QString serviceName(const std::string& service) { return toQString("lumora." + service); }

}  // namespace

bool available() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Without a bus address or a Qt application the answer is no at once, with no thread started.
  if (!address || !*address || !QCoreApplication::instance()) return false;
  auto answer = onWorker<bool>(
      [] {
        // Connecting is left to the worker too, since a stuck bus can block there as well as in
        // the query.
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface()) return false;
        return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
      },
      kProbeLimit);
  // A probe that overruns counts as no service.
  return answer.value_or(false);
}

Result<void> write(const std::string& service, const std::string& account, const std::string& secret) {
  auto outcome = onWorker<JobOutcome>(
      [service, account, secret] {
        QKeychain::WritePasswordJob job(serviceName(service));
        job.setKey(toQString(account));
        job.setBinaryData(toQByteArray(secret));
        return runJob(job);
      },
      kCallLimit);
  // A timeout does not mean that nothing was stored: the worker carries on and may still complete
  // the write.
  if (!outcome) return fail(ErrorCode::Timeout, "secret service did not answer");
  if (outcome->error != QKeychain::NoError) return fail(ErrorCode::Io, "secret service: " + outcome->message);
  return {};
}

Result<std::string> read(const std::string& service, const std::string& account) {
  auto outcome = onWorker<JobOutcome>(
      [service, account] {
        QKeychain::ReadPasswordJob job(serviceName(service));
        job.setKey(toQString(account));
        JobOutcome result = runJob(job);
        // Taken while the job still exists, and whether or not it succeeded; the error checks
        // below keep a failed read's value from being returned.
        result.secret = fromQByteArray(job.binaryData());
        return result;
      },
      kCallLimit);
  if (!outcome) return fail(ErrorCode::Timeout, "secret service did not answer");
  // Tested ahead of the general error, so callers can tell an absent secret from a failing
  // service.
  if (outcome->error == QKeychain::EntryNotFound) return fail(ErrorCode::NotFound, "no secret stored");
  if (outcome->error != QKeychain::NoError) return fail(ErrorCode::Io, "secret service: " + outcome->message);
  return outcome->secret;
}

Result<void> remove(const std::string& service, const std::string& account) {
  auto outcome = onWorker<JobOutcome>(
      [service, account] {
        QKeychain::DeletePasswordJob job(serviceName(service));
        job.setKey(toQString(account));
        return runJob(job);
      },
      kCallLimit);
  if (!outcome) return fail(ErrorCode::Timeout, "secret service did not answer");
  // Removing an entry that is not there succeeds, so a removal can be repeated.
  if (outcome->error != QKeychain::NoError && outcome->error != QKeychain::EntryNotFound)
    return fail(ErrorCode::Io, "secret service: " + outcome->message);
  return {};
}

}  // namespace kit::secretService
