// Platform layer of the speech engine: files, clocks, sleeping, threads with a suspend gate,
// mutexes, auto-reset events and the broken-down local time.
// Threads: starts detached threads for its callers (isp_thread_create) and runs no callbacks
// of its own; every operation may be called from any thread.
// Locking: each thread record's mutex guards only its suspended flag and is never held across
// a call into other code; engine mutexes are non-recursive; events guard their flag themselves.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sys/types.h>

// Time-outs are unsigned milliseconds; all bits set means no limit.
constexpr uint32_t ISP_WAIT_FOREVER = 0xFFFFFFFFu;
// What callers pass when they mean "wait, but give up eventually".
constexpr uint32_t ISP_LOCK_TIMEOUT_MS = 15000;

// ---- files ----
// Creates a folder. The mode is narrowed to at most 0755 and every class that may read the
// folder may also enter it, so a caller's 0666 gives 0755 and never a folder nobody can open.
int isp_mkdir(const char *path, mode_t mode);
int isp_access(const char *path, int mode);
int isp_rename(const char *old_path, const char *new_path);  // 0, or -1 with errno
int isp_unlink(const char *path);                            // 0, or -1 with errno
// Opens a file only its owner may read or write (0600, also when an older file was made with wider
// rights): for appending ("a+b") or, with `append` false, emptied for writing ("wb"). Null on failure.
FILE *isp_fopen_private(const char *path, bool append);

// ---- clocks ----
uint32_t isp_time_sec();  // whole seconds since 1970
uint32_t isp_tick_ms();   // wrapping 32-bit millisecond tick; subtract two ticks for elapsed time
// Where isp_tick_ms reads its time: tests put a clock they step in place of the monotonic one.
// Null puts the monotonic clock back. Returns the source that was in use (null: monotonic).
using isp_tick_source = uint32_t (*)();
isp_tick_source isp_set_tick_source(isp_tick_source source);
void isp_sleep_ms(uint32_t ms);

// Broken-down local time as the C library gives it (year from 1900, month from 0, weekday 0 =
// Sunday) plus the milliseconds of the current second.
struct isp_local_time {
  int year;
  int month;
  int weekday;
  int day;
  int hour;
  int minute;
  int second;
  int millisecond;
};
void isp_localtime(isp_local_time *out);  // reentrant; a null record is ignored

// ---- threads with a suspend gate ----
struct isp_thread;
using isp_thread_routine = void *(*)(void *);
// Starts routine(arg) on a detached thread; null when it cannot be started.
isp_thread *isp_thread_create(isp_thread_routine routine, void *arg);
// Frees the record; the thread must have left (or be about to leave) its gate.
int isp_thread_destroy(isp_thread *thread);
void isp_thread_suspend(isp_thread *thread);        // closes the gate, does not block
void isp_thread_resume(isp_thread *thread);         // opens the gate and wakes the thread
void isp_thread_check_suspend(isp_thread *thread);  // the thread's own gate: waits while closed

// ---- mutexes ----
struct isp_mutex;
using ispmutex = isp_mutex *;
ispmutex ispmutex_create();
int ispmutex_destroy(ispmutex mutex);
// 0 once held; 10108 for a null handle. Waits without limit whatever the time-out (callers rely
// on holding the lock after the call).
int ispmutex_acquire(ispmutex mutex, uint32_t timeout_ms);
int ispmutex_release(ispmutex mutex);

// ---- auto-reset events ----
// A set before a wait is kept until a wait consumes it; several sets count as one.
struct isp_event;
using ispevent = isp_event *;
ispevent ispevent_create();
int ispevent_destroy(ispevent event);  // no thread may wait on it or set it afterwards
int ispevent_set(ispevent event);
int ispevent_wait(ispevent event, uint32_t timeout_ms);  // 0, 10108 or 10114
