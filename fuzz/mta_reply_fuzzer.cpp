// Statistics replies (already deciphered) through the JSON reading of the remote configuration:
// each "cfg" entry's decoding, its content and the version comparison.

#include <cstddef>
#include <cstdint>
#include <string>

#include "QuietLogs.h"
#include "kit/Value.h"
#include "partners/qq-connect/statistics/MTADataConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::quietLogs();
  auto reply = kit::Value::fromJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!reply) return 0;
  const kit::Value* cfg = reply->find("cfg");
  if (!cfg || !cfg->asDictionary()) return 0;
  for (const char* type : {"1", "2"}) {
    const kit::Value* entry = cfg->find(type);
    if (!entry || !entry->asDictionary()) continue;
    MTADataConfig config;
    if (!config.decode(*entry->asDictionary())) continue;
    auto content = decodeConfigContent(config);
    if (!content) __builtin_trap();  // a decoded "c" is a map and reads back as one
    if (auto it = content->find("__HIBERNATE__"); it != content->end() && it->second.asString()) {
      const int order = compareVersions(*it->second.asString(), "0.5.2");
      if (order != -compareVersions("0.5.2", *it->second.asString())) __builtin_trap();
    }
  }
  return 0;
}
