/*
 * Turns tracking calls and application life-cycle notices into event objects, stamps them with a
 * session id and passes them through report to a serial queue, where decide sends or stores each
 * one. Sessions are opened lazily: touchSession checks the clock and calls openSession, which
 * reports the new session before the event that caused it. Timed events leave a start time in the
 * table under a key made of id and arguments, and the matching end call turns it into a duration.
 * The configuration should be set before the facade is made, because the constructor already
 * queues work that reads it.
 */
#include "partners/qq-connect/statistics/MTA.h"

#include <ctime>
#include <mutex>
#include <random>

#include "kit/Clock.h"
#include "kit/NotificationCenter.h"
#include "kit/Reachability.h"
#include "kit/UserDefaults.h"
#include "kit/ui/Application.h"
#include "partners/qq-connect/statistics/MTAConfig.h"
#include "partners/qq-connect/statistics/MTADataConfig.h"
#include "partners/qq-connect/statistics/MTADispatcher.h"
#include "partners/qq-connect/statistics/MTAHelper.h"
#include "partners/qq-connect/statistics/MTALog.h"
#include "partners/qq-connect/statistics/MTAStore.h"

namespace {

// The facade's process-wide state, for the caller's thread.
struct SessionState {
  std::uint32_t sessionId = 0;
  // In seconds; 0 makes the next timeout test open a new session.
  std::int64_t lastActivity = 0;
  // The coming local midnight in seconds. It starts at 0, so the very first touch opens a session.
  std::int64_t nextDayStart = 0;
  bool additionSent = false;
  // Start second by timing key; the table is made by the first begin.
  std::optional<std::map<std::string, std::int64_t>> timing;
};

SessionState& state() {
  static SessionState s;
  return s;
}

// Guards the slot. The facade is built while this is held and the mutex is not recursive, so the
// constructor must not call getInstance itself.
std::mutex facadeMutex;
std::unique_ptr<MTA>& facadeSlot() {
  static std::unique_ptr<MTA> facade;
  return facade;
}

MTAConfig& config() { return MTAConfig::getInstance(); }
bool enabled() { return config().statEnable; }
std::int64_t nowSeconds() { return kit::wholeSecondsSince1970(); }

// Strings go in bare, without the quotes that JSON would add; other values go in as JSON.
std::string valueText(const kit::Value& value) {
  if (const std::string* text = value.asString()) return *text;
  return value.toJson();
}

}  // namespace

MTA& MTA::getInstance() {
  std::lock_guard lock(facadeMutex);
  if (!facadeSlot()) facadeSlot() = std::make_unique<MTA>();
  return *facadeSlot();
}

MTA::MTA() {
  MTAStore::getInstance();
  MTAHelper::getInstance();
  // Queued first, so on this serial queue it runs ahead of the reports. Under strategy 3 the
  // callback is what uploads events stored earlier.
  queue_.add([](const kit::CancelFlag&) {
    MTADataConfigHolder::initSingleton([] {
      if (config().reportStrategy == 3) MTAStore::getInstance().sendCachedEvents(-1);
    });
  });
  auto& center = kit::NotificationCenter::defaultCenter();
  // The handlers capture this, so they are registered through guard_, a member that ends with the
  // facade.
  center.addObserver(guard_, kit::kApplicationWillResignActiveNotification,
                     [this](const kit::Notification&) { onWillApplicationResignActive(); });
  center.addObserver(guard_, kit::kApplicationDidEnterBackgroundNotification,
                     [this](const kit::Notification&) { onWillApplicationEnterBackground(); });
  center.addObserver(guard_, kit::kApplicationDidBecomeActiveNotification,
                     [this](const kit::Notification&) { onDidApplicationBecomeActive(); });
  center.addObserver(guard_, kit::kApplicationWillEnterForegroundNotification,
                     [this](const kit::Notification&) { onWillApplicationEnterForeground(); });
  center.addObserver(guard_, kit::kApplicationWillTerminateNotification,
                     [this](const kit::Notification&) { onWillApplicationWillTerminate(); });
}

