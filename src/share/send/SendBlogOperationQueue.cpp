/*
 * Runs share operations, remembers their jobs by uuid and makes each outcome known. addOperation()
 * registers the job before starting it, because the operation may end inside send() and call
 * straight back. Both end callbacks first bring the queue's own records up to date, then tell the
 * delegate, post the notification and release the operation last. A finished job loses its entry
 * and picture, while a failed one stays for a resend until newer failures push it out.
 */
#include "share/send/SendBlogOperationQueue.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "kit/NotificationCenter.h"
#include "kit/Timer.h"
#include "kit/ui/AlertView.h"
#include "share/ShareSettings.h"
#include "ui/CustomStatusBar.h"

namespace {

std::set<std::string> postedNetworks(const SendBlogOperation& operation) {
  std::set<std::string> posted;
  for (const auto& [key, sent] : operation.blogInfo()->toSendItems)
    if (sent) posted.insert(key);
  return posted;
}

SendBlogQueueResult resultOf(const SendBlogOperation& operation, bool succeeded) {
  const SendBlogInfo& job = *operation.blogInfo();
  // The first five fields are filled by position, so their order in the struct matters here; the
  // rest are set by name.
  SendBlogQueueResult result{succeeded, operation.sendResultNote(), operation.uuid(),
                             succeeded ? std::string() : operation.failureReasons(), postedNetworks(operation)};
  result.mayHavePosted = job.mayHavePosted;
  // With "sina" and "vanu" both false and only "vanu" marked as maybe posted, Sina makes this
  // true; with both marked it stays false.
  for (const auto& [key, sent] : job.toSendItems)
    result.failedOutright = result.failedOutright || (!sent && !job.mayHavePosted.contains(key));
  result.subject = job.subject;
  return result;
}

}  // namespace

std::string SendBlogQueueResult::failureTitle() const {
  // Every network not posted is unknown: nothing failed for sure.
  return failedOutright || mayHavePosted.empty() ? SendBlogOperationQueue::kFailedTitle
                                                 : SendBlogOperationQueue::kUnknownTitle;
}

SendBlogQueueResult SendBlogQueueResult::namingSubject() const {
  // Works on a copy, so the posted result keeps its plain note.
  SendBlogQueueResult named = *this;
  if (!subject.empty()) named.note = "分享「" + subject + "」：\n" + note;
  return named;
}

SendBlogOperationQueue& SendBlogOperationQueue::sharedInstance() {
  static SendBlogOperationQueue queue;  // made once, thread-safe; never destroyed before exit
  return queue;
}

void SendBlogOperationQueue::addOperation(std::shared_ptr<SendBlogOperation> operation) {
  if (!operation) return;
  const std::string uuid = operation->uuid();
  // A resend of the same share replaces the earlier entry (its picture is the one being resent).
  removeJob(uuid, operation->blogInfo()->imagePath);
  // Raised before send(), since an operation that ends at once lowers it again from inside that
  // call.
  ++operationCount_;
  // The operation only ever sets this flag, so a resend has to clear it here.
  operation->blogInfo()->sendFailed = false;
  sendBlogInfos_[uuid] = operation->blogInfo();
  operation->setDelegate(this);
  operations_.push_back(operation);
  operation->send();
}

void SendBlogOperationQueue::operationDidFinished(SendBlogOperation& operation) {
  --operationCount_;
  // Deletes the picture too, but the operation still holds the job, so resultOf() can read it
  // below.
  removeJob(operation.uuid());
  if (auto* d = delegate_.get()) d->operationDidFinish(*this);
  announce(resultOf(operation, true));
  release(operation);
}

void SendBlogOperationQueue::operationDidFailed(SendBlogOperation& operation) {
  --operationCount_;
  operation.blogInfo()->sendFailed = true;
  // With a bound of 0 this drops the job that has just failed; its result is still told from the
  // operation's own hold on it.
  keepFailedWithinBound(operation.uuid());
  if (auto* d = delegate_.get()) d->operationDidFail(*this);
  announce(resultOf(operation, false));
  release(operation);
}

void SendBlogOperationQueue::announce(const SendBlogQueueResult& result) {
  // Taken before the notification is posted, so an observer that unwatches the job while handling
  // it does not make the queue tell the result a second time.
  const bool watched = watched_.erase(result.uuid) > 0;
  kit::NotificationCenter::defaultCenter().post(kResultNotification, result);
  if (watched) return;
  // Told with no screen of its own: it names what was shared, as the note names each network.
  const SendBlogQueueResult named = result.namingSubject();
  if (named.result)
    setCustomStatusBar(named.note);
  else
    tellFailure(named);  // the alert is the one message: no status-bar notice beside it
}

void SendBlogOperationQueue::tellFailure(const SendBlogQueueResult& result) {
  kit::AlertView::make(result.failureTitle(), result.failureMessage(), nullptr, "确定")->show();
}

void SendBlogOperationQueue::setCustomStatusBar(const std::string& message) {
  CustomStatusBar::sharedInstance().showStatusMessage(message);
  kit::callAfter(guard_, std::chrono::seconds(2), [] { CustomStatusBar::sharedInstance().hide(); });
}

void SendBlogOperationQueue::reset() {
  sendBlogInfos_.clear();
  failedOrder_.clear();
  operations_.clear();
  watched_.clear();
  operationCount_ = 0;
  delegate_ = nullptr;
}

void SendBlogOperationQueue::removeJob(std::string uuid, const std::string& keepPicture) {
  std::erase(failedOrder_, uuid);
  auto it = sendBlogInfos_.find(uuid);
  if (it == sendBlogInfos_.end()) return;
  // Copied before the erase, which may free the job that owns the path.
  const std::string picture = it->second->imagePath;
  sendBlogInfos_.erase(it);
  if (!picture.empty() && picture != keepPicture) {
    // The error_code form keeps a file that cannot be removed from throwing.
    std::error_code ignored;
    std::filesystem::remove(picture, ignored);
  }
}

void SendBlogOperationQueue::keepFailedWithinBound(const std::string& uuid) {
  // A job that fails again moves to the newest place instead of being listed twice.
  std::erase(failedOrder_, uuid);
  failedOrder_.push_back(uuid);
  // A negative setting counts as 0. With a bound of 2 and a, b held, a failure of c makes three
  // entries, so a is removed and b, c stay. The loop ends because removeJob() takes the uuid off
  // this list even when no job is stored under it.
  const auto bound = static_cast<std::size_t>(std::max<std::int64_t>(share::settings::maxFailedJobs.integer(), 0));
  while (failedOrder_.size() > bound) removeJob(failedOrder_.front());
}

void SendBlogOperationQueue::release(SendBlogOperation& operation) {
  // The operation keeps itself alive until it has returned from telling us.
  std::erase_if(operations_, [&](const auto& held) { return held.get() == &operation; });
}
