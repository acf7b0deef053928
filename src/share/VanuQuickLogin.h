#pragma once
// The community log-in of the quick share composer: a GET of "login_md5.php" with the name (or the
// user id, when the name is digits only) and the unsalted MD5 of the password, as the service
// speaks it. Each value is escaped on its own, so no character of a name can change the query; the
// URL, holding the digest, is never logged, never sent a second time by the transport and never
// taken to another origin by a redirect (which fails the log-in as BadReply). A success is result "0000" with a `vanu-id` of at least
// 3 characters: the log-in is then stored together with the "vanu" share account (share::signInToVanu);
// when either cannot be stored the log-in fails with NotStored. One community sign-in at a time: a
// log-in holds share::VanuSignInTurn until it ends. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/HttpRequest.h"
#include "kit/LifeGuard.h"
#include "share/VanuSignInTurn.h"

class VanuQuickLogin {
 public:
  // Why a log-in failed. Refused: the service's own answer that the name or password is wrong
  // (result "4000"); OtherResult: another result, or a success without a usable id; NoReply: the
  // service could not be reached or did not answer (offline, refused, reset, timed out); BadReply: an
  // answer that is no reply of the service's (a failure status, an empty body, no XML, a redirect);
  // NotStored: the service took it, but this device could not keep it; Unanswered: sent whole and
  // never answered (timed out, its connection lost), so the service may have logged it in;
  // NotKept: the device could not keep a log-in now (share::logInCanBeKept), so nothing was sent,
  // and the user was told why already.
  enum class Failure {
    Refused = 1,
    OtherResult = 2,
    NoReply = 3,
    BadReply = 4,
    NotStored = 5,
    Unanswered = 6,
    NotKept = 7
  };

  std::function<void(const std::string& vanuId)> onSuccess;
  std::function<void(Failure)> onFailure;

  // True for a name of decimal digits only: it logs in by user id.
  static bool logsInById(const std::string& name);
  // The path under the service root, values escaped ("/MobileAPI/User/login_md5.php?name=...").
  static std::string loginPath(const std::string& name, const std::string& passwordDigest);

  // Starts the log-in; a running one is cancelled and reports nothing. False while another community
  // sign-in holds the turn (share::VanuSignInTurn): then nothing is sent and nothing reported. An
  // accounts' database that refused the store is judged again first (share/AccountsJudgedAgain.h),
  // the turn held meanwhile, so the log-in may go out, or fail as NotKept, after this returns.
  bool login(const std::string& name, const std::string& password);
  bool isRunning() const { return request_ != nullptr; }

 private:
  void start(const std::string& name, const std::string& password);
  void finished(kit::HttpRequest& request);
  void failed(const kit::HttpRequest& request);
  void fail(Failure failure);

  std::string name_, password_;
  std::shared_ptr<kit::HttpRequest> request_;
  // Held from the start until the ending is stored, so no other sign-in answers over this one.
  std::optional<share::VanuSignInTurn> turn_;
  kit::LifeGuard guard_;
};
