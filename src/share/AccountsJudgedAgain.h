#pragma once
// The user's retry of an action on the share accounts once the accounts' database that refused it
// ("shared.sqlite" unreadable, another user's, opened for reading only) was mended while the app
// runs, as the refusal told the user to. Every action the user retries on the accounts (an
// unbinding, a switch of a network's sharing, a partner or community log-in, a sign-up) comes here
// first: while the store is marked refused (ShareInfoDao::refused) a worker opens the file again
// and judges it (ShareInfoDao::openUserDbAgain), then the action runs as it would have, on what the
// store holds then. So a mended file is read again at the retry, once per retry, never on a timer,
// and a file still refused is told by the action's own refusal, naming the file and its fix. Main
// thread.

#include <functional>

#include "kit/LifeGuard.h"

namespace share {

// Posted on the main thread when an opening again gave the store a connection it did not have: the
// accounts' screens read the accounts again.
inline constexpr const char* kAccountsReadAgainNotification = "ShareAccountsReadAgain";

// Runs `action`: at once while the store is not marked refused, else on the main thread once the
// file was opened and judged again, unless `owner` has gone by then. Actions asked for while an
// opening runs wait for that one.
void afterAccountsJudged(const kit::LifeGuard& owner, std::function<void()> action);

// Whether an opening again is under way.
bool accountsBeingJudged();

}  // namespace share
