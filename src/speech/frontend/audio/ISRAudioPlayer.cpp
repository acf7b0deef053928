/*
 * Plays the stored recording through an inner local player and relays that player's events to its
 * own delegate. Starting is passed to the main thread, while pause, resume and stop act on the
 * inner player directly on the caller's thread. The file played is the one recordStore_ names, set
 * up from getDirectory.
 */
#include "speech/frontend/audio/ISRAudioPlayer.h"

#include <filesystem>

#include "kit/EventLoop.h"
#include "kit/Paths.h"
#include "speech/frontend/support/LogManager.h"

ISRAudioPlayer::ISRAudioPlayer() : player_(std::make_unique<ISRLocalAudioPlayer>()), recordStore_(getDirectory()) {
  player_->setBaseAudioPlayerDelegate(this);
}

// The inner player holds a plain pointer to this object and is destroyed after this body, so the
// pointer is withdrawn first.
ISRAudioPlayer::~ISRAudioPlayer() { player_->setBaseAudioPlayerDelegate(nullptr); }

std::string ISRAudioPlayer::getDirectory() {
  const std::filesystem::path folder = kit::Paths::documents().parent_path() / "Library" / "PrivateData";
  std::error_code ec;
  // The error_code form does not throw when the folder cannot be made; the path is returned either
  // way.
  std::filesystem::create_directories(folder, ec);
  return (folder / "recordcache.wav").string();
}

// Gives the caller no result; the outcome of the start reaches the delegate as onStarted or
// onPlayError.
void ISRAudioPlayer::play() {
  kit::runOnMain(guard_, [this] { playOnMainThread(); });
}

void ISRAudioPlayer::playOnMainThread() {
  const int result = player_->play(recordStore_.path());
  if (!delegate_) return;
  // A nonzero result is reported with an empty text, so the delegate learns that the start failed
  // but not the code.
  if (result != 0)
    delegate_->onPlayError(*this, {});
  else
    delegate_->onStarted(*this);
}

// Here, as in resume and stop, a failure is only logged and the delegate is not told by this call.
void ISRAudioPlayer::pause() {
  if (const int r = player_->pause(); r != 0) LogManager::showLog("replay pause failed: %d", r);
}

void ISRAudioPlayer::resume() {
  if (const int r = player_->resume(); r != 0) LogManager::showLog("replay resume failed: %d", r);
}

void ISRAudioPlayer::stop() {
  if (const int r = player_->stop(); r != 0) LogManager::showLog("replay stop failed: %d", r);
}

// This and the handlers below replace the sender with this object, so the delegate does not see
// the inner player.
void ISRAudioPlayer::onStarted(ISRBaseAudioPlayer&) {
  if (delegate_) delegate_->onStarted(*this);
}
void ISRAudioPlayer::onPaused(ISRBaseAudioPlayer&) {
  if (delegate_) delegate_->onPaused(*this);
}
void ISRAudioPlayer::onResumed(ISRBaseAudioPlayer&) {
  if (delegate_) delegate_->onResumed(*this);
}
void ISRAudioPlayer::onStopped(ISRBaseAudioPlayer&) {
  if (delegate_) delegate_->onStopped(*this);
}
void ISRAudioPlayer::onFinished(ISRBaseAudioPlayer&) {
  if (delegate_) delegate_->onFinished(*this);
}
void ISRAudioPlayer::onPlayError(ISRBaseAudioPlayer&, const std::string& error) {
  if (delegate_) delegate_->onPlayError(*this, error);
}
void ISRAudioPlayer::onProgress(ISRBaseAudioPlayer&, int percent) {
  if (delegate_) delegate_->onProgress(*this, percent);
}
