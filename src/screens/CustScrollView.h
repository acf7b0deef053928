#pragma once
// The dimming overlay the search screens lay over their content while the search field is edited:
// any touch on it asks the delegate to end the editing.

#include "kit/ui/Guarded.h"
#include "kit/ui/View.h"

class CustScrollViewDelegate {
 public:
  virtual ~CustScrollViewDelegate() = default;
  virtual void custScrollViewDismissSearchBar() {}
};

class CustScrollView : public kit::View {
 public:
  explicit CustScrollView(const kit::Rect& frame = {}) : kit::View(frame) {}

  kit::Guarded<CustScrollViewDelegate> delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<CustScrollViewDelegate> delegate) { delegate_ = delegate; }

  void touchesBegan(const kit::Touch& touch) override;

 private:
  kit::Guarded<CustScrollViewDelegate> delegate_;
};
