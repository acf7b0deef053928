/*
 * Loads a picture over HTTP into an inner image view and retries on a timer. setImageUrl() resets
 * the counters and calls load(); the request then ends in finished() or failed(), and failed() may
 * schedule the next load(). A generation number ties a waiting retry to the address it was made
 * for.
 */
#include "partners/renren/ROImageView.h"

#include "kit/Log.h"
#include "kit/ClockCall.h"
#include "partners/PartnerReplyLimit.h"
#include "partners/renren/RenrenSettings.h"

ROImageView::ROImageView(const kit::Rect& frame) : kit::View(frame) {
  setBackgroundColor(kit::Color::lightGrey());
  imageView_ = std::make_shared<kit::ImageView>(bounds());
  imageView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  imageView_->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  addSubview(imageView_);
}

ROImageView::~ROImageView() {
  if (imageConnection_) imageConnection_->cancel();
}

kit::ActivityIndicator& ROImageView::activityIndcator() {
  if (!activityIndcator_) {
    activityIndcator_ = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::Gray);
    activityIndcator_->setHidesWhenStopped(true);
    addSubview(activityIndcator_);
  }
  activityIndcator_->setCenter({bounds().width() / 2, bounds().height() / 2});
  return *activityIndcator_;
}

void ROImageView::setImageUrl(const std::string& url) {
  // The same address again (the user's details arrive once per request) changes nothing.
  if (url == imageUrl_) return;
  if (imageConnection_) imageConnection_->cancel();
  // A retry still waiting for the old address finds another generation when it fires and does
  // nothing.
  ++generation_;
  imageUrl_ = url;
  attempts_ = 0;
  gaveUp_ = false;
  load();
}

void ROImageView::load() {
  ++attempts_;
  activityIndcator().startAnimating();
  imageConnection_ = kit::HttpRequest::create(imageUrl_);
  imageConnection_->setCarriesNoSecret(true);  // a picture's address, with no token in it
  imageConnection_->setDeadlineSeconds(renren::settings::requestDeadlineSeconds.number());
  imageConnection_->setMaxBodyBytes(kPartnerMaxReplyBytes);
  imageConnection_->onFinished = [this](kit::HttpRequest& request) { finished(request); };
  imageConnection_->onFailed = [this](kit::HttpRequest&) { failed(); };
  imageConnection_->start(lifeGuard());
}

void ROImageView::finished(kit::HttpRequest& request) {
  activityIndcator().stopAnimating();
  // An empty or undecodable body counts as a failure even with status 200, and so uses up a try.
  if (request.responseStatusCode() == 200 && !request.responseData().empty()) {
    if (auto picture = kit::Image::decode(request.responseData())) {
      setImage(*picture);
      return;
    }
  }
  failed();
}

void ROImageView::failed() {
  if (activityIndcator_) activityIndcator_->stopAnimating();
  // A picture already shown stays, and a failed load of a newer address is then neither retried
  // nor logged.
  if (hasImage_) return;
  // load() has already counted this try: failures 1 and 2 schedule another, failure 3 gives up.
  if (attempts_ >= kMaxAttempts) {
    gaveUp_ = true;
    kit::log(kit::LogLevel::Warning, "head picture did not load after %d tries", attempts_);
    return;
  }
  // Spaced out on the kit's clock: a dead address is not asked again at once.
  kit::callAfterOnClock(lifeGuard(), retryDelay_, [this, generation = generation_] {
    if (generation == generation_ && !hasImage_) load();
  });
}

void ROImageView::setImage(const kit::Image& image) {
  hasImage_ = true;
  imageView_->setImage(image);
  imageView_->setFrame(bounds());
  setNeedsDisplay();
}

const kit::Image& ROImageView::image() const { return imageView_->image(); }
