/*
 * Gathers facts about the app and the machine and sends usage reports to the statistics service in
 * three ways. Single reports go out at once as GET queries, a crash report or kept start report
 * waits in a file for the next registerApp, and events are queued as lines in numbered files until
 * reportEvents uploads them. registerApp belongs first, because it fills the facts_ that identify
 * the reports. factsMutex_ guards those facts, while filesMutex_ guards inFlight_, the set of
 * files being uploaded, and the appending and claiming of queue files. Upload outcomes handled
 * here end in releaseUpload, so a file that was kept can be claimed again.
 */
#include "net/Reporting.h"

#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/Files.h"
#include "kit/HttpRequest.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "kit/UserDefaults.h"
#include "model/StringHelper.h"
#include "net/CrashReport.h"
#include "net/NetSettings.h"
#include "net/NetworkUtils.h"
#include "net/StatisticsReply.h"

#include <sys/utsname.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#ifndef LUMORA_BUNDLE_VERSION
#define LUMORA_BUNDLE_VERSION "0"
#endif

namespace {

// Whole seconds since 1970 at the latest registerApp; startInfoQuery subtracts it from the current
// time.
constexpr const char* kStartTimeKey = "app-start-time";
// Raised by one in each registerApp and reported as run_num.
constexpr const char* kUsedTimesKey = "app-used-times";
// Second in which an event upload was last taken; reportEvents compares it with the current one.
constexpr const char* kLastReportKey = "last-report-time";
constexpr const char* kDeviceIdKey = "reporting-device-id";
constexpr const char* kEventFilePrefix = "reporting-";
constexpr const char* kPendingFilePrefix = "pending-";
constexpr const char* kKeptStartInfoName = "start-info";
constexpr std::uint64_t kMaxKeptStartInfoBytes = 4096;
// The same text has to stand in the body's delimiters and in the content type, or the receiver
// cannot find the part.
constexpr const char* kCrashBoundary = "----16c17a9ea1d7b327e7489190e394d411----";

// A query text whose values are each percent-escaped on their own, so no value can add a field.
class Query {
 public:
  // The start text goes in unescaped, so it must already be valid query text.
  explicit Query(std::string start = {}) : text_(std::move(start)) {}
  Query& add(std::string_view key, std::string_view value) {
    if (!text_.empty()) text_.push_back('&');
    // Only the value is escaped. A caller whose keys are free text escapes them first, as
    // pushEvent does, and an empty key leaves just "=value".
    text_.append(key).append("=").append(URLEncodedString(value));
    return *this;
  }
  Query& add(std::string_view key, long long value) { return add(key, std::to_string(value)); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// "type=<type>&appKey=<id>&bundleVersion=<version>&uniqueIdentifier=<device>": how most reports open.
Query identifiedReport(const char* type, const std::string& appKey, const std::string& bundleVersion,
                       const std::string& uniqueIdentifier) {
  // add returns a reference to the temporary Query, so without std::move the result would be
  // copied out of it instead of moved.
  return std::move(Query()
                       .add("type", type)
                       .add("appKey", appKey)
                       .add("bundleVersion", bundleVersion)
                       .add("uniqueIdentifier", uniqueIdentifier));
}

// Reports whose values the service reads by position open with "<start>&=<id>&=<version>&=<device>".
Query positionalReport(std::string start, const std::string& appKey, const std::string& bundleVersion,
                       const std::string& uniqueIdentifier) {
  // The order of the calls is the format here: with empty keys, a value put in the middle would
  // shift the meaning of those after it.
  return std::move(Query(std::move(start)).add("", appKey).add("", bundleVersion).add("", uniqueIdentifier));
}

// "reporting-12" -> 12 for that prefix; nothing for any other name.
std::optional<long long> fileNumber(const std::string& name, std::string_view prefix) {
  // The bare prefix has no number, and 18 digits is the longest length at which every number fits
  // a long long.
  if (!name.starts_with(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 18)
    return std::nullopt;
  const std::string_view digits = std::string_view(name).substr(prefix.size());
  // Turns away signs, spaces and suffixes, so "reporting-1.tmp" is not taken for a queue file.
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return longLongValue(digits);
}

std::vector<std::pair<long long, std::string>> numberedFiles(const std::vector<std::string>& names,
                                                             std::string_view prefix) {
  std::vector<std::pair<long long, std::string>> files;
  for (const auto& name : names) {
    if (auto number = fileNumber(name, prefix)) files.emplace_back(*number, name);
  }
  // Sorted by number, since by name "reporting-10" would come before "reporting-9".
  std::sort(files.begin(), files.end());
  return files;
}

std::string uuidText() {
  // The nonce must have at least 20 characters, because substr throws when it starts past the end.
  // The groups are cut at 8, 12, 16 and 20, and the rest forms the last one.
  const std::string hex = generateNonce();
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

// A stable, anonymous id of this machine: MD5 of its machine id, or of a random id kept in the defaults.
std::string deviceIdentifier() {
  for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    // The first file that can be read and is not empty decides. The fixed suffix makes the result
    // differ from a plain MD5 of the machine id.
    if (auto id = kit::files::readAll(file); id && !id->empty()) return md5(*id + "lumora");
  }
  auto& defaults = kit::UserDefaults::standard();
  // The random id is made only when none is stored, so later starts find the same one in the
  // defaults.
  if (defaults.stringForKey(kDeviceIdKey).empty()) {
    defaults.set(kDeviceIdKey, md5(generateNonce()));
    (void)defaults.synchronize();
  }
  return defaults.stringForKey(kDeviceIdKey);
}

std::string sixDecimals(double value) {
  char text[64];
  // Gives 1.5 as "1.500000". snprintf cuts a text that would not fit the buffer instead of writing
  // past its end.
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

}  // namespace

Reporting& Reporting::sharedInstance() {
  // Never destroyed: upload completions may arrive until the process ends.
  static Reporting* const instance = new Reporting();
  return *instance;
}

// --- Registration and device facts ---

void Reporting::registerApp(const std::string& appKey, const std::string& tjVer) {
  {
    // This lock ends with its block because initDevice takes the same mutex itself.
    std::lock_guard lock(factsMutex_);
    facts_.appKey = appKey;
    facts_.tjVer = tjVer;
  }
  initDevice();
  sendPendingCrashReport();
  // The kept query holds the figures of the moment it was written, so the start time and count
  // stored below do not alter it.
  sendKeptStartInfo();
  auto& defaults = kit::UserDefaults::standard();
  defaults.set(kStartTimeKey, static_cast<long long>(kit::wholeSecondsSince1970()));
  defaults.set(kUsedTimesKey, static_cast<long long>(defaults.integerForKey(kUsedTimesKey) + 1));
  (void)defaults.synchronize();
}

void Reporting::initDevice() {
  // Zeroed first, so the names read as empty strings if uname fails.
  struct utsname system {};
  ::uname(&system);
  Facts gathered;
  {
    std::lock_guard lock(factsMutex_);
    facts_.bundleVersion = LUMORA_BUNDLE_VERSION;
    facts_.uniqueIdentifier = deviceIdentifier();
    facts_.currentLocale = icu::Locale::getDefault().getName();
    facts_.currentSystemName = system.sysname;
    facts_.currentSystemVersion = system.release;
    facts_.currentModel = system.machine;
    // A copy made under the lock lets the crash handler be armed outside it with one consistent
    // set of facts.
    gathered = facts_;
  }
  armCrashHandler(gathered);
}

void Reporting::armCrashHandler(const Facts& facts) {
  CrashReport::install(crashReportFile(),
                       CrashReport::Fields{facts.appKey, facts.bundleVersion, facts.uniqueIdentifier,
                                           facts.currentLocale, facts.currentSystemName, facts.currentSystemVersion,
                                           facts.currentModel, facts.currentOrientation});
}

// Hands out a copy made under the lock. A report takes one copy and builds its whole query from
// it, so a change on another thread cannot mix old and new values. The caller must not hold
// factsMutex_.
Reporting::Facts Reporting::facts() const {
  std::lock_guard lock(factsMutex_);
  return facts_;
}

std::string Reporting::appKey() const { return facts().appKey; }
std::string Reporting::tjVer() const { return facts().tjVer; }
std::string Reporting::bundleVersion() const { return facts().bundleVersion; }
std::string Reporting::uniqueIdentifier() const { return facts().uniqueIdentifier; }
std::string Reporting::currentLocale() const { return facts().currentLocale; }
std::string Reporting::currentSystemName() const { return facts().currentSystemName; }
std::string Reporting::currentSystemVersion() const { return facts().currentSystemVersion; }
std::string Reporting::currentModel() const { return facts().currentModel; }
std::string Reporting::currentScreen() const { return facts().currentScreen; }
int Reporting::currentOrientation() const { return facts().currentOrientation; }

void Reporting::setScreenSize(double width, double height) {
  std::lock_guard lock(factsMutex_);
  facts_.screenWidth = width;
  facts_.screenHeight = height;
  // The casts cut fractions off: 1080.7 by 1920 becomes "1080*1920".
  facts_.currentScreen = std::to_string(static_cast<int>(width)) + "*" + std::to_string(static_cast<int>(height));
}

// Rewrites the screen text from the stored size with six decimals, so 1080 by 1920 becomes
// "1080.000000*1920.000000". A later setScreenSize puts the whole-number form back.
void Reporting::initScreen() {
  std::lock_guard lock(factsMutex_);
  facts_.currentScreen = sixDecimals(facts_.screenWidth) + "*" + sixDecimals(facts_.screenHeight);
}

void Reporting::setOrientation(int orientation) {
  std::lock_guard lock(factsMutex_);
  facts_.currentOrientation = orientation;
}

// --- Reports sent as GET queries ---

void Reporting::pushData(const std::string& query, bool synchronous) {
  // The query is appended as it is, so its values must be escaped already. The mobile-data host is
  // used whatever the connectivity, so there is no offline case to handle here.
  const std::string url = NetworkUtils::creatRequestWWAN("phone_tj.php") + "?" + query;
  kit::log(kit::LogLevel::Debug, "_pushData %s", url.c_str());
  auto request = kit::HttpRequest::create(url);
  // The outcome is ignored both ways. endSession asks for the synchronous form, so it returns only
  // after its request has run.
  if (synchronous) {
    (void)request->startSynchronous();
  } else {
    request->startDetached();
  }
}

void Reporting::startSession() {
  const Facts f = facts();
  pushData(identifiedReport("startSession", f.appKey, f.bundleVersion, f.uniqueIdentifier)
               .add("currentLocale", f.currentLocale)
               .add("currentSystemName", f.currentSystemName)
               .add("currentSystemVersion", f.currentSystemVersion)
               .add("currentModel", f.currentModel)
               .add("currentOrientation", f.currentOrientation)
               .text());
}

void Reporting::endSession() {
  const Facts f = facts();
  pushData(Query().add("type", "endSession").add("appKey", f.appKey).add("uniqueIdentifier", f.uniqueIdentifier).text(),
           /*synchronous=*/true);
}

void Reporting::reportMemoryWarning() {
  const Facts f = facts();
  pushData(positionalReport("type=addMemoryWarning", f.appKey, f.bundleVersion, f.uniqueIdentifier)
               .add("", f.currentLocale)
               .add("", f.currentSystemName)
               .add("", f.currentSystemVersion)
               .add("", f.currentModel)
               .add("", f.currentOrientation)
               .text());
}

void Reporting::reportTag(const std::string& tag) {
  const Facts f = facts();
  pushData(identifiedReport("addTag", f.appKey, f.bundleVersion, f.uniqueIdentifier).add("tag", tag).text());
}

void Reporting::reportUserInput(const std::string& input) {
  const Facts f = facts();
  pushData(identifiedReport("addUserInput", f.appKey, f.bundleVersion, f.uniqueIdentifier).add("input", input).text());
}

void Reporting::reportDeviceOrientation() {
  const Facts f = facts();
  pushData(identifiedReport("addDeviceOrientation", f.appKey, f.bundleVersion, f.uniqueIdentifier)
               .add("currentOrientation", f.currentOrientation)
               .text());
}

void Reporting::openURL(const std::string& url) {
  const Facts f = facts();
  pushData(positionalReport("addURL", f.appKey, f.bundleVersion, f.uniqueIdentifier).add("", url).text());
}

// Without a location nothing is sent. Otherwise the report waits for the geocoder, whose success
// and failure callbacks both end in reportPlace.
void Reporting::reportUserLocation(const std::optional<kit::Location>& location) {
  if (!location) return;
  auto geocoder = std::make_unique<kit::ReverseGeocoder>(location->latitude, location->longitude);
  geocoder->setDelegate(this);
  geocoder->start();
  // Ownership moves to geocoders_, as the local unique_ptr would destroy the geocoder on return.
  // It stays there until reportPlace has it removed.
  geocoders_.push_back(std::move(geocoder));
}

void Reporting::reverseGeocoderDidFindPlacemark(kit::ReverseGeocoder& geocoder, const kit::Placemark& placemark) {
  reportPlace(geocoder, placemark.locality, placemark.countryCode);
}

// A failed lookup is still reported: the coordinates are known, and fixed texts stand in for the
// place names.
void Reporting::reverseGeocoderDidFailWithError(kit::ReverseGeocoder& geocoder, int /*code*/) {
  reportPlace(geocoder, "Unknown locality", "Unknown country");
}

void Reporting::reportPlace(kit::ReverseGeocoder& geocoder, const std::string& locality, const std::string& country) {
  const Facts f = facts();
  pushData(identifiedReport("addUserLocation", f.appKey, f.bundleVersion, f.uniqueIdentifier)
               .add("latitude", sixDecimals(geocoder.latitude()))
               .add("longitude", sixDecimals(geocoder.longitude()))
               .add("locality", locality)
               .add("country", country)
               .text());
  // The geocoder is still in its call: let go of it on the next turn.
  kit::runOnMain(guard_, [this, done = &geocoder] {
    // The pointer is only compared with those held and never followed, so it does no harm if the
    // geocoder is already gone.
    std::erase_if(geocoders_, [done](const auto& held) { return held.get() == done; });
  });
}

void Reporting::reportStartInfo() { pushData(startInfoQuery()); }

std::filesystem::path Reporting::keptStartInfoFile() const { return reportingFolder() / kKeptStartInfoName; }

void Reporting::keepStartInfoForNextLaunch() {
  // The query is built now, so run_interval and run_num describe this run even though registerApp
  // sends them in a later one.
  if (auto kept = kit::files::writeAtomically(keptStartInfoFile(), startInfoQuery()); !kept)
    kit::log(kit::LogLevel::Warning, "environment report not kept: %s", kept.error().describe().c_str());
}

void Reporting::sendKeptStartInfo() {
  const auto file = keptStartInfoFile();
  if (!kit::files::exists(file)) return;
  auto query = kit::files::readAtMost(file, kMaxKeptStartInfoBytes);
  // A file that cannot be read stays where it is for the next registerApp to try.
  if (!query) {
    kit::log(kit::LogLevel::Warning, "kept environment report not read: %s", query.error().describe().c_str());
    return;
  }
  // Removed before the check and before sending, so the report is not repeated whatever becomes of
  // the request, and a malformed file is not met again at the next start.
  removeEventFileAtItemPath(file);
  // Only a report as keepStartInfoForNextLaunch writes it goes: one escaped query, nothing else.
  const bool wellFormed = query->starts_with("tj_ver=") && std::none_of(query->begin(), query->end(), [](char c) {
                            // Percent-escaped text holds no spaces, control characters or "#", so
                            // one of these, a line break included, shows that the file is
                            // something else. The cast makes the comparison the same whether char
                            // is signed or not.
                            return static_cast<unsigned char>(c) <= ' ' || c == '#' || c == 0x7f;
                          });
  if (!wellFormed) {
    kit::logText(kit::LogLevel::Warning, "kept environment report malformed: dropped");
    return;
  }
  pushData(*query);
}

std::string Reporting::startInfoQuery() const {
  const Facts f = facts();
  const auto& defaults = kit::UserDefaults::standard();
  // tj_ver has to stay the first field, because sendKeptStartInfo knows a kept report by that
  // opening and would drop one that starts otherwise. run_interval is the current time less the
  // stored start: a start at 1000 and a call at 1060 give 60. Before registerApp has run, the
  // stored start is still that of an earlier run.
  return Query()
      .add("tj_ver", f.tjVer)
      .add("sub_type", "env")
      .add("client_ver", f.bundleVersion)
      .add("client_id", f.appKey)
      .add("uid", f.uniqueIdentifier)
      .add("os", f.currentSystemName)
      .add("os_ver", f.currentSystemVersion)
      .add("screen", f.currentScreen)
      .add("run_interval", kit::wholeSecondsSince1970() - defaults.integerForKey(kStartTimeKey))
      .add("run_num", defaults.integerForKey(kUsedTimesKey))
      .text();
}

// --- Crash reports ---

std::filesystem::path Reporting::crashReportFile() const { return reportingFolder() / "crash-report"; }

// Sends nothing itself: the report goes to the same file the crash handler is given, and
// sendPendingCrashReport picks it up at the next registerApp.
void Reporting::reportException(const std::string& name, const std::string& reason, const std::string& stackTrace) {
  const Facts f = facts();
  CrashReport::write(
      crashReportFile(),
      CrashReport::Fields{f.appKey, f.bundleVersion, f.uniqueIdentifier, f.currentLocale, f.currentSystemName,
                          f.currentSystemVersion, f.currentModel, f.currentOrientation},
      name, reason, stackTrace);
}

void Reporting::sendPendingCrashReport() {
  const auto file = crashReportFile();
  if (!kit::files::exists(file)) return;
  {
    std::lock_guard lock(filesMutex_);
    // A failed insert means the report is already being sent, as when registerApp runs again
    // before the first upload has ended. The lock covers just this claim, not the reading of the
    // file.
    if (!inFlight_.insert(file).second) return;
  }
  auto report = CrashReport::read(file);
  if (!report) {
    // Only a report that was read and holds nothing goes; one that cannot be read now is kept
    // for a start that can read it.
    if (report.error().code == kit::ErrorCode::Parse) {
      removeEventFileAtItemPath(file);
    } else {
      kit::log(kit::LogLevel::Warning, "crash report kept, not sent: %s", report.error().describe().c_str());
    }
    releaseUpload(file);
    return;
  }
  // Closed with the boundary followed by "--", as a multipart body must end to be well formed.
  std::string body = std::string("--") + kCrashBoundary + "\r\n" +
                     "Content-Disposition: form-data; name=\"stacktrace\"\r\n\r\n" + report->stackTrace + "\r\n--" +
                     kCrashBoundary + "--\r\n";
  auto request = kit::HttpRequest::create(NetworkUtils::creatRequestWWAN("phone_tj.php") + "?" + report->query);
  request->setPostBody(std::move(body), std::string("multipart/form-data; boundary=") + kCrashBoundary);
  // The callbacks run after this function has returned, so they hold their own copy of the path.
  // The captured this stays valid because the shared instance is never destroyed.
  request->onFinished = [this, file](kit::HttpRequest& reply) {
    // A finished request is not yet an accepted report. Only a reply that StatisticsReply::taken
    // recognises removes the file; after another reply it waits for the next registerApp.
    if (StatisticsReply::taken(reply.responseStatusCode(), reply.responseString())) {
      kit::log(kit::LogLevel::Info, "crash report sent: %d", reply.responseStatusCode());
      removeEventFileAtItemPath(file);
    } else {
      // The status and size only: a portal's page is no business of the log.
      kit::log(kit::LogLevel::Warning, "crash report kept, not taken: status %d, %zu bytes", reply.responseStatusCode(),
               reply.responseString().size());
    }
    releaseUpload(file);
  };
  request->onFailed = [this, file](kit::HttpRequest& reply) {
    // Sent whole with no answer, it may have been taken: sent again it could count twice.
    if (reply.error() && kit::mayHaveActed(reply.error()->code)) {
      kit::log(kit::LogLevel::Warning, "crash report dropped, may have been taken: %s",
               reply.error()->describe().c_str());
      removeEventFileAtItemPath(file);
    }
    releaseUpload(file);
  };
  request->startDetached();
}

// --- The event queue ---

std::filesystem::path Reporting::reportingFolder() const { return kit::Paths::documents() / "reporting"; }

std::uint64_t Reporting::getFilesizeAtItemPath(const std::filesystem::path& path) {
  // A size that cannot be read counts as 0. getWritableFilename relies on this, as a file that
  // does not exist yet then passes for one with room.
  auto size = kit::files::size(path);
  return size ? *size : 0;
}

void Reporting::removeEventFileAtItemPath(const std::filesystem::path& path) { (void)kit::files::remove(path); }

std::filesystem::path Reporting::getWritableFilename() const {
  const auto folder = reportingFolder();
  // Takes the lowest number whose file has room: with "reporting-0" full and "reporting-1"
  // missing, the answer is "reporting-1". The size is checked before the append, so a file can
  // pass the limit by its last line. appendEventLine holds filesMutex_ around this, so the choice
  // stays good until the line is written.
  for (long long number = 0;; ++number) {
    auto path = folder / (kEventFilePrefix + std::to_string(number));
    if (getFilesizeAtItemPath(path) < kMaxEventFileBytes) return path;
  }
}

// Takes no lock, because dropOldestFilesOverLimit calls it while filesMutex_ is held. Called
// without that lock, as in reportEvents, it gives a snapshot that may be out of date at once.
std::vector<std::filesystem::path> Reporting::getReportingFiles() const {
  const auto folder = reportingFolder();
  kit::log(kit::LogLevel::Debug, "getReportingFiles %s", folder.c_str());
  std::vector<std::filesystem::path> files;
  auto names = kit::files::list(folder);
  if (!names) return files;
  // Files moved aside earlier come before those still being filled, for example "pending-0",
  // "pending-2", "reporting-0", "reporting-1". The upload order and the choice of files to drop
  // both depend on this.
  for (const char* prefix : {kPendingFilePrefix, kEventFilePrefix}) {
    for (const auto& [number, name] : numberedFiles(*names, prefix)) files.push_back(folder / name);
  }
  return files;
}

void Reporting::appendEventLine(const std::string& line) {
  // Held from choosing the file to trimming the queue. Otherwise claimForUpload could move the
  // file away between the choice and the append.
  std::lock_guard lock(filesMutex_);
  const auto file = getWritableFilename();
  // Asked before the append, since afterwards the file exists in either case.
  const bool newFile = !kit::files::exists(file);
  if (auto written = kit::files::append(file, line); !written) {
    kit::log(kit::LogLevel::Warning, "event not queued: %s", written.error().describe().c_str());
    return;
  }
  if (newFile) dropOldestFilesOverLimit();
}

// Only a new file makes the queue longer. While uploads keep failing (offline for months) the
// oldest files go, so the queue never grows past the setting.
void Reporting::dropOldestFilesOverLimit() {
  // At least 1: a limit of 0 would drop even the file just written, and a negative one would turn
  // into a huge size_t.
  const auto limit =
      static_cast<std::size_t>(std::max<std::int64_t>(1, net::settings::statisticsMaxQueuedFiles.integer()));
  const auto files = getReportingFiles();
  std::size_t queued = files.size();
  // With a limit of 3 and the files "pending-0" (being uploaded), "pending-1", "reporting-0" and
  // "reporting-1", the first is skipped, "pending-1" is dropped and the loop stops at 3. Files in
  // flight still count, so the queue can stay over the limit while they last. The caller holds
  // filesMutex_, which the look into inFlight_ needs.
  for (const auto& file : files) {
    if (queued <= limit) break;
    if (inFlight_.count(file)) continue;  // its upload decides its fate
    kit::log(kit::LogLevel::Warning, "statistics queue full: dropping %s", file.filename().c_str());
    removeEventFileAtItemPath(file);
    --queued;
  }
}

// paraString goes in as it is, so it must already be escaped "key=value" text without line breaks,
// which separate the events. pushEvent(7, "a=1") at second 1000 queues
// "event_id=7&event_time=1000&a=1" and a line end.
void Reporting::pushEvent(int eventId, std::string_view paraString) {
  std::string line =
      "event_id=" + std::to_string(eventId) + "&event_time=" + std::to_string(kit::wholeSecondsSince1970()) + "&";
  line.append(paraString).append("\r\n");
  appendEventLine(line);
}

void Reporting::pushEvent(int eventId, const std::vector<std::pair<std::string, std::string>>& paraDictionary) {
  Query query;
  query.add("event_id", eventId).add("event_time", kit::wholeSecondsSince1970());
  // Keys come from the caller and Query::add escapes values only, so they are escaped here.
  for (const auto& [key, value] : paraDictionary) query.add(URLEncodedString(key), value);
  appendEventLine(query.text() + "\r\n");
}

std::size_t Reporting::uploadsInFlight() const {
  std::lock_guard lock(filesMutex_);
  // A crash report being sent is counted along with the event files.
  return inFlight_.size();
}

// A queue file is moved aside under a new "pending-N" name before it is read, so that events queued
// meanwhile start a new file. Empty when the file is already being uploaded or cannot be moved.
std::filesystem::path Reporting::claimForUpload(const std::filesystem::path& file) {
  std::lock_guard lock(filesMutex_);
  // A file left from an earlier attempt keeps its name and only has to be marked. The insert fails
  // if its upload still runs, and the empty path tells the caller to skip it.
  if (file.filename().string().starts_with(kPendingFilePrefix)) {
    return inFlight_.insert(file).second ? file : std::filesystem::path();
  }
  auto names = kit::files::list(file.parent_path());
  long long next = 0;
  if (names) {
    const auto pending = numberedFiles(*names, kPendingFilePrefix);
    // One past the highest number, not the first gap: "pending-0" and "pending-3" give
    // "pending-4". Files moved aside later thus sort after those still waiting.
    if (!pending.empty()) next = pending.back().first + 1;
  }
  auto target = file.parent_path() / (kPendingFilePrefix + std::to_string(next));
  // Marked only after the move has worked, so a failure leaves no stale entry and the events stay
  // in their queue file.
  if (!kit::files::move(file, target)) return {};
  inFlight_.insert(target);
  return target;
}

void Reporting::reportEvents() {
  kit::logText(kit::LogLevel::Debug, "reportEvents");
  const auto files = getReportingFiles();
  if (files.empty()) return;
  const auto& defaults = kit::UserDefaults::standard();
  // Only the first file's size is looked at. When it has reached the threshold, the upload goes
  // ahead even within the same second.
  if (getFilesizeAtItemPath(files.front()) < kResendThresholdBytes &&
      kit::wholeSecondsSince1970() == defaults.integerForKey(kLastReportKey)) {
    return;  // an upload went through within this same second
  }
  // The list was made without the lock, so a file may have been claimed or dropped since.
  // claimForUpload then gives an empty path and the loop goes on.
  for (const auto& file : files) {
    auto pending = claimForUpload(file);
    if (!pending.empty()) uploadEventFile(pending);
  }
}

// Expects a path from claimForUpload, already marked in flight; each way out goes through
// eventUploadEnded, which clears the mark.
void Reporting::uploadEventFile(const std::filesystem::path& pending) {
  auto events = kit::files::readAll(pending);
  if (!events) {
    // The file could not be read now; it is released but not removed, so a later reportEvents
    // tries it again.
    eventUploadEnded(pending, false);
    return;
  }
  const Facts f = facts();
  // One line that identifies the sender, ended like an event line and placed before the events in
  // the same part of the body.
  const std::string header = Query()
                                 .add("tj_ver", f.tjVer)
                                 .add("sub_type", "use")
                                 .add("client_ver", f.bundleVersion)
                                 .add("client_id", f.appKey)
                                 .add("uid", f.uniqueIdentifier)
                                 .text() +
                             "\r\n";
  // The app key is escaped because the name stands inside quotes in the part's header, and the
  // time with six decimals tells uploads apart.
  const std::string uploadName =
      "events-" + URLEncodedString(f.appKey) + "-" + sixDecimals(kit::secondsSince1970()) + ".txt";
  kit::log(kit::LogLevel::Debug, "postFilename %s", uploadName.c_str());
  kit::log(kit::LogLevel::Debug, "_reportEventsThread %s", f.uniqueIdentifier.c_str());

  // The body ends with the closing delimiter ("--" after the boundary): a multipart body without
  // one is malformed, and a strict server may drop the last part, the events themselves.
  const std::string boundary = "Boundary-" + uuidText();
  // The blank line after the part's headers marks where its content begins, so both line ends
  // there are needed.
  std::string body = "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"tongji\"; filename=\"" +
                     uploadName + "\"\r\nContent-Type: \"text/plain\"\r\n\r\n";
  body.append(header).append(*events).append("\r\n--" + boundary + "--\r\n");

  auto request = kit::HttpRequest::create(NetworkUtils::creatRequestWWAN("phone_tj_post.php"));
  request->setTimeoutSeconds(kUploadTimeoutSeconds);
  request->setPostBody(std::move(body), "multipart/form-data; boundary=" + boundary);
  request->onFinished = [this, pending](kit::HttpRequest& reply) {
    const bool taken = StatisticsReply::taken(reply.responseStatusCode(), reply.responseString());
    // The status and size only: replies are not logged whole.
    if (taken) {
      kit::log(kit::LogLevel::Debug, "response code:%d, %zu bytes", reply.responseStatusCode(),
               reply.responseString().size());
    } else {
      kit::log(kit::LogLevel::Warning, "events kept, not taken: status %d, %zu bytes", reply.responseStatusCode(),
               reply.responseString().size());
    }
    // If not taken, the file keeps its "pending-N" name and goes out again with the next
    // reportEvents.
    eventUploadEnded(pending, taken);
  };
  request->onFailed = [this, pending](kit::HttpRequest& reply) {
    if (reply.error() && kit::mayHaveActed(reply.error()->code)) {
      // Written whole and unanswered: the service may have counted these events, and sending them
      // again could count them twice. A few events lost is the lesser harm for statistics.
      kit::log(kit::LogLevel::Warning, "events dropped, may have been taken: %s", reply.error()->describe().c_str());
      removeEventFileAtItemPath(pending);
    }
    // Passing false here means only that the upload time is not recorded; the file was removed
    // above if it had to go.
    eventUploadEnded(pending, false);
  };
  request->startDetached();
}

void Reporting::eventUploadEnded(const std::filesystem::path& pending, bool succeeded) {
  if (succeeded) {
    auto& defaults = kit::UserDefaults::standard();
    defaults.set(kLastReportKey, static_cast<long long>(kit::wholeSecondsSince1970()));
    (void)defaults.synchronize();
    // Removed while still marked in flight. Were the mark cleared first, another reportEvents
    // could claim the file in between and send the same events twice.
    removeEventFileAtItemPath(pending);
  }
  releaseUpload(pending);
}

void Reporting::releaseUpload(const std::filesystem::path& path) {
  // Takes filesMutex_ itself, so it must not be called with that lock held.
  std::lock_guard lock(filesMutex_);
  inFlight_.erase(path);
}
