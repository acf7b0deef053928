#pragma once
// The one send queue of the share screen. It starts each operation at once and owns it until the
// result is posted; it keeps the job under its uuid while it runs and, when it fails, for a resend.
// The outcome goes to the whole app as the notification "SendBlogOperationQueueResult", whose object
// is a SendBlogQueueResult. A failed job is told in one alert, "发送失败" with the note and the
// reason of each failed network: by the screen that queued it, or by the queue when that screen is
// gone.
//
// A job's picture file is removed when the job leaves the queue. Failed jobs are kept up to the
// setting "share.max_failed_jobs"; beyond it the oldest failed job is dropped with its picture.
// Main thread only.

#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "kit/LifeGuard.h"
#include "share/send/SendBlogOperation.h"

// The notification's object.
struct SendBlogQueueResult {
  bool result = false;  // every network of the operation succeeded
  std::string note;     // the operation's result note
  std::string uuid;     // the job that ended: a screen reacts to its own jobs only
  std::string reasons;  // why each failed network failed, one "<network>：<why>\n" each
  // The networks of the job whose post went through ("tencent", "sina", "vanu", "qzone"), this
  // time or an earlier one: a screen leaves them out of a retry.
  std::set<std::string> posted;
  // The networks whose post went whole and got no answer: it may be there already, so a screen
  // leaves them out of a retry too (the user picks one again to resend it knowingly).
  std::set<std::string> mayHavePosted;
  bool failedOutright = false;  // a network surely did not post
  std::string subject;          // what was shared (SendBlogInfo::subject)

  // The alert's title: "发送失败" when a network failed, else (only outcomes unknown) "发送结果未知".
  std::string failureTitle() const;
  // The failure alert's message: the note, then the reasons.
  std::string failureMessage() const { return note + reasons; }
  // The same result named by what was shared, for telling after its screen is gone.
  SendBlogQueueResult namingSubject() const;
};

class SendBlogOperationQueue;

class SendBlogQueueDelegate {
 public:
  virtual ~SendBlogQueueDelegate() = default;
  virtual void operationDidFinish(SendBlogOperationQueue&) {}
  virtual void operationDidFail(SendBlogOperationQueue&) {}
  const kit::LifeGuard& lifeGuard() const { return guard_; }

 private:
  kit::LifeGuard guard_;
};

class SendBlogOperationQueue : public SendBlogOperationDelegate {
 public:
  static constexpr const char* kResultNotification = "SendBlogOperationQueueResult";
  static constexpr const char* kFailedTitle = "发送失败";
  static constexpr const char* kUnknownTitle = "发送结果未知";

  // The one alert of a failed job.
  static void tellFailure(const SendBlogQueueResult& result);

  static SendBlogOperationQueue& sharedInstance();

  // Starts the operation at once, on the caller's thread; a job of the same uuid is replaced.
  void addOperation(std::shared_ptr<SendBlogOperation> operation);

  void operationDidFinished(SendBlogOperation& operation) override;
  void operationDidFailed(SendBlogOperation& operation) override;

  // Shows the text in the status-bar notice and hides it 2 s later.
  void setCustomStatusBar(const std::string& message);

  // A screen that shows a job's result watches it until it ends or the screen goes. The result of
  // a job no screen watches any more (its screen was closed meanwhile) is shown by the queue, so
  // that no outcome goes unseen: a success in the status-bar notice, a failure in its one alert.
  void watch(const std::string& uuid) { watched_.insert(uuid); }
  void unwatch(const std::string& uuid) { watched_.erase(uuid); }

  const std::map<std::string, std::shared_ptr<SendBlogInfo>>& sendBlogInfos() const { return sendBlogInfos_; }
  int operationCount() const { return operationCount_; }
  std::size_t operationsHeld() const { return operations_.size(); }
  void setDelegate(kit::Guarded<SendBlogQueueDelegate> delegate) { delegate_ = delegate; }

  // Tests: forgets every job and operation (pictures stay).
  void reset();

 private:
  // Posts the result; one that no screen watches is shown here as well.
  void announce(const SendBlogQueueResult& result);
  void removeJob(std::string uuid, const std::string& keepPicture = {});  // by value: callers pass our own entries
  void keepFailedWithinBound(const std::string& uuid);
  void release(SendBlogOperation& operation);

  kit::Guarded<SendBlogQueueDelegate> delegate_;
  std::map<std::string, std::shared_ptr<SendBlogInfo>> sendBlogInfos_;
  std::deque<std::string> failedOrder_;  // uuids of failed jobs, oldest first
  std::set<std::string> watched_;        // uuids of running jobs a screen will show the end of
  std::vector<std::shared_ptr<SendBlogOperation>> operations_;
  int operationCount_ = 0;
  kit::LifeGuard guard_;
};
