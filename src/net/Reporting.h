#pragma once
// Usage statistics for the maker's statistics service.
//
// Screens queue numbered events with pushEvent; they are kept as lines in Documents/"reporting"/
// "reporting-N" files (a new file once one reaches 2 MiB) until the service's reply to an upload of
// them says it was taken (StatisticsReply.h: a portal's 200 is no receipt). The app registers the
// reporter at launch and at each activation, uploads the queue with reportEvents and sends an
// environment report with reportStartInfo. All requests go to the mobile-data host of the
// recipe service, whatever the network, as GETs of "phone_tj.php" or multipart POSTs of
// "phone_tj_post.php".
//
// An upload first moves its file aside (to "pending-N"), so that events queued while it runs go to a
// fresh file and are never deleted with it; a file that failed to go up stays pending and goes with
// the next upload; one file is never uploaded twice at once. A file sent whole that got no answer
// (kit::mayHaveActed) may have been counted, so it is dropped, logged, rather than sent again.
// While uploads keep failing the queue keeps at most "statistics.max_queued_files" files: the
// oldest go first. Crash reports are written
// by a terminate handler (CrashReport.h), sent at the next registration and, like event files,
// removed only once taken or sent whole with no answer.
//
// Main thread, except the device facts, which any thread may read.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/LifeGuard.h"
#include "kit/LocationManager.h"
#include "kit/ReverseGeocoder.h"

class Reporting : public kit::ReverseGeocoderDelegate {
 public:
  static constexpr std::uint64_t kMaxEventFileBytes = 2 * 1024 * 1024;
  // Below this size a queue that was uploaded within the current second is not sent again.
  static constexpr std::uint64_t kResendThresholdBytes = 31744;
  static constexpr int kUploadTimeoutSeconds = 120;

  static Reporting& sharedInstance();

  Reporting(const Reporting&) = delete;
  Reporting& operator=(const Reporting&) = delete;

  // Stores the app id and protocol version ("1" when not given), gathers the device facts, arms
  // the crash handler, sends a crash report left by the last run, sets "app-start-time" to now and
  // adds 1 to "app-used-times".
  void registerApp(const std::string& appKey, const std::string& tjVer = "1");

  void startSession();
  // Sent on the calling thread, synchronously.
  void endSession();
  void reportMemoryWarning();
  void reportTag(const std::string& tag);
  void reportUserInput(const std::string& input);
  void reportDeviceOrientation();
  void openURL(const std::string& url);
  // Main thread. Looks the place of the position up and reports it with its locality and country
  // ("Unknown locality", "Unknown country" when none is found); nothing without a position.
  void reportUserLocation(const std::optional<kit::Location>& location);
  void reverseGeocoderDidFindPlacemark(kit::ReverseGeocoder& geocoder, const kit::Placemark& placemark) override;
  void reverseGeocoderDidFailWithError(kit::ReverseGeocoder& geocoder, int code) override;
  // Records a caught exception as a crash report, sent at the next registration.
  void reportException(const std::string& name, const std::string& reason, const std::string& stackTrace);

  // The environment report: versions, device, screen, seconds since registration, registrations.
  void reportStartInfo();
  // The same report for a run that is ending: kept in the reporting folder, since a request started
  // now would be answered after the event loop is gone. The next registration sends it.
  void keepStartInfoForNextLaunch();
  std::filesystem::path keptStartInfoFile() const;
  // Uploads every queued file, each in a request of its own.
  void reportEvents();

  // Queues an event line "event_id=<id>&event_time=<now>&<paraString>\r\n".
  void pushEvent(int eventId, std::string_view paraString);
  // The same with "&key=value" pairs, each key and value percent-escaped.
  void pushEvent(int eventId, const std::vector<std::pair<std::string, std::string>>& paraDictionary);

  // The queue file new events go to: the lowest-numbered one below 2 MiB.
  std::filesystem::path getWritableFilename() const;
  // Every queued file: those left pending by earlier uploads first, then "reporting-N" by number.
  std::vector<std::filesystem::path> getReportingFiles() const;
  static std::uint64_t getFilesizeAtItemPath(const std::filesystem::path& path);
  static void removeEventFileAtItemPath(const std::filesystem::path& path);

  std::filesystem::path reportingFolder() const;
  std::filesystem::path crashReportFile() const;
  // Uploads (event files and crash reports) started and not yet ended.
  std::size_t uploadsInFlight() const;

  // Device facts, gathered at registration.
  std::string appKey() const;
  std::string tjVer() const;
  std::string bundleVersion() const;
  std::string uniqueIdentifier() const;
  std::string currentLocale() const;
  std::string currentSystemName() const;
  std::string currentSystemVersion() const;
  std::string currentModel() const;
  std::string currentScreen() const;
  int currentOrientation() const;
  // The window tells its size in points ("320*480" until then, each side cut to a whole number)
  // and its orientation.
  void setScreenSize(double width, double height);
  // The screen told last, written with six decimals: "320.000000*480.000000".
  void initScreen();
  void setOrientation(int orientation);

  const kit::LifeGuard& lifeGuard() const { return guard_; }

 private:
  Reporting() = default;

  struct Facts {
    std::string appKey, tjVer, bundleVersion, uniqueIdentifier, currentLocale, currentSystemName, currentSystemVersion,
        currentModel, currentScreen = "320*480";
    int currentOrientation = 1;
    double screenWidth = 320, screenHeight = 480;
  };
  Facts facts() const;
  void initDevice();
  void armCrashHandler(const Facts& facts);
  void sendPendingCrashReport();
  void sendKeptStartInfo();
  std::string startInfoQuery() const;
  void pushData(const std::string& query, bool synchronous = false);
  void appendEventLine(const std::string& line);
  void dropOldestFilesOverLimit();
  std::filesystem::path claimForUpload(const std::filesystem::path& file);
  void uploadEventFile(const std::filesystem::path& pending);
  void eventUploadEnded(const std::filesystem::path& pending, bool succeeded);
  void releaseUpload(const std::filesystem::path& path);
  void reportPlace(kit::ReverseGeocoder& geocoder, const std::string& locality, const std::string& country);

  mutable std::mutex factsMutex_;
  Facts facts_;
  // Guards the queue files (appends, moving aside) and the set of files being uploaded.
  mutable std::mutex filesMutex_;
  std::set<std::filesystem::path> inFlight_;
  // Look-ups of the user's place that have not answered yet (main thread).
  std::vector<std::unique_ptr<kit::ReverseGeocoder>> geocoders_;
  kit::LifeGuard guard_;
};
