// Server selection: the assist worker, its server list, speed probes, ranking and thin check, and
// the queries sessions make.
// Threads: the worker on its own thread (suspended between rounds); the queries on sessions'
// threads; start and stop on the caller's thread under the engine lock.
// Locking: g_lock guards the state pointer, the candidates, the ranking and the current server
// (never held across network I/O); the flags are atomics.
#include "speech/engine/msc_assist.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/msc_conf.h"
#include "speech/engine/msc_engine.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_login.h"
#include "speech/engine/msc_transport.h"
#include "speech/engine/msc_wire.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// Caps the server list as well as the number of servers asked for it.
constexpr int k_max_servers = 32;
// Limit for each area after the first one read; the first may use the full 32.
constexpr int k_later_area_servers = 16;
constexpr int k_probe_rounds = 4;
// Together with the 100 ms step this gives a connect about 10 seconds.
constexpr int k_connect_polls = 100;
constexpr uint32_t k_connect_poll_ms = 100;
constexpr uint32_t k_list_timeout_ms = 10000;
// In seconds: the list is fetched again after 48 hours, and speeds and thin support are renewed
// after 12.
constexpr uint32_t k_list_refresh_s = 172800;
constexpr uint32_t k_reprobe_s = 43200;
constexpr uint32_t k_thin_recheck_s = 43200;
// Ten minutes between new tries with what failed, unless a session's report asks for one sooner.
constexpr uint32_t k_retry_s = 600;
constexpr int k_bad_checks_in_a_row = 5;
// One byte is kept for the terminator, so a reply holds at most 1023 bytes.
constexpr uint32_t k_buffer_size = 1024;
// Used until a list reply brings a valid "extend-port:".
constexpr int k_default_thin_port = 1028;
constexpr size_t k_address_size = 16;  // dotted IPv4 text and its terminator

// What is known of one server. A new entry is neither usable nor bad: it has not been measured.
// usable puts it in the ranking; bad comes from a session's report and keeps mast_pick_unranked
// from choosing it. A probe that fails in all its rounds clears both flags, so such a server can
// still be offered when nothing is ranked.
struct server_entry {
  bool usable = false;
  bool bad = false;
  uint32_t speed = 0;
  int area = 0;
  char address[k_address_size] = "";
};

// Shared by the worker and the session queries. msc_assist_start creates it and msc_assist_stop
// frees it after the worker has left. config and login_params are borrowed and must outlive the
// worker.
struct assist_state {
  mast_set_best_server callback = nullptr;
  common_conf *config = nullptr;
  msc_param_item *const *login_params = nullptr;
  int login_count = 0;
  int http_port = 80;

  std::atomic<int> thin_port{k_default_thin_port};
  // Assumed supported until the first check has run.
  std::atomic<int> thin_supported{1};
  // The port last handed out. The round compares it with http_port to notice sessions still on
  // HTTP while the thin port works.
  std::atomic<int> current_port{0};
  // Kept from the latest report. While it equals thin_port, mast_get_next_best_svc answers with
  // the HTTP port.
  std::atomic<int> last_bad_port{0};
  uint32_t list_time = 0;
  uint32_t measure_time = 0;
  uint32_t bad_check_time = 0;
  uint32_t thin_time = 0;
  // Rounds in a row that left some candidate unusable; at five the worker gives up until the next
  // wake-up.
  int bad_checks = 0;

  std::atomic<int> wakes{0};       // counts mast_wakeup calls, so the worker misses none
  std::atomic<int> seen_wakes{0};  // the wakes the worker has taken in; the worker writes it
  std::atomic<int> in_round{1};    // set from the worker's start until it waits with nothing to do
  // Opens the queries and closes them at the stop; it does not tell whether the worker is busy.
  std::atomic<int> running{0};
  // Asks for rounds. It stays set over several of them until one finds nothing left to do, so a
  // plain resume is enough to continue.
  std::atomic<int> run{0};
  std::atomic<int> stop{0};
  std::atomic<int> exited{0};
  std::atomic<int> thin_recheck{0};
  std::atomic<int> bad_check{0};
  bool list_fetched = false;
  bool measured = false;

  char current[k_address_size] = "";       // under g_lock
  std::vector<server_entry *> candidates;  // under g_lock; owned
  // Borrowed pointers into candidates. It must be rebuilt or cleared whenever an entry is deleted.
  std::vector<server_entry *> ranking;     // under g_lock; usable candidates, fastest first

