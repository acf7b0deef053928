// Server selection: one background worker per engine that fetches the speech service's server
// list, measures each candidate with timed probes, ranks them by speed, checks whether the best
// one speaks the thin protocol on the service's own port, re-checks servers that sessions
// reported as bad, and hands each new choice to a callback. Sessions ask it for the next best
// server and report the ones that failed.
// Threads: the worker runs on a thread of its own, suspended between rounds and woken by each
// recognition session begin; sessions' send/receive workers call the queries.
// Locking: the state's mutex (15000 ms) guards the candidates, the ranking and the current
// server; the run, stop and request flags are atomics.
#pragma once

#include "speech/engine/msc_params.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct common_conf;

using mast_set_best_server = int (*)(const char *address, int port);

// Starts the worker for the configuration (which must outlive it). 0, or -1 (logged).
int msc_assist_start(mast_set_best_server callback, common_conf *config, msc_param_item *const *login_params,
                     int count);
// Stops the worker and waits for it; nothing when none runs.
void msc_assist_stop();
// Asks the worker for a new round and lets it run.
void mast_wakeup();
void mast_resume();
// 1 with the next best server's address (and *port) when one is known, else 0.
int mast_get_next_best_svc(char *address, size_t address_size, int *port);
void mast_report_invalid_svc(const char *address, int port);
// 1 while the worker runs but is not in a round: what a report or a wake changes now is seen by
// the next round only (tests wait for it).
int mast_between_rounds();
// 1 when the worker is not running or the configuration has no server address yet.
int mast_server_unresolved(common_conf *config);

// The worker's pure rules, shared with the tests.
// A candidate's speed in bytes per second from its probe rounds: the total time of the good rounds
// is weighted by (2 x failed + good) / good; the largest value when that time is 0; 0 without a good round.
uint32_t mast_probe_speed(uint64_t total_ms, int good, int failed, uint64_t bytes);
struct mast_listed {
  std::string address;
  int area;  // 0 "any", 1 "hf", 2 "bj"
};
// The candidates a list reply names, in candidate order: the last area first, each area's addresses
// last first (32 from the first area taken, 16 from each later one, 32 in all; dotted IPv4 only).
// "extend-port:" sets *thin_port. Empty when the reply has no "server-list:".
std::vector<mast_listed> mast_parse_server_list(std::string text, int *thin_port);
struct mast_measured {
  bool usable;
  uint32_t speed;
};
// The ranking: indices of the usable candidates, fastest first, equal speeds in candidate order.
std::vector<size_t> mast_rank(const std::vector<mast_measured> &candidates);
struct mast_known {
  std::string address;
  bool bad;
  uint32_t speed;
};
// The server to give while the ranking is empty: the current one, unless there is none or it is a
// candidate reported bad; then the fastest candidate not reported bad (the later one on equal
// speeds). Empty when there is none.
std::string mast_pick_unranked(const std::vector<mast_known> &candidates, const std::string &current);
