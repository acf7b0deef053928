#pragma once
// The statistics service's word that an upload (an event file, a crash report) was taken: status
// 200 with its own reply, an XML document whose `result` reads "0000". A captive portal answers 200
// too, with a page of its own, and an upload it swallowed never arrived; so anything else (a page,
// an empty body, garbage, another result) is no receipt, and the file stays for a later try.

#include <string_view>

namespace StatisticsReply {

bool taken(int status, std::string_view body);

}  // namespace StatisticsReply
