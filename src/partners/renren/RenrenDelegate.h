#pragma once
// Who hears the outcomes of the Renren facade. Every message is optional: a delegate says which it
// answers with answers(); the facade sends only those. The default bodies do nothing.

#include <memory>

#include "kit/LifeGuard.h"
#include "partners/renren/ROError.h"
#include "partners/renren/ROResponse.h"

class Renren;

class RenrenDelegate {
 public:
  enum class Message {
    RequestDidReturnResponse,
    RequestFailWithError,
    DialogDidCancel,
    DidLogin,
    DidLogout,
    LoginFailWithError
  };

  virtual ~RenrenDelegate() = default;
  virtual bool answers(Message) const { return true; }

  virtual void renrenRequestDidReturnResponse(Renren&, const std::shared_ptr<ROResponse>&) {}
  virtual void renrenRequestFailWithError(Renren&, const ROError&) {}
  virtual void renrenDialogDidCancel(Renren&) {}
  virtual void renrenDidLogin(Renren&) {}
  virtual void renrenDidLogout(Renren&) {}
  virtual void renrenLoginFailWithError(Renren&, const ROError&) {}

  // The facade holds its delegate weakly: one that is gone is told nothing.
  const kit::LifeGuard& lifeGuard() const { return lifeGuard_; }

 private:
  kit::LifeGuard lifeGuard_;
};