// Queued work gets up to 30 seconds to finish; the result is ignored because destruction goes on
// either way.
MTA::~MTA() { (void)queue_.waitUntilAllDone(std::chrono::seconds(30)); }

// What waitUntilIdle looks at: which of the three queues exist, and how much work they were given.
struct MTA::QueuesSeen {
  MTA* facade = nullptr;
  MTADispatcher* dispatcher = nullptr;
  MTAStore* store = nullptr;
  // The sum of the work counters. It shows work that was added and already finished between two
  // looks, which a pending count of 0 would hide.
  std::uint64_t added = 0;
  bool operator==(const QueuesSeen&) const = default;
};

// Uses the slot and the existingInstance calls rather than getInstance, so that looking does not
// create what it looks for.
MTA::QueuesSeen MTA::queuesNow() {
  QueuesSeen seen;
  {
    std::lock_guard lock(facadeMutex);
    seen.facade = facadeSlot().get();
    if (seen.facade) seen.added += seen.facade->queue_.operationsAdded();
  }
  seen.dispatcher = MTADispatcher::existingInstance();
  seen.store = MTAStore::existingInstance();
  if (seen.dispatcher) seen.added += seen.dispatcher->added();
  if (seen.store) seen.added += seen.store->added();
  return seen;
}

bool MTA::waitUntilIdle(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // All waits share one deadline: with a limit of 200 ms and 150 ms spent, the next wait gets 50
  // ms. The lower bound of 0 keeps a passed deadline from giving a negative wait.
  auto left = [&] {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()));
  };
  // Work moves between the queues both ways (an upload asks the store for the next batch, a batch
  // asks the dispatcher to upload it), and a queue can finish handing work on between two looks.
  // So the three are idle only after a round that found each idle while no queue came to be and
  // none was given work. Nothing is made here.
  for (;;) {
    const QueuesSeen before = queuesNow();
    bool idle = true;
    if (before.facade && before.facade->queue_.operationCount() > 0) {
      idle = false;
      if (!before.facade->queue_.waitUntilAllDone(left())) return false;
    }
    if (before.dispatcher && before.dispatcher->pending() > 0) {
      idle = false;
      if (!before.dispatcher->waitUntilIdle(left())) return false;
    }
    if (before.store && before.store->pending() > 0) {
      idle = false;
      if (!before.store->waitUntilIdle(left())) return false;
    }
    // A round that had to wait is not enough, since the finished work may have fed a queue checked
    // earlier; another round must find nothing to do.
    if (idle && queuesNow() == before) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
  }
}

void MTA::reset() {
  (void)waitUntilIdle(std::chrono::seconds(30));
  std::unique_ptr<MTA> facade;
  {
    std::lock_guard lock(facadeMutex);
    // Moved out under the lock but destroyed after it is released: the destructor can wait 30
    // seconds, and getInstance on another thread would be blocked that long.
    facade = std::move(facadeSlot());
  }
  facade.reset();
  MTADispatcher::reset();
  MTAStore::reset();
  MTADataConfigHolder::reset();
  MTAHelper::reset();
  config().reset();
  state() = SessionState{};
}

std::uint32_t MTA::sessionId() { return state().sessionId; }

// The settings come before the start because the facade's first queued work reads the strategy.
// Strategy 5 stores events and uploads them once per period, here 1440 minutes, or one day. The
// app id "123" gives the key "Iqc123".
void MTA::start4QQConnect(const std::string& appId) {
  config().sendPeriodMinutes = 1440;
  config().reportStrategy = 5;
  config().setChannel("QQConnect");
  startWithAppkey("Iqc" + appId);
}

void MTA::startWithAppkey(const std::optional<std::string>& appkey) {
  if (!enabled()) return;
  if (!appkey || appkey->empty()) {
    MTA_LOG("[ERROR]Failed to star mta sdk with nil/empty appkey.");
    return;
  }
  config().setAppkey(*appkey);
  // Called for its effect: the first call builds the facade, which registers the observers.
  getInstance();
}