  // The worker's one connection, used in turn for the login, the list, the probes and the thin
  // check.
  transport *link = nullptr;
  // Atomic because the starter stores it while the new thread is already running.
  std::atomic<isp_thread *> thread{nullptr};
};

std::mutex g_lock;
assist_state *g_assist_state = nullptr;  // under g_lock

// The length test keeps accepted texts within the 16-byte address fields; the longest dotted form
// has 15 characters.
bool is_ipv4(const char *text) {
  in_addr parsed{};
  return text != nullptr && isp_strlen(text) < k_address_size && inet_pton(AF_INET, text, &parsed) == 1;
}

int area_code_of(const char *name) {
  if (isp_stricmp(name, "hf") == 0) return 1;
  if (isp_stricmp(name, "bj") == 0) return 2;
  return 0;
}

void trim(std::string &text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  const size_t last = text.find_last_not_of(" \t\r\n");
  // A text of blanks alone has no first position, and substr would throw for it, so it becomes
  // empty explicitly.
  text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The limit counts the pieces kept; empty ones are dropped and use none of it. "a,, b" with a
// limit of 2 gives "a" and "b".
std::vector<std::string> split(const std::string &text, char separator, size_t limit) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (parts.size() < limit) {
    const size_t end = text.find(separator, at);
    std::string part = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    trim(part);
    if (!part.empty()) parts.push_back(part);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return parts;
}

uint32_t now_s() { return isp_time_sec(); }

}  // namespace

// Bytes per second, with failures stretching the time. Three good rounds of 300 ms in total, one
// failed and 1500 bytes: 300 * (2 + 3) / 3 = 500 ms, so the speed is 3000. A time of 0 ms gives
// the highest speed, and no good round gives 0 before the division.
uint32_t mast_probe_speed(uint64_t total_ms, int good, int failed, uint64_t bytes) {
  if (good <= 0) return 0;
  // Each failed round counts twice the average good one.
  const uint64_t adjusted = total_ms * static_cast<uint64_t>(2 * failed + good) / static_cast<uint64_t>(good);
  return adjusted == 0 ? UINT32_MAX : static_cast<uint32_t>(1000 * bytes / adjusted);
}

// Reads "server-list:" with areas split by "|", each a name, "-" and addresses split by ",",
// optionally followed by ";" and "extend-port:". Both levels are read backwards: "hf-a1,a2|bj-b1",
// where a1, a2 and b1 stand for IPv4 texts, gives b1, a2, a1. That order later decides between
// equal speeds.
std::vector<mast_listed> mast_parse_server_list(std::string text, int *thin_port) {
  std::vector<mast_listed> list;
  if (const size_t at = text.find("extend-port:"); at != std::string::npos) {
    // 12 is the length of the label "extend-port:", and of "server-list:" further down.
    const int port = isp_atoi(text.c_str() + at + 12);
    // A port outside 1 to 65535 is ignored and the caller's value stays.
    if (port > 0 && port < 65536 && thin_port != nullptr) *thin_port = port;
    // Cuts the port part off, so it is not read as part of the last address. The list therefore
    // has to stand before the first ";".
    text = text.substr(0, text.find(';'));
  }
  const size_t at = text.find("server-list:");
  if (at == std::string::npos || at + 12 >= text.size()) {
    log_error("enum_server| invalid response:\n %s", text.c_str());
    return list;
  }
  const std::vector<std::string> areas = split(text.substr(at + 12), '|', k_max_servers);
  if (areas.empty()) log_error("enum_server| invalid area list:\n %s", text.c_str());
  bool first_area = true;
  for (auto area = areas.rbegin(); area != areas.rend() && list.size() < k_max_servers; ++area) {
    const size_t dash = area->find('-');
    // An area without a dash or with nothing behind it is skipped. It does not count as the first
    // area, so the larger limit passes to the next one.
    if (dash == std::string::npos || dash + 1 >= area->size()) {
      log_error("enum_server| invalid server list:\n %s", area->c_str());
      continue;
    }
    const int code = area_code_of(area->substr(0, dash).c_str());
    const std::vector<std::string> addresses =
        split(area->substr(dash + 1), ',', first_area ? k_max_servers : k_later_area_servers);
    first_area = false;
    for (auto address = addresses.rbegin(); address != addresses.rend() && list.size() < k_max_servers; ++address) {
      if (is_ipv4(address->c_str())) list.push_back({*address, code});
    }
  }
  return list;
}

