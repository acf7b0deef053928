#pragma once
// Before the tour reads a web page back from the display: the page must have loaded and then drawn.

namespace walk {
class Walker;
}

namespace tour {

// Waits until every web page on show has loaded and then drawn: a page that has loaded may not have
// painted yet, so each is asked for its next frame but one, which comes after the loaded content
// has been painted. Each wait is bounded; one in vain is a failure of the walk.
void waitForPagesDrawn(walk::Walker& walker);

}  // namespace tour