void MTA::openSession(std::int64_t now) {
  SessionState& s = state();
  const std::time_t t = static_cast<std::time_t>(now);
  std::tm local{};
  localtime_r(&t, &local);
  // Goes back to local midnight and adds a day: at 10:30:15 it subtracts 36000 + 1800 + 15 = 37815
  // seconds and adds 86400.
  s.nextDayStart = now - local.tm_hour * 3600 - local.tm_min * 60 - local.tm_sec + 86400;
  // Seeded once, not from the time of each session: two sessions in one second get different ids.
  static std::mt19937 generator{std::random_device{}()};
  // The mask keeps 31 bits, so the id also fits a signed 32-bit integer.
  s.sessionId = generator() & 0x7FFFFFFFu;
  if (s.sessionId == 0) s.sessionId = 1;  // 0 means "no session yet"
  auto environment = std::make_shared<MTASessionEnv>();
  environment->sid = s.sessionId;
  report(environment);
  // Forced, so that a new session gets its own account event even if an earlier one had it. It
  // reads the session id and so must follow its assignment.
  additionStep(true);
}

// Returns the id to stamp on an event, opening a session first if the day has changed or, when
// asked, if the pause was too long. The opened flag keeps both reasons from opening two sessions
// in one call.
std::uint32_t MTA::touchSession(bool withTimeoutTest) {
  SessionState& s = state();
  const std::int64_t now = nowSeconds();
  bool opened = false;
  // With a timeout of 30 and the last activity at 100, a touch at 129 keeps the session and one at
  // 130 opens a new one.
  if (withTimeoutTest && now - s.lastActivity >= static_cast<std::int64_t>(config().sessionTimeoutSecs)) {
    openSession(now);
    opened = true;
  }
  if (!opened && now >= s.nextDayStart) {
    openSession(now);
    opened = true;
  }
  // Must follow the timeout test, which would otherwise measure a pause of 0.
  s.lastActivity = now;
  if (s.sessionId == 0) openSession(now);
  return s.sessionId;
}

void MTA::additionStep(bool force) {
  if (!enabled()) return;
  if (!force && state().additionSent) return;
  if (config().qq()) {
    auto addition = std::make_shared<MTAAdditionEvent>();
    addition->sid = state().sessionId;
    report(addition);
  }
  // Set even when there is no account, so unforced calls do their work once; openSession and
  // reportQQ force it again.
  state().additionSent = true;
}

void MTA::trackCustomEvent(const std::optional<std::string>& eventId, const std::optional<kit::Array>& args) {
  if (!enabled()) return;
  if (!eventId) {
    MTA_LOG("[ERROR]Failed to trace nil event_id.");
    return;
  }
  additionStep(false);
  auto event = std::make_shared<MTACustomEvent>();
  event->eventID = *eventId;
  event->args = args;
  // No timeout test here: a tracked event alone does not end a session, however long the pause,
  // but it does open the first one and one for a new day.
  event->sid = touchSession(false);
  report(event);
}

void MTA::trackCustomKeyValueEvent(const std::optional<std::string>& eventId,
                                   const std::optional<kit::Dictionary>& props) {
  if (!enabled()) return;
  if (!eventId || eventId->empty()) {
    MTA_LOG("[ERROR]Failed to trace nil/empty event_id.");
    return;
  }
  additionStep(false);
  auto event = std::make_shared<MTACustomEvent>();
  event->eventID = *eventId;
  event->kvs = props;
  event->sid = touchSession(false);
  report(event);
}

// Begin and end must be given the same id and arguments, or the keys differ. Id "pay" with the
// strings "a" and "b" gives "pay[ab"; the property k = "v" gives "pay{kv". The bracket separates
// the two kinds of event.
std::optional<std::string> MTA::timingKey(const std::optional<std::string>& eventId, const std::string& key) {
  if (!eventId || eventId->empty()) {
    MTA_LOG("[ERROR]Failed to trace nil/empty event_id.");
    return std::nullopt;
  }
  return *eventId + key;
}