// Insertion into a list kept fastest first; the results are positions in candidates, not copies.
// Speeds 5, 9, 5, all usable, give 1, 0, 2.
std::vector<size_t> mast_rank(const std::vector<mast_measured> &candidates) {
  std::vector<size_t> ranking;
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (!candidates[i].usable) continue;
    // Before the first strictly slower one: equal speeds keep candidate order.
    auto slower = std::find_if(ranking.begin(), ranking.end(),
                               [&](size_t r) { return candidates[r].speed < candidates[i].speed; });
    ranking.insert(slower, i);
  }
  return ranking;
}

std::string mast_pick_unranked(const std::vector<mast_known> &candidates, const std::string &current) {
  auto listed = std::find_if(candidates.begin(), candidates.end(),
                             [&current](const mast_known &known) { return known.address == current; });
  // The current server is kept as long as nobody reported it, even when the candidates do not
  // contain it.
  if (!current.empty() && (listed == candidates.end() || !listed->bad)) return current;
  const mast_known *fastest = nullptr;
  for (const mast_known &known : candidates) {
    // ">=" lets a later candidate win a tie, so with nothing measured yet the last one not
    // reported bad is taken.
    if (!known.bad && (fastest == nullptr || known.speed >= fastest->speed)) fastest = &known;
  }
  return fastest != nullptr ? fastest->address : std::string();
}

namespace {

// ---------------------------------------------------------------- the worker's exchanges

class worker {
 public:
  // The state is borrowed; it stays alive because the stopper waits for exited before freeing it.
  explicit worker(assist_state *state) : s_(state) {}

  void run() {
    if (s_->config->net_type_id != 1) parser_domain();
    // Without the search the thread logs in once and ends. running stays set, so the queries still
    // answer with the current server.
    if (!s_->config->search_best_url || s_->stop.load()) {
      user_login();
      log_info("assist_worker| search best url flag is false, stop assist thread!");
      return;
    }
    user_login();
    while (!s_->stop.load()) {
      // Set before the wakes are taken in. The other way round, mast_between_rounds could see
      // equal counts and no round just as one begins.
      s_->in_round = 1;
      // Taken before run is read, so a wake-up from here on leaves the counts unequal and
      // suspend() does not go to sleep on it.
      s_->seen_wakes = s_->wakes.load();
      if (s_->run.load()) round();
      s_->in_round = 0;
      suspend();
    }
  }

 private:
  void suspend() {
    isp_thread *self = s_->thread.load();
    log_info("suspend assist thread...");
    // This has to be a request and not the wait itself, since the same thread may withdraw it
    // below. The waiting happens in isp_thread_check_suspend.
    isp_thread_suspend(self);
    // A wake-up that came during the round or the checks before must not be lost.
    if (s_->stop.load() || s_->wakes.load() != s_->seen_wakes.load()) isp_thread_resume(self);
    isp_thread_check_suspend(self);
  }

  // One pass: fetch the list if due, measure, check the thin port, hand out a changed choice, then
  // retry unusable servers. Steps that are not due are skipped. A failed refresh keeps the old
  // list and is tried again in the next round.
  void round() {
    if (!s_->list_fetched || now_s() - s_->list_time >= k_list_refresh_s) enum_server();
    if (!s_->list_fetched) {
      // Cleared before the idle second, so that a wake-up arriving during it sets run again and is
      // not wiped out.
      s_->run = 0;
      idle();
      return;
    }
    // Snapshot for the comparison after measuring. It stays empty when nothing was ranked, so the
    // first server ever ranked counts as a change.
    char first_before[k_address_size] = "";
    first_ranked(first_before);
    const int thin_before = s_->thin_supported.load();
    bool changed = false;
    if (!s_->measured || now_s() - s_->measure_time >= k_reprobe_s) {
      char first[k_address_size] = "";
      if (get_best_svc() && first_ranked(first)) {
        log_info("Best server: %s", first);
        changed = isp_strcmp(first, first_before) != 0;
      }
    }
    // Due when the last check is 12 hours old, when a session reported the thin port, or 10
    // minutes after a check that found no support.
    const bool thin_due = now_s() - s_->thin_time >= k_thin_recheck_s || s_->thin_recheck.load() ||
                          (now_s() - s_->thin_time >= k_retry_s && !s_->thin_supported.load());
    if (thin_due) check_thin_prot();
    const bool thin = s_->thin_supported.load() != 0;
    // Hands out a server when the best one changed, when thin support switched either way, or when
    // the thin port works while the last port given was the HTTP one.
    if ((changed || thin != (thin_before != 0) || (thin && s_->current_port.load() == s_->http_port)) &&
        s_->callback != nullptr) {
      hand_out("Assistant| set best server %s:%d");
    }
    // Retries what is unusable, every 10 minutes or at once after a report. The count limits how
    // many such rounds one wake-up keeps going.
    if ((now_s() - s_->bad_check_time >= k_retry_s || s_->bad_check.load()) && s_->bad_checks < k_bad_checks_in_a_row) {
      char before[k_address_size] = "";
      first_ranked(before);
      const int unusable = check_invalid_server();
      char first[k_address_size] = "";
      if (first_ranked(first)) {
        s_->current_port = thin ? s_->thin_port.load() : s_->http_port;
        log_info("Best server: %s:%d", first, s_->current_port.load());
        // Called just when the first place changed hands, since the main hand-out above may
        // already have passed on the same server.
        if (isp_strcmp(first, before) != 0 && s_->callback != nullptr) s_->callback(first, s_->current_port.load());
      }
      // With candidates still unusable run stays set and the next resume continues here. The fifth
      // such round in a row resets the count and stops asking.
      if (unusable == 0 || ++s_->bad_checks >= k_bad_checks_in_a_row) {
        s_->bad_checks = 0;
        s_->run = 0;
      }
    }
  }

