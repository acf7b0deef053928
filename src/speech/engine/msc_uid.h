// The user-id file "usr.dat": the id the speech service handed out at a login, as plain bytes
// (no terminator, no new-line). Read from the working folder first, then from the per-app
// folder (named by the app-id digest); written into the per-app folder.
// Threads: the caller's. Locking: none.
#pragma once

struct common_conf;

constexpr const char *MSC_UID_FILE = "usr.dat";
constexpr unsigned MSC_UID_MAX = 255;

int read_uid(common_conf *record);                    // always 0; fills record->uid when a file has one
int write_uid(common_conf *record, const char *uid);  // 0, or 10118 for a null or empty id
