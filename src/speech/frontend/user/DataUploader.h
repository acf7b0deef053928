#pragma once
// Uploads a named piece of user data (a grammar) for the logged-in user and reports the identifier
// the service gives it, and the small panel that shows the upload. The upload runs on a worker; its
// report comes back on the main thread. The uploader does not log in itself.
#include <memory>
#include <string>

#include "kit/Guarded.h"
#include "kit/LifeGuard.h"
#include "speech/frontend/dialog/VoiceRecognizeControlBaseState.h"

class DataUploaderDelegate {
 public:
  virtual ~DataUploaderDelegate() = default;
  // identifier is empty when the upload failed (code says why).
  virtual void onVoiceGrammer(const std::string& /*identifier*/, int /*code*/) {}
};

class DataUploader {
 public:
  void setContent(const std::string& name, const std::string& params, const std::string& data);
  // Starts the upload on a worker; onVoiceGrammer follows on the main thread.
  void start();
  // The upload itself, on the calling thread: (identifier, code).
  std::pair<std::string, int> uploadData() const;
  void setDelegate(kit::Guarded<DataUploaderDelegate> delegate) { delegate_ = delegate; }
  const kit::LifeGuard& lifeGuard() const { return guard_; }

 private:
  std::string name_, params_, data_;
  kit::Guarded<DataUploaderDelegate> delegate_;
  kit::LifeGuard guard_;
};

class UpLoadControllerDelegate {
 public:
  virtual ~UpLoadControllerDelegate() = default;
  virtual void onGrammer(const std::string& /*identifier*/, int /*code*/) {}
};

class UpLoadView : public VoiceRecognizeControlBaseState {
 public:
  explicit UpLoadView(const kit::Rect& frame);
  void draw(kit::Painter& painter, const kit::Rect& dirty) override;
};

class UpLoadController : public kit::View, public DataUploaderDelegate {
 public:
  static constexpr auto kHideDelay = std::chrono::seconds(2);

  explicit UpLoadController(kit::Point origin);
  void setContent(const std::string& name, const std::string& data, const std::string& params);
  void show();
  void start();
  void display() { setHidden(true); }
  void setDelegate(kit::Guarded<UpLoadControllerDelegate> delegate) { delegate_ = delegate; }
  UpLoadView& upLoadView() { return *upLoadView_; }

  void onVoiceGrammer(const std::string& identifier, int code) override;

 private:
  DataUploader dataUploader_;
  std::shared_ptr<UpLoadView> upLoadView_;
  kit::Guarded<UpLoadControllerDelegate> delegate_;
};