  // The idle second after a round without a list, cut short by a stop.
  void idle() {
    // 20 steps of 50 ms, so a stop is noticed within about one step.
    for (int step = 0; step < 20 && !s_->stop.load(); ++step) isp_sleep_ms(50);
  }

  void hand_out(const char *line) {
    char first[k_address_size] = "";
    const bool known = first_ranked(first);
    const int port = s_->thin_supported.load() ? s_->thin_port.load() : s_->http_port;
    s_->current_port = port;
    log_info(line, first, port);
    // Runs on the worker's thread without g_lock, so the callback may use the queries. It must not
    // wait for the engine lock, whose holder may be waiting in msc_assist_stop for this thread.
    // The address is null when nothing is ranked.
    s_->callback(known ? first : nullptr, port);
  }

  // Copies the address under the lock, because a report may change the ranking at any moment. When
  // nothing is ranked out stays as it was, which is why callers start with an empty text.
  bool first_ranked(char *out) {
    std::lock_guard lock(g_lock);
    if (s_->ranking.empty()) return false;
    isp_strcpy(out, k_address_size, s_->ranking.front()->address);
    return true;
  }

  void parser_domain() {
    common_conf *config = s_->config;
    ispmutex_acquire(config->mutex, ISP_LOCK_TIMEOUT_MS);
    int result = MSC_OK;
    // The name is resolved only if the configuration has no address yet. The config mutex is held
    // meanwhile, but not g_lock, so the session queries are not held up.
    if (config->server_addr[0] == '\0') result = get_ip_from_url(config);
    char address[MSC_TEXT_SIZE];
    isp_strcpy(address, sizeof address, config->server_addr);
    ispmutex_release(config->mutex);
    if (result != MSC_OK) {
      log_error("assist_worker| get server ip from server url failed with %d.", result);
      return;
    }
    // Anything but a dotted address leaves the current server unchanged.
    if (!is_ipv4(address)) return;
    std::lock_guard lock(g_lock);
    isp_strcpy(s_->current, sizeof s_->current, address);
    log_info("parser_domain| get server ip %s from server url %s", address, config->server_url);
  }

  void user_login() {
    if (!s_->config->login_wanted) return;
    int result = usr_login(s_->config, s_->login_params, s_->login_count, s_->link);
    // A failed login is logged and no more; the server search goes on without it.
    if (result != MSC_OK) log_error("user_login| login failed, code is %d.", result);
  }

  // Connects to address:port, polling the connect in 100 ms steps at most 100 times.
  int connect_to(const char *address, int port) {
    int result = connect_server_async(s_->link, address, port);
    // MSC_ERR_TIMEOUT means the connect is still under way; another code ends the polling. After
    // 100 polls or a stop the timeout itself is returned as the failure.
    for (int polls = 0; result == MSC_ERR_TIMEOUT && polls < k_connect_polls && !s_->stop.load(); ++polls) {
      result = connect_server_check(s_->link, k_connect_poll_ms);
    }
    return result;
  }

