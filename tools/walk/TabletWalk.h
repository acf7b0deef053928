#pragma once
// The tablet user's walk, from a first start (the guide showing, an update on offer) through every
// screen a tablet user reaches by hand; see TabletWalk.cpp for the route and its stops.

namespace walk {

class Walker;

// Walks the tablet app in `walker`'s window (the app launched with the tablet idiom). Returns
// whether every step could be done (the failures are in the walker).
bool walkTablet(Walker& walker);

}  // namespace walk
