// Engine utilities: process and thread identity, file checks, paths, the "msc.cfg" lookup,
// trimming and splitting of parameter text (GBK double-byte aware), URL splitting and the log
// time stamp.
// Threads: callable from any thread; nothing here keeps state. Locking: none.
#pragma once

#include "speech/engine/isp_platform.h"

#include <cstddef>
#include <cstdint>

// Longest path the engine builds (path join, log file names), terminator excluded.
constexpr size_t ISP_MAX_PATH = 260;
// Work buffer of one split piece: at most 199 characters are kept.
constexpr size_t ISP_SPLIT_PIECE_SIZE = 200;
// Size that holds a log time stamp such as "113/4/6-9:7:3 042".
constexpr size_t ISP_TIME_STAMP_SIZE = 64;

int isp_bit_test(unsigned bit, const uint32_t *words);
int isp_getpid();
unsigned isp_thread_id();
int isp_file_exists(const char *path);

int isp_path_slashes(char *path);  // backslashes to "/"; 10112 for null
// Appends name to the folder text in folder (of folder_size bytes) with exactly one "/" between
// them. Null when either is null, the lengths add up to 261 or more, or it does not fit.
char *isp_path_join(char *folder, size_t folder_size, const char *name);
int isp_path_is_absolute(const char *path);
// The folder part of path (cut at the last "/", unchanged without one) into buffer; null when
// it does not fit.
char *isp_path_dirname(char *buffer, size_t size, const char *path);
char *isp_app_name(char *buffer, size_t size);  // no application name on this platform
const char *isp_version_text(char *buffer, const char *text);
// The configuration file to read: name if it opens, else "/" + name if that opens, else name.
char *isp_cfg_path(char *out, const char *name, size_t size);

int isp_is_gbk_lead(const char *text);
// Trims in place everything that is not content (controls, the extra blank, the full-width
// blank A1 A1) from both ends; returns the new length.
size_t isp_trim(char *text, char extra_blank);
// Copies source into destination of n bytes (at most n - 1 characters, always terminated).
char *isp_strcpy_bounded(char *destination, const char *source, size_t n);
// Cuts text at every character of separators; each piece (at most 199 characters, trimmed with
// " " when trim is set) is stored as a new malloc'd text while pieces has room. count: in the
// capacity, out the number of pieces found. 10117 when pieces were found beyond the capacity.
int isp_split(const char *text, char **pieces, int *count, const char *separators, int trim);

int log_level_index(int level_mask);

// Splits a URL into host, port and path (path without its leading "/"). The port and path are
// left as they were when the URL has none. 10112 for a null argument, 10117 when the host or
// path does not fit its buffer.
int parse_url(const char *url, char *host, size_t host_size, int *port, char *path, size_t path_size);

// The local time as "year/month/day-hour:minute:second millisecond" (year from 1900, month
// from 0, millisecond zero-padded to three digits).
char *isp_time_stamp(char *buffer, size_t size);
char *isp_format_time_stamp(const isp_local_time *time, char *buffer, size_t size);
