#pragma once
// The largest reply a partner-network client reads, whether an answer of its API or a picture it
// shows (a head picture, a post's preview): the networks' answers are small, they are parsed or decoded
// on the main thread, and a broken or hostile service must not take the memory. Every request of
// every partner client is bounded by it.

#include <cstdint>

inline constexpr std::uint64_t kPartnerMaxReplyBytes = 2 * 1024 * 1024;
