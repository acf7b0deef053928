/*
 * Gathers what the events tell about device, app and user, and supplies the RC4 and gzip steps of
 * the upload. The shared MTAHelper reads the environment once, in its constructor, and events then
 * take it from there. The user is loaded from the store on first need and kept under mutex_;
 * getUser() also updates it when the day or the app version has changed. helperMutex guards the
 * shared instance only.
 */
#include "partners/qq-connect/statistics/MTAHelper.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <openssl/rand.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <utility>

#include "kit/Clock.h"
#include "kit/Reachability.h"
#include "kit/UserDefaults.h"
#include "kit/ui/Application.h"
#include "partners/qq-connect/QQConnectSettings.h"
#include "partners/qq-connect/TcApiTool.h"
#include "partners/qq-connect/statistics/MTAConfig.h"
#include "partners/qq-connect/statistics/MTALog.h"
#include "partners/qq-connect/statistics/MTAStore.h"

namespace {

constexpr const char* kDeviceIdKey = "MTA_SDK_DEVICE_ID";
constexpr std::size_t kChunk = 8192;

std::mutex helperMutex;
std::unique_ptr<MTAHelper>& helperSlot() {
  static std::unique_ptr<MTAHelper> helper;
  return helper;
}

// TZ wins, without its leading colon: ":Europe/Paris" gives "Europe/Paris". Otherwise the name is
// what follows "zoneinfo/" (9 characters) in the link target of /etc/localtime; when that is no
// link, the answer is "UTC".
std::string timeZoneName() {
  if (const char* tz = std::getenv("TZ"); tz && *tz) return *tz == ':' ? tz + 1 : tz;
  std::error_code error;
  const std::string target = std::filesystem::read_symlink("/etc/localtime", error).string();
  const auto at = target.find("zoneinfo/");
  if (!error && at != std::string::npos) return target.substr(at + 9);
  return "UTC";
}

std::string languageName() {
  const kit::Array languages = kit::UserDefaults::standard().arrayForKey("AppleLanguages");
  if (!languages.empty() && languages.front().asString()) return *languages.front().asString();
  const char* lang = std::getenv("LANG");
  std::string text = lang ? lang : "";
  // Cuts the character set off: "de_DE.UTF-8" becomes "de_DE". Without a dot find() gives npos and
  // the whole text stays.
  text = text.substr(0, text.find('.'));
  return text.empty() || text == "C" || text == "POSIX" ? "en" : text;
}

// The screen in pixels, "<width>x<height>" (points times the screen's scale).
std::string screenResolution() {
  const kit::Size pixels = kit::Screen::pixelSize();
  char text[48];
  std::snprintf(text, sizeof text, "%.fx%.f", pixels.width, pixels.height);
  return text;
}

int dayOfYear(std::uint32_t seconds) {
  const std::time_t t = seconds;
  std::tm local{};
  localtime_r(&t, &local);
  // 400 is more than the days of a year, so no two days share a number: 31 December 2023 gives 123
  // * 400 + 364 = 49564, the next day 124 * 400 + 0 = 49600.
  return local.tm_year * 400 + local.tm_yday;  // the year counts too: same day a year later differs
}

}  // namespace

// Made once and kept in the user defaults, so it stays the same over restarts: 16 random bytes as
// 32 hex digits. When no random bytes can be had the result is empty and nothing is saved, so a
// later call tries again.
std::string mtaDeviceId() {
  kit::UserDefaults& defaults = kit::UserDefaults::standard();
  std::string id = defaults.stringForKey(kDeviceIdKey);
  if (!id.empty()) return id;
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  static constexpr char kDigits[] = "0123456789abcdef";
  for (unsigned char b : bytes) {
    id += kDigits[b >> 4];
    id += kDigits[b & 15];
  }
  defaults.set(kDeviceIdKey, id);
  (void)defaults.synchronize();
  return id;
}

// Works in place and keeps no state between calls: the same key applied twice gives the first
// bytes back. A text must be passed whole, as a second call would start the key stream anew.
void MTAHelper::rc4(std::string& bytes, std::string_view key) {
  // An empty key leaves the bytes as they are; below it would mean a remainder by zero.
  if (key.empty()) return;
  unsigned char s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
  unsigned j = 0;
  for (unsigned i = 0; i < 256; ++i) {
    j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFFu;
    std::swap(s[i], s[j]);
  }
  unsigned i = 0;
  j = 0;
  for (char& c : bytes) {
    i = (i + 1) & 0xFFu;
    j = (j + s[i]) & 0xFFu;
    std::swap(s[i], s[j]);
    c = static_cast<char>(static_cast<unsigned char>(c) ^ s[(s[i] + s[j]) & 0xFFu]);
  }
}

void MTAHelper::ChiperRC4(std::string& bytes) { rc4(bytes, qqconnect::settings::statisticsRc4Key.string()); }

// Returns 0, or -1 for empty input, a null out or a zlib error; out is written on success only.
int MTAHelper::GZip(std::string_view in, std::string* out) {
  if (in.empty() || !out) return -1;
  z_stream stream{};
  // 15 is the largest window, and the added 16 asks zlib for a gzip header and trailer instead of
  // its own.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return -1;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  stream.avail_in = static_cast<uInt>(in.size());
  std::string result(kChunk, '\0');
  int status = Z_OK;
  do {
    // Growing may move the buffer, so next_out is worked out again from total_out on each round.
    // An output of 20000 bytes takes three: 8192, 16384, 24576.
    if (stream.total_out >= result.size()) result.resize(result.size() + kChunk);
    stream.next_out = reinterpret_cast<Bytef*>(result.data() + stream.total_out);
    stream.avail_out = static_cast<uInt>(result.size() - stream.total_out);
    // With Z_FINISH, Z_OK means the output space ran out before the end, Z_STREAM_END that all is
    // written.
    status = deflate(&stream, Z_FINISH);
  } while (status == Z_OK && stream.avail_out == 0);
  const bool ended = status == Z_STREAM_END;
  result.resize(stream.total_out);
  deflateEnd(&stream);
  if (!ended) return -1;
  *out = std::move(result);
  return 0;
}