  // Sends request and receives one whole reply into reply_ (terminated); the connection stays.
  int send_recv_packet(const char *request, uint32_t length) {
    reply_length_ = 0;
    reply_[0] = '\0';
    int result = send_message(s_->link, request, length);
    if (result != MSC_OK) {
      log_error("send_recv_packet | Failed to send message to server, ret = [%d]", result);
      return result;
    }
    const uint32_t start = isp_tick_ms();
    result = MSC_ERR_TIMEOUT;
    // Timeouts of single receives are repeated until the link's own timeout has passed, and the
    // parts collect in reply_. A stop before the first receive also ends as a timeout.
    while (isp_tick_ms() - start < s_->link->timeout.load() && !s_->stop.load()) {
      uint32_t got = 0;
      result = recv_message(s_->link, reply_, reply_length_, k_buffer_size - 1, &got);
      reply_length_ += got;
      if (result != MSC_ERR_TIMEOUT) break;
    }
    reply_[reply_length_] = '\0';
    if (result == MSC_ERR_TIMEOUT)
      log_error("send_recv_packet | Failed to recv message from server,ret = [%d]", result);
    return result;
  }

  // One request to address:port and its reply. 0 or the failure (logged).
  int exchange(const char *address, int port, const std::string &request, const char *caller) {
    // Opens a new connection for each request and closes it on both ways out, so the link is free
    // for the next server. A probe's time therefore includes connecting.
    int result = connect_to(address, port);
    if (result != MSC_OK) {
      log_error("%s | Failed to connect to server %s:%d,ret = [%d].", caller, address, port, result);
      disconnect_server(s_->link);
      return result;
    }
    result = send_recv_packet(request.data(), static_cast<uint32_t>(request.size()));
    disconnect_server(s_->link);
    return result;
  }

  // The list servers: the current server and every candidate's address (no built-in hosts).
  std::vector<std::string> list_servers() {
    // Returns copies, so the requests can run after the lock is released.
    std::lock_guard lock(g_lock);
    std::vector<std::string> servers;
    auto add = [&servers](const char *address) {
      if (address[0] == '\0' || servers.size() >= k_max_servers) return;
      if (std::find(servers.begin(), servers.end(), address) == servers.end()) servers.emplace_back(address);
    };
    // With no candidates yet, the current server becomes the first one. It then takes part in the
    // thin check and is kept or freed by sort_best_server like the others.
    if (s_->current[0] != '\0' && s_->candidates.empty()) {
      auto *entry = new (std::nothrow) server_entry{};
      if (entry != nullptr) {
        isp_strcpy(entry->address, sizeof entry->address, s_->current);
        s_->candidates.push_back(entry);
      }
    }
    add(s_->current);
    for (const server_entry *entry : s_->candidates) add(entry->address);
    return servers;
  }

  // Parses the list reply into addresses (dotted IPv4 only, at most 32). Empty when unusable.
  std::vector<std::pair<std::string, int>> parse_list(const std::string &text) {
    // Starts from the known port, so a reply without a valid "extend-port:" leaves it unchanged.
    int thin_port = s_->thin_port.load();
    std::vector<std::pair<std::string, int>> list;
    for (mast_listed &listed : mast_parse_server_list(text, &thin_port))
      list.emplace_back(std::move(listed.address), listed.area);
    s_->thin_port = thin_port;
    return list;
  }

  void enum_server() {
    // The list gets 10 seconds per reply. The old timeout is put back after the loop, which all
    // its exits reach, because logins and probes share this link.
    const uint32_t kept_timeout = s_->link->timeout.load();
    s_->link->timeout = k_list_timeout_ms;
    if (s_->current[0] == '\0') parser_domain();
    std::vector<std::pair<std::string, int>> list;
    // The servers are asked in turn until one gives a usable list.
    for (const std::string &server : list_servers()) {
      if (s_->stop.load()) break;
      const std::string request = "GET /ServerList.txt HTTP/1.1\r\nHost:" + server + "\r\n\r\n";
      int result = exchange(server.c_str(), s_->http_port, request, "enum_server");
      if (result != MSC_OK) {
        log_error("enum_server | Failed to send_recv_packet server %s,ret = [%d],retry %d ...", server.c_str(), result,
                  0);
        continue;
      }
      list = parse_list(std::string(reply_, reply_length_));
      if (!list.empty()) {
        log_info("enum_server| success!");
        break;
      }
      log_error("enum_server| server list is empty!");
    }
    s_->link->timeout = kept_timeout;
    // Nothing is replaced without a list: the old candidates and list_time stay, so the next round
    // tries again.
    if (list.empty()) return;
    sort_best_server(&list);
    s_->list_time = now_s();
    s_->list_fetched = true;
  }

