// Parameter queries behind QISRGetParam and QTTSGetParam: a list of names separated by "," or
// new-line (at most 16) answered as "value;value;..." without the last ";". Engine level:
// "upflow", "downflow" and "netstate"; session level: "upflow", "downflow" and "volume".
// Threads: the caller's; the engine counters are read under the traffic mutex.
// Locking: none of its own.
#pragma once

struct msc_resource;

constexpr int MSC_PARAM_QUERY_MAX_NAMES = 16;

// out holds *length bytes on entry; on success the answer, terminated, and its length in
// *length (a list without any name answers "" with length 0). 10109 the list cannot be split;
// 10117 the answer and its terminator do not fit (out then holds the items that fitted,
// terminated). resource null: the engine level.
int get_msc_param(const msc_resource *resource, const char *names, char *out, unsigned int *length);
// The "netstate" digit for a net rate.
char netstate_digit(float rate);
