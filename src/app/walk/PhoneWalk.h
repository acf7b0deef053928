#pragma once
// The phone user's walk, from a first start (the guide showing, an update on offer) through every
// screen a user reaches by hand; see PhoneWalk.cpp for the route and its stops.

namespace walk {

class Walker;

// Walks the phone app in `walker`'s window. Returns whether every step could be done (the failures
// are in the walker).
bool walkPhone(Walker& walker);

}  // namespace walk