  // Timed probes of one candidate; its usable flag and speed.
  int check_server(server_entry *entry) {
    // The entry may be used after the lock is dropped because only this thread deletes entries
    // while it runs. The lock covers the fields that the queries read.
    char address[k_address_size];
    {
      std::lock_guard lock(g_lock);
      isp_strcpy(address, sizeof address, entry->address);
    }
    const std::string request = std::string("GET /Ping.txt HTTP/1.1\r\nHost:") + address +
                                "\r\nContent-Type:text/plain\r\nContent-Length:10\r\nConnection: Keep-Alive\r\n\r\n"
                                "SpeedProbe";
    uint64_t total = 0;
    uint64_t bytes = 0;
    int good = 0;
    int failed = 0;
    int result = MSC_OK;
    for (int round = 0; round < k_probe_rounds && !s_->stop.load(); ++round) {
      const uint32_t t0 = isp_tick_ms();
      result = exchange(address, s_->http_port, request, "check_server");
      if (result != MSC_OK) {
        ++failed;
        // A failed round adds neither time nor bytes; mast_probe_speed charges for it through the
        // count.
        continue;
      }
      const uint32_t cost = isp_tick_ms() - t0;
      log_info("check_server| server: %s, current time cost: %d", address, static_cast<int>(cost));
      total += cost;
      // Both directions count, the request and the reply.
      bytes += request.size() + reply_length_;
      ++good;
      isp_sleep_ms(10);
    }
    std::lock_guard lock(g_lock);
    if (good == 0) {
      log_error("check_server| send_recv_ping_packet failed, server=%s, ret=[%d]", address, result);
      entry->usable = entry->bad = false;
      entry->speed = 0;
      // With no good round and no error, a stop came before the first probe; this must not look
      // like success.
      return result == MSC_OK ? MSC_ERR_NOT_FOUND : result;
    }
    entry->speed = mast_probe_speed(total, good, failed, bytes);
    log_info("check_server| server: %s, speed: %u, byte_trans: %d", address, entry->speed, static_cast<int>(bytes));
    entry->usable = true;
    return MSC_OK;
  }

  // Probes every candidate, then ranks them. True when it ran to the end.
  bool get_best_svc() {
    std::vector<server_entry *> all;
    {
      std::lock_guard lock(g_lock);
      all = s_->candidates;
    }
    for (server_entry *entry : all) {
      if (s_->stop.load()) return false;
      check_server(entry);
    }
    // With every candidate usable there is nothing to retry, so no further rounds are needed.
    if (sort_best_server(nullptr) == 0) s_->run = 0;
    // Everything was just probed, so the retry of unusable servers waits its 10 minutes too,
    // unless a report asks for it.
    s_->measure_time = s_->bad_check_time = now_s();
    s_->measured = true;
    return true;
  }

  void check_thin_prot() {
    static const char k_body[] = "ver=MSSP+0%2E9&sub=iat&cmd=sse&cver=3%2E0%2E0%2E1016&key=00";
    // sizeof counts the terminator, which is not sent, hence the 1 taken off.
    const std::string request = std::string("POST /index.htm HTTP/1.1\r\nCT:text/plain\r\nCL:") +
                                std::to_string(sizeof k_body - 1) + "\r\n\r\n" + k_body;
    std::vector<std::string> targets;
    {
      std::lock_guard lock(g_lock);
      // The best server alone decides when there is one. Otherwise the candidates are tried until
      // the first success.
      if (!s_->ranking.empty()) {
        targets.emplace_back(s_->ranking.front()->address);
      } else {
        for (const server_entry *entry : s_->candidates) targets.emplace_back(entry->address);
      }
    }
    bool supported = false;
    for (const std::string &target : targets) {
      if (s_->stop.load()) break;
      // A reply received without error is enough; its content is not looked at.
      if (exchange(target.c_str(), s_->thin_port.load(), request, "check_server_port") == MSC_OK) {
        log_info("check_server_port| server %s support thin_prot OK!", target.c_str());
        supported = true;
        break;
      }
    }
    if (!supported) log_error("check_thin_prot| thin_prot check failed!.");
    s_->thin_supported = supported ? 1 : 0;
    s_->thin_recheck = 0;
    s_->thin_time = now_s();
  }

  // Probes the unusable candidates again. The count of those left unusable.
  int check_invalid_server() {
    // Collected first and probed afterwards, so the lock is not held during network traffic.
    std::vector<server_entry *> unusable;
    {
      std::lock_guard lock(g_lock);
      for (server_entry *entry : s_->candidates) {
        if (!entry->usable) unusable.push_back(entry);
      }
    }
    for (server_entry *entry : unusable) {
      if (s_->stop.load()) break;
      check_server(entry);
    }
    // The ranking is rebuilt only if something was probed; with no unusable candidate it is still
    // valid.
    const int left = unusable.empty() ? 0 : sort_best_server(nullptr);
    s_->bad_check_time = now_s();
    s_->bad_check = 0;
    return left;
  }

