#pragma once
// The replay player of the recognizer: plays the last recorded utterance from its cache file,
// "<home>/Library/PrivateData/recordcache.wav", and keeps that file through its record store.
// Playback is set up on the main thread (play may be called from any thread); the file player's
// events go to the delegate with the façade as argument.
#include <memory>
#include <string>

#include "kit/LifeGuard.h"
#include "speech/frontend/audio/ISRLocalAudioPlayer.h"
#include "speech/frontend/audio/RecordStore.h"

class ISRAudioPlayer;

class ISRAudioPlayerDelegate {
 public:
  virtual ~ISRAudioPlayerDelegate() = default;
  virtual void onStarted(ISRAudioPlayer&) {}
  virtual void onPaused(ISRAudioPlayer&) {}
  virtual void onResumed(ISRAudioPlayer&) {}
  virtual void onStopped(ISRAudioPlayer&) {}
  virtual void onFinished(ISRAudioPlayer&) {}
  virtual void onProgress(ISRAudioPlayer&, int /*percent*/) {}
  // No error text when the file could not be played at all.
  virtual void onPlayError(ISRAudioPlayer&, const std::string& /*error*/) {}
};

class ISRAudioPlayer : public ISRBaseAudioPlayerDelegate {
 public:
  ISRAudioPlayer();
  ~ISRAudioPlayer() override;

  static std::string getDirectory();
  RecordStore& recordStore() { return recordStore_; }
  // The record store's calls, by their names.
  void startSubmitAudio() { recordStore_.startSubmitAudio(); }
  void submitAudioBuffer(const char* bytes, int length) { recordStore_.submitAudioBuffer(bytes, length); }
  void endSubmitAudio() { recordStore_.endSubmitAudio(); }

  void play();
  void rePlay() { play(); }
  void pause();
  void resume();
  void stop();

  void setDelegate(ISRAudioPlayerDelegate* delegate) { delegate_ = delegate; }
  ISRLocalAudioPlayer& player() { return *player_; }

  // ISRBaseAudioPlayerDelegate
  void onStarted(ISRBaseAudioPlayer&) override;
  void onPaused(ISRBaseAudioPlayer&) override;
  void onResumed(ISRBaseAudioPlayer&) override;
  void onStopped(ISRBaseAudioPlayer&) override;
  void onFinished(ISRBaseAudioPlayer&) override;
  void onPlayError(ISRBaseAudioPlayer&, const std::string& error) override;
  void onProgress(ISRBaseAudioPlayer&, int percent) override;

 private:
  void playOnMainThread();

  std::unique_ptr<ISRLocalAudioPlayer> player_;
  RecordStore recordStore_;
  ISRAudioPlayerDelegate* delegate_ = nullptr;
  kit::LifeGuard guard_;
};
