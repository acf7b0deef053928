#pragma once
// The pull-to-refresh header that sits above a table's first row (at y = -height): it tells the user
// to pull, then to let go, then that the list is loading, with the time of the last refresh under
// it. The owner drives it from its scroll callbacks: followDrag() while the finger moves,
// beginLoading() when a drag ends far enough down, endLoading() when the reload is over.

#include <memory>
#include <string>

#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

namespace kit {

class ScrollView;

// The numbers are the states' values as list screens know them.
enum class RefreshState { Pulling = 0, Normal = 1, Loading = 2 };

class RefreshTableHeaderView : public View {
 public:
  // How far above the top the content must be pulled to refresh, and the inset kept while loading.
  static constexpr double kTriggerHeight = 65;
  static constexpr const char* kNormalText = "下拉可以刷新";
  static constexpr const char* kPullingText = "松开即可刷新";
  static constexpr const char* kLoadingText = "加载中...";

  explicit RefreshTableHeaderView(const Rect& frame);

  RefreshState state() const { return state_; }
  void setState(RefreshState state);

  // While the user drags: normal -> pulling once the offset passes the trigger, and back.
  void followDrag(double offsetY);
  // Whether a drag that ends at this offset refreshes (at or beyond the trigger).
  static bool shouldRefresh(double offsetY) { return offsetY <= -kTriggerHeight; }
  // Loading state, the table held open by the trigger height (0.2 s).
  void beginLoading(ScrollView& table);
  // Normal state, the table's top inset back to 0 (0.3 s), the last-refresh time stamped.
  void endLoading(ScrollView& table);

  // "最后更新: yyyy-MM-dd HH:mm" of the kit clock's now.
  void refreshLastUpdatedDate();

  Label& statusLabel() { return *statusLabel_; }
  Label& lastUpdatedLabel() { return *lastUpdatedLabel_; }

  void describe(std::string& out) const override;

 private:
  std::shared_ptr<Label> statusLabel_;
  std::shared_ptr<Label> lastUpdatedLabel_;
  std::shared_ptr<ImageView> arrow_;
  std::shared_ptr<ActivityIndicator> spinner_;
  RefreshState state_ = RefreshState::Normal;
};

}  // namespace kit
