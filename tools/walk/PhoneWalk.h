#pragma once
// The phone user's walk, from a first start (the guide showing, an update on offer) through every
// screen a user reaches by hand; see PhoneWalk.cpp for the route and its stops.

#include <string>

namespace walk {

class Walker;

// The community account the walk logs in with when it shares a recipe (the recipe stand-in's
// sample account).
struct CommunityAccount {
  std::string name;
  std::string password;
};

// Walks the phone app in `walker`'s window. Returns whether every step could be done (the failures
// are in the walker).
bool walkPhone(Walker& walker, const CommunityAccount& community);

}  // namespace walk
