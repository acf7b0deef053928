/*
 * Takes a finished fetch to the cache on a worker thread and its outcome back to the main thread,
 * where a result of 0 is success and anything else an error. The worker closure owns the key and
 * the entries, so it touches no state of the fetcher.
 */
#include "share/atfriends/FriendFetcher.h"

#include "kit/Background.h"
#include "share/atfriends/FriendCacheStore.h"

void FriendFetcher::importFriends(std::string partnerKey, std::vector<FriendEntry> entries,
                                  std::function<void(bool)> imported) {
  kit::runInBackground<int>(
      guard_,
      [key = std::move(partnerKey), list = std::move(entries)](const kit::CancelFlag&) {
        return DBOper::import_friends(key, list);
      },
      [this, imported = std::move(imported)](int result) {
        // Looked up after the import, so a listener that is null by then is skipped while
        // `imported` still runs.
        if (GetFriendShip* listener = delegate_.get()) {
          if (result == 0)
            listener->getFriendFinish(networkIndex_);
          else
            listener->getFriendErr(networkIndex_);
        }
        if (imported) imported(result == 0);
      });
}

void FriendFetcher::reportFailure() {
  // Bound to the listener, not to this fetcher: it may be released before the report runs.
  kit::runOnMain([listener = delegate_, index = networkIndex_] {
    if (GetFriendShip* l = listener.get()) l->getFriendErr(index);
  });
}
