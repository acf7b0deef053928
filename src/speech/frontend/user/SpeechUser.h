#pragma once
// Logs a user in to the speech service and out again through the engine's login calls. The facade
// forwards to its implementation. Blocking: call it off the main thread where the wait matters.
#include <memory>
#include <string>

class SpeechUserImp {
 public:
  bool login(const std::string& user, const std::string& password, const std::string& params);
  bool logout();
  int getLoginSate() const { return logState_; }
  const std::string& usr() const { return usr_; }
  // The configuration string a login sends; nullopt-like empty without an "appid=" item.
  static std::string buildLoginConfig(const std::string& params, bool* hasAppId);

 private:
  int logState_ = 0;
  std::string usr_;
  std::string pwd_;
};

class SpeechUser {
 public:
  SpeechUser() : imp_(std::make_unique<SpeechUserImp>()) {}
  bool login(const std::string& user, const std::string& password, const std::string& params) {
    return imp_->login(user, password, params);
  }
  int getLoginSate() const { return imp_->getLoginSate(); }
  bool logout() { return imp_->logout(); }

 private:
  std::unique_ptr<SpeechUserImp> imp_;
};
