/*
 * Translates player states into delegate events and error codes into texts for the user. The
 * delegate is held weakly and looked up for each event, so one that has been destroyed simply gets
 * none.
 */
#include "speech/frontend/audio/BaseAudioPlayer.h"

#include "speech/frontend/support/LogManager.h"

void BaseAudioPlayer::setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate) {
  std::lock_guard lock(delegateMutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<AudioPlayerDelegate> BaseAudioPlayer::delegate() const {
  std::lock_guard lock(delegateMutex_);
  return delegate_.lock();
}

void BaseAudioPlayer::setPlayStatus(int status) {
  LogManager::showLog("BaseAudioPlayer setPlayStatus : %d", status);
  // The local pointer keeps the delegate alive through the callback, and delegateMutex_ is already
  // free, so the callback may call setDelegate.
  auto d = delegate();
  if (!d) return;
  switch (status) {
    case kPlayPlaying:
      d->onPlaying(*this);
      break;
    case kPlayBuffering:
      d->onBuffering(*this);
      break;
    case kPlayPaused:
      d->onPaused(*this);
      break;
    case kPlayStopped:
      d->onFinished(*this);
      break;
    default:
      break;
  }
}

void BaseAudioPlayer::errorOccurred(int code) {
  if (auto d = delegate()) d->onPlayError(*this, code);
}

std::string BaseAudioPlayer::descriptionForErrorCode(int code) {
  if (code == 1 || code == 12) return "您选择的歌曲文件不存在，请重新选择。";
  if (code == 13) return "您选择的歌曲格式不支持，请重新选择。";
  if (code == 2) return "网络异常，请重新尝试。";
  if (code == 3) return "内存不足。";
  // Code 16 gets the system error text; 14 lies between the two ranges and gets the unknown-error
  // text.
  if ((code >= 4 && code <= 11) || (code >= 15 && code <= 26)) return "系统出错，播放失败。";
  return "未知错误。";
}
