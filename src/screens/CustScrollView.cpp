/*
 * Runs the base touch handling first, then notifies the delegate if present.
 */
#include "screens/CustScrollView.h"

void CustScrollView::touchesBegan(const kit::Touch& touch) {
  kit::View::touchesBegan(touch);
  if (auto* delegate = delegate_.get()) delegate->custScrollViewDismissSearchBar();
}
