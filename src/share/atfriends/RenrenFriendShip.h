#pragma once
// The Renren friends of the logged-in user: "friends.getFriends" through the shared Renren client,
// imported under "renren_" + the user default "rr-session_UserId" (network index 3). Without a
// valid session the fetch fails at once (the client itself would refuse without telling anyone).

#include <memory>
#include <string>

#include "partners/renren/RenrenDelegate.h"
#include "share/atfriends/FriendFetcher.h"

class RenrenFriendShip : public FriendFetcher, public FetcherSlot<RenrenFriendShip>, public RenrenDelegate {
 public:
  RenrenFriendShip();
  ~RenrenFriendShip() override;

  static RenrenFriendShip& shareInstant(kit::Guarded<GetFriendShip> delegate);

  void getRenrenFriends(const std::string& page, const std::string& count);
  void cancel() override;

  Renren* renren() const { return renren_; }

  bool answers(Message message) const override {
    return message == Message::RequestDidReturnResponse || message == Message::RequestFailWithError;
  }
  void renrenRequestDidReturnResponse(Renren&, const std::shared_ptr<ROResponse>& response) override;
  void renrenRequestFailWithError(Renren&, const ROError& error) override;

 private:
  Renren* renren_;  // the process-wide client
  bool waiting_ = false;
};
