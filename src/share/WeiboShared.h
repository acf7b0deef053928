#pragma once
// Composer values any screen can set and read, held once for the whole process. The share screen
// writes the text when editing ends and the friends picked for mentioning. Main thread only, except
// that the first sharedData() may come from any thread.

#include <optional>
#include <string>
#include <vector>

class WeiboShared {
 public:
  static constexpr const char* kInitialSharePicName = "PI000000000000000000-13-000000";
  static constexpr const char* kClearedSharePicName = "FI000000000000000000-13-000000";

  static WeiboShared& sharedData();

  // Every field back to its cleared value (the picture name and source type differ from the
  // values of a fresh instance).
  void clear();

  const std::optional<std::string>& keyword() const { return keyword_; }
  void setKeyword(std::optional<std::string> v) { keyword_ = std::move(v); }
  const std::optional<std::string>& content() const { return content_; }
  void setContent(std::optional<std::string> v) { content_ = std::move(v); }
  const std::string& sharePicName() const { return sharePicName_; }
  void setSharePicName(std::string v) { sharePicName_ = std::move(v); }
  const std::optional<std::string>& topicId() const { return topicId_; }
  void setTopicId(std::optional<std::string> v) { topicId_ = std::move(v); }
  const std::optional<std::string>& topicTitle() const { return topicTitle_; }
  void setTopicTitle(std::optional<std::string> v) { topicTitle_ = std::move(v); }
  int foodSendSourceType() const { return foodSendSourceType_; }
  void setFoodSendSourceType(int v) { foodSendSourceType_ = v; }
  // Friends picked for mentioning (their names); nullopt when none were picked.
  const std::optional<std::vector<std::string>>& atfriends() const { return atfriends_; }
  void setAtfriends(std::optional<std::vector<std::string>> v) { atfriends_ = std::move(v); }
  bool needSaveImage() const { return needSaveImage_; }
  void setNeedSaveImage(bool v) { needSaveImage_ = v; }
  const std::optional<std::string>& lastBeautyType() const { return lastBeautyType_; }
  void setLastBeautyType(std::optional<std::string> v) { lastBeautyType_ = std::move(v); }

 private:
  WeiboShared() = default;

  std::optional<std::string> keyword_;
  std::optional<std::string> content_;
  std::string sharePicName_ = kInitialSharePicName;
  std::optional<std::string> topicId_;
  std::optional<std::string> topicTitle_;
  int foodSendSourceType_ = 0;
  std::optional<std::vector<std::string>> atfriends_;
  bool needSaveImage_ = false;
  std::optional<std::string> lastBeautyType_;
};
