#pragma once
// The protocols of the Renren pay module: what the application hears (RenrenPayDelegate), what the
// pay pages tell the module (RenrenPayDialogDelegate) and what the order list asks of it
// (RenrenCheckDialogDelegate). Every message is optional; the default bodies do nothing.

#include <string>

#include "kit/LifeGuard.h"
#include "partners/renren/ROPayOrderInfo.h"

class ROPayPage;
class ROCheckPage;

// An error of the pay module: a code as text ("302" failed log-in, "303" a result that does not
// check out, a pay page's own code, or a page-load error's code) and a description.
struct ROPayError {
  std::string errorCode;
  std::string description;
};

class RenrenPayDelegate {
 public:
  virtual ~RenrenPayDelegate() = default;
  virtual void payDidSuccessWithOrder(const ROPayOrderInfo&) {}
  virtual void payDidFailWithError(const ROPayError&) {}
  virtual void repairOrderDidSuccessWithOrder(const ROPayOrderInfo&) {}
  virtual void repairOrderDidFailWithError(const ROPayError&) {}
  const kit::LifeGuard& lifeGuard() const { return lifeGuard_; }

 private:
  kit::LifeGuard lifeGuard_;
};

// From a pay page: the result it saw, with the page (which knows the order it was opened for).
class RenrenPayDialogDelegate {
 public:
  virtual ~RenrenPayDialogDelegate() = default;
  virtual void renrenDialogPaySuccess(ROPayPage&, const ROPayOrderInfo&) {}
  virtual void renrenDialogPayError(ROPayPage&, const ROPayError&) {}
  virtual void renrenDialogRepairSuccess(ROPayPage&, const ROPayOrderInfo&) {}
  virtual void renrenDialogRepairError(ROPayPage&, const ROPayError&) {}
};

class RenrenCheckDialogDelegate {
 public:
  virtual ~RenrenCheckDialogDelegate() = default;
  virtual void renrenRepairOrder(const ROPayOrderInfo&, ROCheckPage&) {}
};
