#pragma once
// The synthesis player: keeps an utterance's PCM, piece by piece, behind a streamed WAV header and
// feeds it, in order, to a StreamAudioPlayer from an enqueue thread while it arrives; the kept
// utterance can be replayed from memory. Forwards the stream player's events to its delegate, the
// progress as the fraction of the utterance's audio bytes played so far.
//
// Threads: play, rePlay, pause, resume, stop and the setters on the caller's thread; appendData on
// the synthesizer's engine threads; the enqueue thread is this object's own (one per play or
// replay; an older one ends at its next look). The kept pieces are behind piecesMutex_.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "speech/frontend/audio/BaseAudioPlayer.h"
#include "speech/frontend/audio/RecordStore.h"

class StreamAudioPlayer;

// One piece of an utterance; an empty one marks its end.
struct PlayBuffer {
  std::string bytes;
};

class AudioPlayerManager : public AudioPlayerDelegate, public std::enable_shared_from_this<AudioPlayerManager> {
 public:
  static constexpr std::size_t kPieceBytes = 2048;

  static std::shared_ptr<AudioPlayerManager> create();
  ~AudioPlayerManager() override;

  // A new utterance: starts the stream player and the enqueue thread. Refused (NO, the kept
  // utterance untouched) unless the stream player is stopped.
  bool play();
  // Plays the kept utterance again from its header, when the stream player is stopped.
  bool rePlay();
  void pause();
  void resume();
  void stop();
  // Appends audio (the header first); 0 bytes append the end marker.
  bool appendData(const char* bytes, unsigned length);
  void setSample(int rate);
  int setVolume(float volume);

  bool getPlayerFailed() const;
  bool getPlayerThreadStatus() const { return submitRun_.load(); }
  int getStatus() const;
  // The kept pieces (header, audio pieces, end marker) and their byte count, header included.
  std::vector<PlayBuffer> audioQueueArray() const;
  std::uint32_t hasBufferSize() const;
  std::shared_ptr<StreamAudioPlayer> streamPlayer() const { return player_; }

  // The record store on "<temporary folder>/recordcache.wav" (nothing in the app feeds it).
  static std::string getDirectory();
  RecordStore& recordStore() { return recordStore_; }

  void setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate);

  // AudioPlayerDelegate (from the stream player)
  void onBuffering(BaseAudioPlayer&) override;
  void onProgress(BaseAudioPlayer&, float bytesQueued) override;
  void onPlaying(BaseAudioPlayer&) override;
  void onPlayError(BaseAudioPlayer&, int code) override;
  void onPaused(BaseAudioPlayer&) override;
  void onFinished(BaseAudioPlayer&) override;

 private:
  AudioPlayerManager();
  void appendBuffer(const char* bytes, unsigned length);
  void writeHeader();
  void startEnqueueThread();
  void enqueueBuffer(std::uint64_t generation, std::uint64_t playback);
  std::shared_ptr<AudioPlayerDelegate> delegate() const;

  std::shared_ptr<StreamAudioPlayer> player_;
  RecordStore recordStore_;

  mutable std::mutex piecesMutex_;
  std::condition_variable piecesChanged_;
  std::vector<PlayBuffer> pieces_;
  bool firstPlay_ = true;
  std::uint32_t hasBufferSize_ = 0;
  int sample_ = 16000;

  std::atomic<bool> submitRun_{false};
  std::atomic<std::uint64_t> generation_{0};

  mutable std::mutex delegateMutex_;
  std::weak_ptr<AudioPlayerDelegate> delegate_;
};
