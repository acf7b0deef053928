/*
 * Sends named data to the speech engine on a worker thread and shows a panel while it goes. The
 * controller passes content to its uploader, shows the panel and starts the upload. The result
 * comes back through the main thread to the controller, which forwards it to its own delegate and
 * then hides the panel. Content must be set before start, because the worker uses a copy taken at
 * that moment.
 */
#include "speech/frontend/user/DataUploader.h"

#include <thread>

#include "kit/EventLoop.h"
#include "kit/Timer.h"
#include "kit/ui/ActivityIndicator.h"
#include "speech/engine/msc_api.h"
#include "speech/frontend/dialog/DialogArtwork.h"

void DataUploader::setContent(const std::string& name, const std::string& params, const std::string& data) {
  name_ = name;
  params_ = params;
  data_ = data;
}

std::pair<std::string, int> DataUploader::uploadData() const {
  // A local copy gives the engine call a writable buffer, which the const member cannot provide.
  std::string data = data_;
  int code = 0;
  const char* id =
      MSPUploadData(name_.c_str(), data.data(), static_cast<unsigned>(data.size()), params_.c_str(), &code);
  // A failed upload has no identifier, whatever the engine left behind.
  if (code != 0 || !id) return {std::string(), code};
  return {std::string(id), code};
}

void DataUploader::start() {
  // The upload blocks until the service answers: it runs on a worker, never on the main thread.
  DataUploader copy = *this;
  // Taken on the calling thread, before the worker exists, so the worker itself never has to read
  // the guard.
  const kit::LifeToken token = guard_.token();
  std::thread([copy, token, this] {
    auto [identifier, code] = copy.uploadData();
    // The delegate is looked up only here, on the main thread, so a delegate replaced during the
    // upload receives the result.
    kit::runOnMain(token, [this, identifier, code] {
      if (auto* d = delegate_.get()) d->onVoiceGrammer(identifier, code);
    });
  }).detach();
}

UpLoadView::UpLoadView(const kit::Rect& frame) : VoiceRecognizeControlBaseState(frame, nullptr, nullptr) {
  setTexts("上传中...", "", "");
  auto spinner = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::White);
  // Half the spinner's width of 30 is taken off the middle, which centres it horizontally; its top
  // sits 10 above a third of the height.
  spinner->setFrame({kWidth / 2 - 15, kHeight / 3 - 10, 30, 30});
  spinner->startAnimating();
  addSubview(spinner);
  // Cancelling only hides the view: the upload itself runs to its end.
  addButton(fullButtonRect(), "取消", dialogImage("wide_button"), dialogImage("wide_button_pressed"), {},
            [this] { hide(); });
}

void UpLoadView::draw(kit::Painter& painter, const kit::Rect& dirty) {
  // The background goes first so that the base class draws over it.
  drawPicByImage(painter, dialogImage("dialog_background"), bounds());
  VoiceRecognizeControlBaseState::draw(painter, dirty);
}

UpLoadController::UpLoadController(kit::Point origin)
    : kit::View(kit::Rect{origin.x - 10, origin.y - 5, VoiceRecognizeControlBaseState::kWidth,
                          VoiceRecognizeControlBaseState::kHeight}) {
  upLoadView_ = std::make_shared<UpLoadView>(kit::Rect{0, 0, frame().size.width, frame().size.height});
  addSubview(upLoadView_);
  dataUploader_.setDelegate(kit::Guarded<DataUploaderDelegate>(this));
  setHidden(true);
}

// Data and params come in the opposite order to the uploader's setContent; all are strings, so the
// compiler would not catch a mix-up.
void UpLoadController::setContent(const std::string& name, const std::string& data, const std::string& params) {
  dataUploader_.setContent(name, params, data);
}

void UpLoadController::show() {
  setHidden(false);
  upLoadView_->show();
}

void UpLoadController::start() {
  show();
  dataUploader_.start();
}

void UpLoadController::onVoiceGrammer(const std::string& identifier, int code) {
  if (auto* d = delegate_.get()) d->onGrammer(identifier, code);
  // Success and failure alike leave the panel up for kHideDelay after the delegate has been told.
  kit::callAfter(lifeGuard(), kHideDelay, [this] { setHidden(true); });
}
