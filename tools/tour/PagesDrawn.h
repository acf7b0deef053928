#pragma once
// Before the tour reads a web page back from the display: the page must have loaded and then drawn.

#include <string>

namespace walk {
class Walker;
}

namespace tour {

// Waits until every web page on show has loaded, shows over the window and has then drawn: a page
// that has loaded may not have painted yet, so each is asked for its next frame but one, which
// comes after the loaded content has been painted. For a real window only. Each wait is bounded;
// one in vain is a failure of the walk.
void waitForPagesDrawn(walk::Walker& walker);

// Writes what the display shows to the PNG at `path` once every web page on show is drawn there
// (not blank). False when the display cannot be read or the file written.
bool grabWhenPagesShow(walk::Walker& walker, const std::string& path);

}  // namespace tour