namespace {

std::string argsKey(const kit::Array& args) {
  std::string key = "[";
  for (const kit::Value& arg : args) key += valueText(arg);
  return key;
}

std::string propsKey(const kit::Dictionary& props) {
  std::string key = "{";
  for (const auto& [name, value] : props) key += name + valueText(value);
  return key;
}

void begin(const std::string& key, const std::string& eventId) {
  auto& timing = state().timing;
  if (!timing) timing.emplace();
  // A second begin with the same key is logged and the first start time stays.
  if (timing->contains(key)) {
    MTA_LOG("[ERROR]Duplicate key %s for event_id:%s", key.c_str(), eventId.c_str());
  } else if (timing->size() >= config().maxParallelTimingEvents) {
    MTA_LOG("[ERROR]Too many parallel events in memory.");
  } else {
    (*timing)[key] = nowSeconds();
  }
}

// The duration of a timed event, removing it; none (logged) when it was not begun.
std::optional<std::uint32_t> end(const std::string& key, const std::string& eventId) {
  auto& timing = state().timing;
  if (!timing) return std::nullopt;
  auto it = timing->find(key);
  if (it == timing->end()) {
    MTA_LOG("[ERROR]NULL key %s for event_id:%s", key.c_str(), eventId.c_str());
    return std::nullopt;
  }
  const std::int64_t elapsed = nowSeconds() - it->second;
  timing->erase(it);
  // An event that ends within the same second, or after the clock was set back, counts as 1
  // second.
  return elapsed <= 0 ? 1u : static_cast<std::uint32_t>(elapsed);
}

}  // namespace

void MTA::trackCustomEventBegin(const std::optional<std::string>& eventId, const kit::Array& args) {
  if (!enabled()) return;
  auto key = timingKey(eventId, argsKey(args));
  if (!key) return;
  additionStep(false);
  begin(*key, *eventId);
}

void MTA::trackCustomKeyValueEventBegin(const std::optional<std::string>& eventId, const kit::Dictionary& props) {
  if (!enabled()) return;
  auto key = timingKey(eventId, propsKey(props));
  if (!key) return;
  additionStep(false);
  begin(*key, *eventId);
}

void MTA::trackCustomEventEnd(const std::optional<std::string>& eventId, const kit::Array& args) {
  if (!enabled()) return;
  auto key = timingKey(eventId, argsKey(args));
  if (!key) return;
  auto duration = end(*key, *eventId);
  // Without a matching begin nothing is reported. The entry is removed by the first end, so a
  // second end stops here too.
  if (!duration) return;
  auto event = std::make_shared<MTACustomEvent>();
  event->eventID = *eventId;
  event->args = args;
  event->sid = touchSession(false);
  event->duration = *duration;
  report(event);
}

void MTA::trackCustomKeyValueEventEnd(const std::optional<std::string>& eventId, const kit::Dictionary& props) {
  if (!enabled()) return;
  auto key = timingKey(eventId, propsKey(props));
  if (!key) return;
  auto duration = end(*key, *eventId);
  if (!duration) return;
  auto event = std::make_shared<MTACustomEvent>();
  event->eventID = *eventId;
  event->kvs = props;
  event->sid = touchSession(false);
  event->duration = *duration;
  report(event);
}

// Opens a session only if the timeout has passed or the day has changed; otherwise the current one
// goes on.
void MTA::startNewSession() {
  if (enabled()) touchSession(true);
}

// Reports nothing and keeps the id. The next touch with a timeout test opens a new session, unless
// a touch without one has set the time again before.
void MTA::stopSession() { state().lastActivity = 0; }

void MTA::reportQQ(const std::string& account) {
  if (!enabled()) return;
  // Set before the two calls below, since additionStep reports only when an account is known.
  config().setQq(account);
  touchSession(false);
  additionStep(true);
}

