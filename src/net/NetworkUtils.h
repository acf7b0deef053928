#pragma once
// Request URLs of the recipe service: "http://" + host + "/rireze/mtmpfile/" + service path, on the
// Wi-Fi host or the mobile-data host (settings "recipe.host_wifi", "recipe.host_wwan").

#include <optional>
#include <string>
#include <string_view>

class NetworkUtils {
 public:
  static constexpr const char* kPathPrefix = "/rireze/mtmpfile/";

  // On the host for the current connectivity; nullopt when offline (send nothing then).
  static std::optional<std::string> creatRequestUrl(std::string_view path);
  // Always on the Wi-Fi host, whatever the connectivity: for cache keys and fixed addresses.
  static std::string creatRequestWIFI(std::string_view path);
  // Always on the mobile-data host.
  static std::string creatRequestWWAN(std::string_view path);
};
