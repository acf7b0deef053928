#pragma once
// The speech service's accounts and user data, served on a SpeechService:
//   "auth"/"lgi"  checks "usr" and the 32-hex "pwd" digest against the user table (a request
//                 without "usr" is an anonymous login), answers a "uid" (the user's, or the one
//                 the request brought, or a new one), a login key section (key field 1) and,
//                 when set, a "text/cfg" part; wrong credentials answer kWrongCredentials.
//   "auth"/"lgo"  acknowledges a logout.
//   "com"/"uup"   keeps the first "binary/userdata+..." part under the "udn" name and answers an
//                 "eid".
//   "com"/"udw"   gives back the data uploaded under "udn" (the last upload without one) as a
//                 part of the type it came with; nothing uploaded: a reply without a part.
// Requests are recorded and the misbehaviour switches apply to these commands as to all others.
// Threads: the handlers run on the service's connection threads; the tables are guarded by one
// mutex.

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace standins::speech {

class SpeechService;

class SpeechAccounts {
 public:
  // The service's own code for a user name or password it does not know.
  static constexpr int kWrongCredentials = 11020;

  // Registers the four commands on service (which must outlive this object's use).
  explicit SpeechAccounts(SpeechService& service);

  void addUser(const std::string& name, const std::string& password, const std::string& uid);
  void setConfigPart(std::string text);  // "" sends none
  void setUid(std::string uid);          // answered to logins that name no known user

  struct Upload {
    std::string type;  // the part's content type, "binary/userdata+..."
    std::string data;
  };
  Upload upload(const std::string& name) const;  // empty when none was made

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace standins::speech
