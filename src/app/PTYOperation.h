#pragma once
// Operations for a version check run on an operation queue (kit::OperationQueue): PTYOperation
// hands its user info back to its delegate; PTYCheckVersionOperation asks the recipe service's text
// version check whether a newer version exists and tells its delegate the offered version.
//
// Both run on the queue's worker; the delegate is called on the main thread, and not at all once it
// is gone or the operation was cancelled.

#include <map>
#include <string>

#include "kit/Background.h"
#include "kit/Guarded.h"
#include "kit/OperationQueue.h"

namespace app {

using UserInfo = std::map<std::string, std::string>;

class PTYOperationDelegate {
 public:
  virtual ~PTYOperationDelegate() = default;
  virtual void operationDidFinish(const UserInfo& /*userInfo*/) {}
};

class PTYCheckVersionDelegate {
 public:
  virtual ~PTYCheckVersionDelegate() = default;
  virtual void softwareVersionUpdate(const std::string& /*version*/) {}
};

class PTYOperation {
 public:
  PTYOperation(UserInfo userInfo, kit::Guarded<PTYOperationDelegate> delegate)
      : userInfo_(std::move(userInfo)), delegate_(delegate) {}

  void main(const kit::CancelFlag& cancelled);
  kit::CancelFlag addTo(kit::OperationQueue& queue);

  const UserInfo& userInfo() const { return userInfo_; }
  void setUserInfo(UserInfo info) { userInfo_ = std::move(info); }
  kit::Guarded<PTYOperationDelegate> delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<PTYOperationDelegate> d) { delegate_ = d; }

 private:
  UserInfo userInfo_;
  kit::Guarded<PTYOperationDelegate> delegate_;
};

class PTYCheckVersionOperation {
 public:
  explicit PTYCheckVersionOperation(UserInfo userInfo) : userInfo_(std::move(userInfo)) {}

  // The request address for the version in the user defaults' "softwareVersion".
  static std::string checkUrl(const std::string& version);
  void main(const kit::CancelFlag& cancelled);
  kit::CancelFlag addTo(kit::OperationQueue& queue);

  const UserInfo& userInfo() const { return userInfo_; }
  void setUserInfo(UserInfo info) { userInfo_ = std::move(info); }
  kit::Guarded<PTYCheckVersionDelegate> delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<PTYCheckVersionDelegate> d) { delegate_ = d; }

 private:
  UserInfo userInfo_;
  kit::Guarded<PTYCheckVersionDelegate> delegate_;
};

}  // namespace app