void MTA::onWillApplicationResignActive() {
  if (!enabled()) return;
  MTA_DEBUG("onWillApplicationResignActive");
  // Records the moment of leaving, from which the pause is measured on return: left at 100 and
  // back at 140, with a timeout of 30, gives a new session.
  touchSession(false);
}

void MTA::onWillApplicationEnterBackground() {
  if (enabled()) touchSession(false);
}

void MTA::onDidApplicationBecomeActive() {
  if (!enabled()) return;
  MTA_DEBUG("onDidApplicationBecomeActive");
  touchSession(true);
}

void MTA::onWillApplicationEnterForeground() {
  if (enabled()) touchSession(true);
}

void MTA::onWillApplicationWillTerminate() {
  MTA_DEBUG("MTA shutdown.");
  MTAStore::getInstance().close();
}

void MTA::report(std::shared_ptr<MTAEvent> event) {
  if (!event) {
    MTA_DEBUG("[WARN]NULL event to report.");
    return;
  }
  // The event is shared because it outlives this call: the queue holds it, and later the send
  // callback may still have to store it.
  getInstance().queue_.add([event = std::move(event)](const kit::CancelFlag&) { decide(event); });
}

void MTA::decide(const std::shared_ptr<MTAEvent>& event) {
  // Asked again because the switch may have been turned off while the event was queued.
  if (!enabled()) return;
  MTAStore& store = MTAStore::getInstance();
  if (config().debugEnable) MTA_DEBUG("Report event :%s", event->toJsonString().c_str());
  // The status the app's notifier keeps (it follows link changes), not a fresh look at every event.
  const kit::NetworkStatus network = kit::Reachability::shared().currentStatus();
  if (network == kit::NotReachable) {
    MTA_LOG("Store event since no active network.");
    store.storeEvent(event);
    return;
  }
  const bool wifi = network == kit::ReachableViaWiFi;
  int strategy = config().reportStrategy;
  // On Wi-Fi, smart reporting overrides the configured strategy, so an event is sent at once even
  // under strategy 3 or 5.
  if (config().smartReporting && wifi) strategy = 1;
  switch (strategy) {
    case 4:
      // Strategy 4 stores without Wi-Fi and otherwise behaves like strategy 1.
      if (!wifi) return store.storeEvent(event);
      [[fallthrough]];
    case 1:
      // A successful send shows that the link works, so the stored events follow; a failed one
      // puts the event into the store instead of losing it.
      MTADispatcher::getInstance().sendEvent(*event, [event](bool sent) {
        if (sent)
          MTAStore::getInstance().sendCachedEvents(-1);
        else
          MTAStore::getInstance().storeEvent(event);
      });
      return;
    case 3:
    case 6:
      return store.storeEvent(event);
    case 2:
      // The count is taken in the completion, because storing runs on another queue and the new
      // event might not be counted yet. With a batch of 30, the thirtieth stored event starts an
      // upload.
      return store.storeEvent(event, [] {
        const std::uint32_t batch = config().minBatchReportCount;
        if (MTAStore::getInstance().storedEventCount() >= batch)
          MTAStore::getInstance().sendCachedEvents(static_cast<int>(batch));
      });
    case 5: {
      store.storeEvent(event);
      kit::UserDefaults& defaults = kit::UserDefaults::standard();
      const std::int64_t sent = defaults.integerForKey(kMTADataSentTimestampKey);
      const std::int64_t now = nowSeconds();
      // With 1440 minutes the event just stays in the store until 86400 seconds have passed since
      // the recorded time. The first time there is no record: nothing is uploaded and the period
      // starts now.
      if (sent != 0 && now - sent < static_cast<std::int64_t>(config().sendPeriodMinutes) * 60) return;
      if (sent != 0) store.sendCachedEvents(-1);
      defaults.set(kMTADataSentTimestampKey, static_cast<long long>(now));
      (void)defaults.synchronize();
      return;
    }
    // An unknown strategy only logs; the event is neither sent nor stored.
    default:
      MTA_LOG("Not supported report strategy:%d", strategy);
  }
}
