// The kit's own deployment settings. Settings of the layers above the kit are defined by those
// layers (kit::Setting in their settings files), never here.

#include "kit/Settings.h"

namespace kit::Settings {

const std::vector<SettingDef>& kitTable() {
  static const std::vector<SettingDef> kTable = {
      // key                     type                  default             secret  meaning
      {"network.kind", SettingType::String, "auto", false, "auto, wifi, wwan or none"},
      {"network.poll_ms", SettingType::Integer, "2000", false,
       "how often the notifier looks at the network where the system cannot tell of changes"},
      {"network.interfaces_dir", SettingType::String, "/sys/class/net", false,
       "where \"auto\" finds the network interfaces"},
      {"http.max_body_bytes", SettingType::Integer, "16777216", false,
       "largest reply body, kept in memory or downloaded to a file, unpacked; a larger one is cut off and fails"},
      {"http.request_deadline_seconds", SettingType::Integer, "120", false,
       "the longest a request may take in all, retries included, when its caller names no deadline"},
      {"web.page_load_seconds", SettingType::Integer, "30", false,
       "how long a web page may take to load before it is stopped and the user told, with a retry"},
      {"log.level", SettingType::String, "info", false, "debug, info, warning or error"},
      {"keychain.backend", SettingType::String, "auto", false, "auto, secret-service or file"},
      {"audio.input", SettingType::String, "device", false,
       "where recordings come from: device (the default input) or wav (the files of audio.input_wavs)"},
      {"audio.input_wavs", SettingType::String, "", false,
       "WAV files the wav input plays, separated by \";\", one per recording in turn"},
      {"audio.output", SettingType::String, "device", false,
       "where played audio goes: device (the default output) or wav (the file audio.output_wav)"},
      {"audio.output_wav", SettingType::String, "", false,
       "WAV file the wav output writes what would have been heard to, afresh at each start (empty: none)"},
      {"push.device_token", SettingType::String, "", true,
       "the device's push token as hex digits (empty: no push service, registration fails)"},
      {"location.fix", SettingType::String, "", false,
       "the device's position as \"latitude,longitude,accuracy in metres\" (empty: no fix)"},
      {"location.placemark", SettingType::String, "", false,
       "the place every position lies in, as \"locality,country code\" (empty: none is found)"},
  };
  return kTable;
}

}  // namespace kit::Settings
