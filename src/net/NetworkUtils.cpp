/*
 * Builds service addresses from a host in the settings, the fixed path prefix and a service path.
 * Connectivity decides between the two hosts, and both results come out of one helper.
 */
#include "net/NetworkUtils.h"

#include "net/NetSettings.h"
#include "net/NetworkUnit.h"

namespace {

std::string urlOnHost(const std::string& host, std::string_view path) {
  // The prefix already ends in a slash, so path comes without a leading one.
  std::string url = "http://";
  url.append(host).append(NetworkUtils::kPathPrefix).append(path);
  return url;
}

}  // namespace

std::optional<std::string> NetworkUtils::creatRequestUrl(std::string_view path) {
  switch (NetworkUnit::sharedInstance().networkStatus()) {
    case NetworkUnit::kWiFi:
      return creatRequestWIFI(path);
    case NetworkUnit::kMobileData:
      return creatRequestWWAN(path);
    default:
      return std::nullopt;
  }
}

std::string NetworkUtils::creatRequestWIFI(std::string_view path) {
  return urlOnHost(net::settings::recipeHostWifi.string(), path);
}

std::string NetworkUtils::creatRequestWWAN(std::string_view path) {
  return urlOnHost(net::settings::recipeHostWwan.string(), path);
}