int MTAHelper::GUnzip(std::string_view in, std::string* out) {
  if (in.empty() || !out) return -1;
  z_stream stream{};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  stream.avail_in = static_cast<uInt>(in.size());
  // The added 32 lets zlib tell gzip from zlib input by its header.
  if (inflateInit2(&stream, 15 + 32) != Z_OK) {
    MTA_LOG("Failed to init gunzip.");
    return -1;
  }
  std::string result(in.size() + in.size() / 2, '\0');
  int status = Z_OK;
  while (status == Z_OK) {
    // The + 1 matters for one byte of input, where half the size is 0 and the buffer would never
    // grow.
    if (stream.total_out >= result.size()) result.resize(result.size() + in.size() / 2 + 1);
    stream.next_out = reinterpret_cast<Bytef*>(result.data() + stream.total_out);
    stream.avail_out = static_cast<uInt>(result.size() - stream.total_out);
    status = inflate(&stream, Z_SYNC_FLUSH);
  }
  result.resize(stream.total_out);
  if (inflateEnd(&stream) != Z_OK) {
    MTA_LOG("Gunzip inflateEnd failed.");
    return -1;
  }
  // Input cut short ends the loop with an error status from inflate() instead of Z_STREAM_END, so
  // a partial text is not handed out.
  if (status != Z_STREAM_END) {
    MTA_LOG("Gunzip failed with status == %d", status);
    return -1;
  }
  *out = std::move(result);
  return 0;
}

// Gives the first interface address that is no loopback, has 6 bytes and is not all zeros. On
// Linux the AF_PACKET entries carry the hardware address; ifa_addr may be null and is checked
// first.
std::optional<std::string> MTAHelper::getMacAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::string> found;
  for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK)) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
    if (link->sll_halen != 6) continue;
    bool zero = true;
    for (int i = 0; i < 6; ++i) zero = zero && link->sll_addr[i] == 0;
    if (zero) continue;
    // Six pairs of digits, five colons and the closing null: 12 + 5 + 1 = 18.
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", link->sll_addr[0], link->sll_addr[1],
                  link->sll_addr[2], link->sll_addr[3], link->sll_addr[4], link->sll_addr[5]);
    // Ends the loop through its condition rather than by a return, so that the list is still
    // freed.
    found = text;
  }
  freeifaddrs(list);
  return found;
}

bool MTAHelper::isWiFiAvailable() { return kit::Reachability::shared().currentStatus() == kit::ReachableViaWiFi; }

// The constructor runs with helperMutex held, so nothing it calls may call getInstance(). The
// reference is good until reset().
MTAHelper& MTAHelper::getInstance() {
  std::lock_guard lock(helperMutex);
  if (!helperSlot()) helperSlot() = std::make_unique<MTAHelper>();
  return *helperSlot();
}

void MTAHelper::reset() {
  std::lock_guard lock(helperMutex);
  helperSlot().reset();
}

// A time zone, language or screen that changes later is not seen until reset() and a new instance.
MTAHelper::MTAHelper() {
  utsname system{};
  if (uname(&system) == 0) {
    env_.devicename = system.machine;
    env_.platform = system.sysname;
  }
  env_.sdk_version = kMTASdkVersion;
  const auto& info = TcApiTool::appInfo();
  if (auto it = info.find("CFBundleVersion"); it != info.end() && it->second.asString())
    env_.app_version = *it->second.asString();
  env_.timezone = timeZoneName();
  env_.deviceid = mtaDeviceId();
  env_.language = languageName();
  env_.resolution = screenResolution();
  env_.modulename = kit::Device::model();
  env_.os_version = kit::Device::systemVersion();
}

// Returns a copy of the user, or nothing while the store has none; the next call then asks the
// store again.
std::optional<User> MTAHelper::getUser() {
  bool loaded = false;
  {
    std::lock_guard lock(mutex_);
    loaded = user_.has_value();
  }
  if (!loaded) {
    // Loaded outside the lock: the store may be the caller, or may be waiting for this lock.
    auto stored = MTAStore::getInstance().loadUser();
    if (!stored) return std::nullopt;
    std::lock_guard lock(mutex_);
    // Another thread may have loaded the user in between; its copy stays, with any update already
    // made to it.
    if (!user_) user_ = std::move(stored);
  }
  std::lock_guard lock(mutex_);
  User& user = *user_;
  const auto now = static_cast<std::uint32_t>(kit::wholeSecondsSince1970());
  const std::int32_t before = user.userType;
  std::int32_t r = before;
  // A clock set back does not count as a new day. With userType 1 and a tagTime of yesterday,
  // userType becomes 3 and r 1; they differ, so the user is tagged with now and stored. A second
  // call that day finds both at 3 and writes nothing.
  if (now > user.tagTime && dayOfYear(now) != dayOfYear(user.tagTime)) {
    user.userType |= 2;
    r = 1;
  }
  // A new app version on the same day takes userType 0 to 2 while r stays 0, which leads to
  // storing as well.
  if (user.appVer != env_.app_version) {
    user.userType = r | 2;
    user.appVer = env_.app_version;
  }
  if (user.userType != r) {
    user.tagTime = now;
    MTAStore::getInstance().storeUser(user);
  }
  return user;
}
