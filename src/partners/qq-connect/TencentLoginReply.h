#pragma once
// Reading what the service hands back to a log-in, outside input every byte: the open-id reply
// ("callback( {...} );"), the parameters of a redirect or browser reply, and the script name a reply
// may ask the page to call.

#include <map>
#include <optional>
#include <string>

// The text inside a "callback( ... );" wrapper; a text shorter than 8 characters or without the
// wrapper as it is; none for a wrapper too short to hold anything.
std::optional<std::string> tencentUnwrapCallback(const std::string& text);
// The open id of an open-id reply body (wrapped or plain JSON); none when it has no usable one.
std::optional<std::string> tencentOpenIdOfReply(const std::string& body);
// The parameters after "#", else after "?" (up to a "#"): split on "&" and "=", values unescaped.
std::map<std::string, std::string> tencentReplyParams(const std::string& url);
// A name a page may call: 1 to 128 of letters, digits, "_", "$" and ".".
bool tencentIsPlainScriptName(const std::string& name);