  // With a new list the candidates become it (measurements of known addresses kept); then the
  // ranking is rebuilt, fastest first, equal speeds in candidate order. The count not usable.
  int sort_best_server(const std::vector<std::pair<std::string, int>> *fresh) {
    // Held to the end: once old entries are deleted the ranking still points to them until it is
    // cleared, and no query may see that.
    std::lock_guard lock(g_lock);
    if (fresh != nullptr) {
      std::vector<server_entry *> next;
      for (const auto &[address, area] : *fresh) {
        auto kept = std::find_if(s_->candidates.begin(), s_->candidates.end(),
                                 [&address](const server_entry *e) { return address == e->address; });
        server_entry *entry = nullptr;
        if (kept != s_->candidates.end()) {
          entry = *kept;
          // Taken out of the old candidates, so those left after the loop are exactly the ones
          // missing from the new list.
          s_->candidates.erase(kept);
        } else if ((entry = new (std::nothrow) server_entry{}) != nullptr) {
          entry->area = area;
          isp_strcpy(entry->address, sizeof entry->address, address.c_str());
        }
        if (entry != nullptr) next.push_back(entry);
      }
      for (server_entry *old : s_->candidates) {
        log_info("sort_best_server| free invalid server: %s", old->address);
        delete old;
      }
      s_->candidates = next;
    }
    s_->ranking.clear();
    std::vector<mast_measured> measured;
    // Same order and size as candidates, so the positions from mast_rank fit both.
    for (const server_entry *entry : s_->candidates) measured.push_back({entry->usable, entry->speed});
    for (size_t index : mast_rank(measured)) s_->ranking.push_back(s_->candidates[index]);
    return static_cast<int>(s_->candidates.size() - s_->ranking.size());
  }

  assist_state *s_;
  // Shared by all exchanges; the next request overwrites the reply, so it must be parsed or
  // counted before that.
  char reply_[k_buffer_size] = "";
  uint32_t reply_length_ = 0;
};

void *assist_worker(void *arg) {
  auto *state = static_cast<assist_state *>(arg);
  while (state->thread.load() == nullptr) isp_sleep_ms(1);  // the starter stores the handle
  {
    // The inner block ends the worker object before exited is set, so it cannot touch the state
    // afterwards.
    worker w(state);
    w.run();
  }
  state->exited = 1;  // last: the stopper frees the state from here on
  return nullptr;
}

// Also frees a half-built state from a failed start: without a link that part is skipped, and
// isp_thread_destroy may be given null. The ranking needs no freeing, as candidates owns the
// entries.
void free_state(assist_state *state) {
  if (state == nullptr) return;
  for (server_entry *entry : state->candidates) delete entry;
  if (state->link != nullptr) {
    disconnect_server(state->link);
    release_transport(state->link);
  }
  isp_thread_destroy(state->thread.load());
  delete state;
}

}  // namespace

// Returns 0, or -1 with everything undone. A running worker has to be stopped first, since the
// state pointer is simply replaced.
int msc_assist_start(mast_set_best_server callback, common_conf *config, msc_param_item *const *login_params,
                     int count) {
  if (config == nullptr) {
    log_error("msc_assist_start| invliad common config!");
    return -1;
  }
  auto *state = new (std::nothrow) assist_state{};
  if (state == nullptr) return -1;
  state->callback = callback;
  state->config = config;
  state->login_params = login_params;
  state->login_count = count;
  // Copied once; a later change in the configuration does not reach a running worker.
  state->http_port = config->http_port;
  state->bad_check_time = now_s();
  state->link = new_transport(static_cast<uint32_t>(config->timeout));
  if (state->link == nullptr) {
    log_error("assist_worker| create msc transport failed!");
    free_state(state);
    return -1;
  }
  state->running = 1;
  {
    std::lock_guard lock(g_lock);
    // Published before the thread exists, so the worker finds the shared state in place from its
    // first step.
    g_assist_state = state;
  }
  isp_thread *thread = isp_thread_create(assist_worker, state);
  if (thread == nullptr) {
    log_error("msc_assist_start| create thread failed!");
    std::lock_guard lock(g_lock);
    // Withdrawn before the state is freed, under the same lock, so no query can pick up a dying
    // pointer.
    g_assist_state = nullptr;
    free_state(state);
    return -1;
  }
  // The new thread waits for this handle, because it suspends itself through it.
  state->thread = thread;
  return 0;
}

