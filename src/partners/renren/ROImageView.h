#pragma once
// A picture that loads itself from a URL, with a spinner meanwhile. A load that fails or brings no
// picture is tried again a second later while no picture is shown, three tries in all; setting a
// new URL cancels the running load, so an earlier answer never shows; the same URL again changes
// nothing.

#include <chrono>
#include <memory>
#include <string>

#include "kit/HttpRequest.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/ImageView.h"

class ROImageView : public kit::View {
 public:
  static constexpr int kMaxAttempts = 3;

  explicit ROImageView(const kit::Rect& frame = {});
  ~ROImageView() override;

  const std::string& imageUrl() const { return imageUrl_; }
  void setImageUrl(const std::string& url);
  void setImage(const kit::Image& image);
  const kit::Image& image() const;
  kit::ActivityIndicator& activityIndcator();

  // Tries of the current URL so far, and whether the view stopped trying without a picture.
  int loadAttempts() const { return attempts_; }
  bool gaveUp() const { return gaveUp_; }
  void setRetryDelay(std::chrono::milliseconds delay) { retryDelay_ = delay; }

 private:
  void load();
  void finished(kit::HttpRequest& request);
  void failed();

  std::shared_ptr<kit::ImageView> imageView_;
  std::shared_ptr<kit::ActivityIndicator> activityIndcator_;
  std::string imageUrl_;
  std::shared_ptr<kit::HttpRequest> imageConnection_;
  std::chrono::milliseconds retryDelay_{1000};
  int attempts_ = 0;
  unsigned generation_ = 0;  // which URL a pending retry belongs to
  bool gaveUp_ = false;
  bool hasImage_ = false;
};
