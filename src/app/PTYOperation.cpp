/*
 * Runs two kinds of operation on a queue's worker and passes their outcome to a delegate on the
 * main thread. addTo queues a copy of the operation, whose main does the work and then posts the
 * delegate call. Cancellation is tested at the start, after the blocking request and once more
 * just before the delegate is called.
 */
#include "app/PTYOperation.h"

#include <memory>
#include <vector>

#include "app/AppSettings.h"
#include "kit/EventLoop.h"
#include "kit/HttpRequest.h"
#include "kit/UserDefaults.h"
#include "model/StringHelper.h"
#include "net/NetworkUtils.h"

namespace app {
namespace {

std::vector<std::string> splitFields(const std::string& text) {
  // Starting with one empty field means the count is the number of bars plus one: "0|1|2.0" gives
  // three fields, and an empty text gives one.
  std::vector<std::string> fields(1);
  for (char c : text) {
    if (c == '|')
      fields.emplace_back();
    else
      fields.back() += c;
  }
  return fields;
}

}  // namespace

void PTYOperation::main(const kit::CancelFlag& cancelled) {
  if (cancelled.isCancelled()) return;
  const kit::Guarded<PTYOperationDelegate> delegate = delegate_;
  kit::runOnMain(delegate.token(), [delegate, info = userInfo_, cancelled] {
    // Tested again on the main thread, since the delegate can go or a cancel can arrive while this
    // call waits its turn.
    if (auto* d = delegate.get(); d && !cancelled.isCancelled()) d->operationDidFinish(info);
  });
}

kit::CancelFlag PTYOperation::addTo(kit::OperationQueue& queue) {
  // The queue works on a shared copy, so the original may be destroyed, and later setDelegate or
  // setUserInfo calls on it do not reach the queued run.
  auto self = std::make_shared<PTYOperation>(*this);
  return queue.add([self](const kit::CancelFlag& cancelled) { self->main(cancelled); });
}

std::string PTYCheckVersionOperation::checkUrl(const std::string& version) {
  return NetworkUtils::creatRequestWWAN(app::settings::versionCheckFolder.string() +
                                        "/update_check.php?cid=cook_iphone&vid=" + URLEncodedString(version));
}

void PTYCheckVersionOperation::main(const kit::CancelFlag& cancelled) {
  if (cancelled.isCancelled()) return;
  const std::string version = kit::UserDefaults::standard().stringForKey("softwareVersion");
  auto reply = kit::HttpRequest::create(checkUrl(version))->startSynchronous();
  if (!reply || reply->status != 200 || cancelled.isCancelled()) return;
  // "<result>|<1 when newer>|<version>"; fewer fields is no update.
  const std::vector<std::string> fields = splitFields(reply->body);
  // "0|1|2.0" goes on with "2.0"; "0|0|2.0" and "0|1" stop here.
  if (fields.size() < 3 || longValue(fields[1]) != 1) return;
  const std::string offered = fields[2];
  kit::UserDefaults& defaults = kit::UserDefaults::standard();
  const std::string key = "serv_" + offered;
  // Each offered version has its own switch, such as "serv_2.0". It is set to true only when
  // absent, so a stored false survives and silences that version.
  if (!defaults.hasValue(key)) defaults.set(key, true);
  if (!defaults.boolForKey(key)) return;
  const kit::Guarded<PTYCheckVersionDelegate> delegate = delegate_;
  kit::runOnMain(delegate.token(), [delegate, offered, cancelled] {
    if (auto* d = delegate.get(); d && !cancelled.isCancelled()) d->softwareVersionUpdate(offered);
  });
}

kit::CancelFlag PTYCheckVersionOperation::addTo(kit::OperationQueue& queue) {
  auto self = std::make_shared<PTYCheckVersionOperation>(*this);
  return queue.add([self](const kit::CancelFlag& cancelled) { self->main(cancelled); });
}

}  // namespace app