void msc_assist_stop() {
  assist_state *state = nullptr;
  {
    std::lock_guard lock(g_lock);
    state = g_assist_state;
    // From here on the queries see no state. Those that already had it were holding the lock and
    // are finished, so the state can be freed later.
    g_assist_state = nullptr;
  }
  if (state == nullptr) return;
  state->running = 0;
  state->stop = 1;
  state->link->stop = 1;
  while (state->exited.load() == 0) {
    // Repeated in each step, because the worker may suspend itself again after one resume and
    // would then not see the stop flag.
    isp_thread_resume(state->thread.load());
    isp_sleep_ms(50);
  }
  free_state(state);
}

void mast_wakeup() {
  std::lock_guard lock(g_lock);
  if (g_assist_state != nullptr && g_assist_state->running.load()) {
    // run is set before the count goes up: a worker that takes in the new count must also find run
    // set. This call does not resume the thread; mast_resume does that.
    g_assist_state->run = 1;
    ++g_assist_state->wakes;
  }
}

void mast_resume() {
  std::lock_guard lock(g_lock);
  if (g_assist_state != nullptr && g_assist_state->exited.load() == 0) isp_thread_resume(g_assist_state->thread.load());
}

// Returns 1 with an address, or 0 with the outputs untouched. port is input as well: the caller's
// value stays unless the thin port was the last one reported.
int mast_get_next_best_svc(char *address, size_t address_size, int *port) {
  std::lock_guard lock(g_lock);
  assist_state *s = g_assist_state;
  if (s == nullptr || !s->running.load() || address == nullptr || port == nullptr) return 0;
  std::string given;
  if (!s->ranking.empty()) {
    given = s->ranking.front()->address;
  } else {
    // Nothing is ranked before the first measurement or when all servers failed, so the choice
    // falls to mast_pick_unranked.
    std::vector<mast_known> known;
    for (const server_entry *entry : s->candidates) known.push_back({entry->address, entry->bad, entry->speed});
    given = mast_pick_unranked(known, s->current);
  }
  if (given.empty()) {
    log_info("mast_get_next_best_svc| leave, not found valid server.");
    return 0;
  }
  isp_strcpy(address, address_size, given.c_str());
  // If thin_port is 1028 and 1028 was reported last, sessions get http_port until a report names
  // another port or thin_port changes.
  if (s->last_bad_port.load() == s->thin_port.load()) *port = s->http_port;
  // Remembered so that a later round sees sessions on the HTTP port and can move them to the thin
  // one.
  s->current_port = *port;
  log_info("mast_get_next_best_svc| leave, found valid server %s:%d.", address, *port);
  return 1;
}

// Records the report and leaves the checking to the worker's next round; it does not wake the
// worker.
void mast_report_invalid_svc(const char *address, int port) {
  std::lock_guard lock(g_lock);
  assist_state *s = g_assist_state;
  if (s == nullptr || !s->running.load() || address == nullptr) return;
  s->last_bad_port = port;
  if (port == s->thin_port.load()) {
    s->thin_recheck = 1;  // the server may not speak the thin protocol: it stays a candidate
    return;
  }
  for (server_entry *entry : s->candidates) {
    if (isp_strcmp(entry->address, address) != 0) continue;
    // The entry leaves the ranking but stays a candidate, so check_invalid_server can probe it and
    // bring it back.
    s->ranking.erase(std::remove(s->ranking.begin(), s->ranking.end(), entry), s->ranking.end());
    entry->usable = false;
    entry->bad = true;
    entry->speed = 0;
  }
  s->bad_check = 1;
}

// Answers 1 when the worker has finished its round and has taken in all wake-ups. in_round starts
// at 1 and is not cleared when the search is switched off, so the answer is then 0.
int mast_between_rounds() {
  std::lock_guard lock(g_lock);
  const assist_state *s = g_assist_state;
  return s != nullptr && s->running.load() && s->in_round.load() == 0 && s->wakes.load() == s->seen_wakes.load() ? 1
                                                                                                                 : 0;
}

// Also answers 1 when no worker is running or there is no configuration. g_lock is released before
// the config mutex is taken, so the two are not held together here.
int mast_server_unresolved(common_conf *config) {
  {
    std::lock_guard lock(g_lock);
    if (g_assist_state == nullptr || !g_assist_state->running.load()) return 1;
  }
  if (config == nullptr) return 1;
  ispmutex_acquire(config->mutex, ISP_LOCK_TIMEOUT_MS);
  const bool empty = config->server_addr[0] == '\0';
  ispmutex_release(config->mutex);
  return empty ? 1 : 0;
}
