#pragma once
// Stateless helpers of the Renren client: the REST signature, call ids, form escaping, reading and
// writing URL parameters, the expiry rule and the token-to-session exchange.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "kit/Image.h"
#include "kit/LifeGuard.h"
#include "kit/Value.h"
#include "partners/renren/RORequestParam.h"

namespace ROUtility {

// MD5 of the UTF-8 bytes as 32 lowercase hexadecimal digits.
std::string md5HexDigest(std::string_view text);
// The current time in whole seconds since 1970 ("%.0f"): calls made in one second share it, as
// the service expects.
std::string generateCallId();
// MD5 of every text parameter as key=value, keys sorted without regard to case, then the secret.
// The photo of an upload takes no part.
std::string generateSig(const ROParams& params, std::string_view secret);
// Form escaping: ASCII letters, digits and - _ . ! ~ * ' ( ) $ stay; every other byte is %XX.
std::string encodeString(std::string_view text);

// "a=1&b=%E4%BD%A0" to its entries; pieces without exactly one "=" are skipped; later keys win.
std::map<std::string, std::string> parseURLParams(std::string_view query);
// The base, then "?" (or "&" when the base has a query already) and key=value pairs (values
// escaped, keys as they are). Without params, the base alone.
std::string generateURL(const std::string& base, const std::optional<std::map<std::string, std::string>>& params);
// The decoded value of the parameter named exactly `name` (after the start, "?", "&", "#" or ";"),
// running to the next "&"; nothing when the URL has no such parameter.
std::optional<std::string> getValueStringFromUrl(std::string_view url, std::string_view name);

// The moment a token expires, from its "expires_in" (text or number): 0 never, n in n seconds.
std::optional<kit::Date> getDateFromString(const std::optional<kit::Value>& value);
// The date that stands for "never".
kit::Date distantFuture();

// The picture with the Renren web domain written in its bottom right corner, same size.
kit::Image getImageWithWatermark(const kit::Image& image);

// The session key and secret an access token is exchanged for.
struct ROSessionKeys {
  std::string sessionKey;
  std::string secret;
};
// The keys in an exchange reply ({"renren_token": {"session_key", "session_secret"}}); nothing
// unless both are there and not empty.
std::optional<ROSessionKeys> sessionKeysFromReply(const kit::Value& reply);
// The exchange on the kit's network thread (one GET, with the Renren time-out and deadline); `done`
// runs on the main thread with the keys, or with nothing when it failed. Nobody is called once
// `owner` is gone. This is the form for the main thread.
void exchangeTokenForSession(const std::string& accessToken, const kit::LifeGuard& owner,
                             std::function<void(std::optional<ROSessionKeys>)> done);
// The exchange for one field, blocking the calling thread (each call fetches the endpoint once):
// for background threads only.
std::optional<std::string> getSecretKeyByToken(const std::string& accessToken);
std::optional<std::string> getSessionKeyByToken(const std::string& accessToken);

}  // namespace ROUtility
