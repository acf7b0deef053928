#pragma once
// Device and user facts of the statistics module, and its byte tools: RC4 (our own: OpenSSL 3 keeps
// it only in a legacy provider), gzip and gunzip (zlib). Facts the machine cannot give (carrier,
// vendor id, jailbreak) are left out.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

struct Env {
  std::string devicename;   // uname's machine
  std::string platform;     // uname's system name
  std::string sdk_version;  // "0.5.2"
  std::string app_version;  // the package's "CFBundleVersion"
  std::string timezone;
  std::optional<std::string> mccmnc;
  std::string deviceid;  // a random id made once and kept in the user defaults
  std::optional<std::string> resolution;
  bool jailbroken = false;
  std::string language;
  std::optional<std::string> ifa;
  std::string modulename;
  std::string os_version;
};

struct User {
  std::int32_t userType = 0;
  std::string appVer;
  std::string uid;
  std::uint32_t tagTime = 0;
};

class MTAHelper {
 public:
  // RC4 in place with the statistics key (setting "qqconnect.statistics_rc4_key").
  static void ChiperRC4(std::string& bytes);
  // The published stream cipher, keystream from its first byte, the key as its bytes.
  static void rc4(std::string& bytes, std::string_view key);
  // gzip (RFC 1952, default level): 0 and the bytes, or -1 for empty input or a zlib failure.
  static int GZip(std::string_view in, std::string* out);
  // gzip or zlib input: 0 and the inflated bytes, or -1.
  static int GUnzip(std::string_view in, std::string* out);
  // The hardware address of the first interface that has one ("%02X:..."); none when unreadable.
  static std::optional<std::string> getMacAddress();
  static bool isWiFiAvailable();

  static MTAHelper& getInstance();
  // Forgets the shared helper (a fresh start of the module).
  static void reset();

  const Env& getEnv() const { return env_; }
  // The user record: loaded from the store on first use, its type updated on a new day or a new
  // app version (and then stored). Any thread.
  std::optional<User> getUser();

  MTAHelper();

 private:
  Env env_;
  std::mutex mutex_;
  std::optional<User> user_;
};

// The device id kept in the user defaults (made on first use).
std::string mtaDeviceId();
