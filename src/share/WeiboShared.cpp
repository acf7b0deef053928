#include "share/WeiboShared.h"

WeiboShared& WeiboShared::sharedData() {
  // A function-local static: made once, under the compiler's lock, and never destroyed before exit.
  static WeiboShared* instance = new WeiboShared();
  return *instance;
}

void WeiboShared::clear() {
  keyword_.reset();
  content_.reset();
  sharePicName_ = kClearedSharePicName;
  topicId_.reset();
  topicTitle_.reset();
  foodSendSourceType_ = 2;
  atfriends_.reset();
  needSaveImage_ = false;
  lastBeautyType_.reset();
}
