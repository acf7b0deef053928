/*
 * Turns events into the JSON texts that are uploaded. toJsonString() writes the common fields from
 * the event, the shared MTAHelper and MTAConfig, then calls the virtual encode(), through which
 * each kind adds its own fields. Values that are not known are left out of the map rather than
 * sent empty.
 */
#include "partners/qq-connect/statistics/MTAEvent.h"

#include "kit/Clock.h"
#include "kit/Reachability.h"
#include "partners/qq-connect/statistics/MTAConfig.h"
#include "partners/qq-connect/statistics/MTADataConfig.h"
#include "partners/qq-connect/statistics/MTAHelper.h"

namespace {

// The device's address does not change while the app runs: it is looked up once (a walk over every
// interface of the machine), not for each event.
const std::optional<std::string>& deviceMacAddress() {
  // Set up once even when several threads get here together; a failed lookup is kept as well and
  // not tried again.
  static const std::optional<std::string> address = MTAHelper::getMacAddress();
  return address;
}

}  // namespace

// The time is that of creation, so an event turned into JSON later still tells when it was made.
MTAEvent::MTAEvent() : ts(static_cast<std::uint32_t>(kit::wholeSecondsSince1970())) {}

std::string MTAEvent::toJsonString() const {
  MTAHelper& helper = MTAHelper::getInstance();
  kit::Dictionary json{{"ts", static_cast<long long>(ts)},
                       {"si", static_cast<long long>(sid)},
                       {"ui", helper.getEnv().ifa.value_or(helper.getEnv().deviceid)},
                       {"et", getType()}};
  // An address the machine does not give is left out rather than sent as an error text.
  if (const auto& mac = deviceMacAddress()) json["mc"] = *mac;
  if (auto key = MTAConfig::getInstance().appkey()) json["ky"] = *key;
  // Runs after the common fields, so a kind that writes one of their keys would replace the value.
  encode(json);
  return kit::Value(std::move(json)).toJson();
}

void MTASessionEnv::encode(kit::Dictionary& into) const {
  MTAHelper& helper = MTAHelper::getInstance();
  const Env& env = helper.getEnv();
  kit::Dictionary ev{{"tz", env.timezone},
                     {"ov", env.os_version},
                     {"av", env.app_version},
                     {"os", 2},
                     {"sv", env.sdk_version},
                     {"lg", env.language},
                     {"md", env.devicename},
                     {"mf", env.modulename},
                     {"ch", MTAConfig::getInstance().channel()}};
  if (env.resolution) ev["sr"] = *env.resolution;
  if (env.mccmnc) ev["op"] = *env.mccmnc;
  // Any status other than these two leaves "cn" out.
  const auto network = kit::Reachability::shared().currentStatus();
  if (network == kit::ReachableViaWiFi)
    ev["cn"] = "WIFI";
  else if (network == kit::ReachableViaWWAN)
    ev["cn"] = "CellNetwork";
  into["ev"] = std::move(ev);
  // More than a read: getUser() may load the user from the store, update its type and write it
  // back.
  if (auto user = helper.getUser()) into["ut"] = user->userType;
  if (env.jailbroken) into["jb"] = 1;
  if (MTADataConfigHolder* holder = MTADataConfigHolder::getInstance()) into["cfg"] = holder->encode();
}

void MTACustomEvent::encode(kit::Dictionary& into) const {
  into["ei"] = eventID;
  if (args) into["ar"] = *args;
  if (kvs) into["kv"] = *kvs;
  // A duration of 0 counts as not given.
  if (duration != 0) into["du"] = static_cast<long long>(duration);
}

void MTAAdditionEvent::encode(kit::Dictionary& into) const {
  if (auto qq = MTAConfig::getInstance().qq()) into["qq"] = *qq;
}
