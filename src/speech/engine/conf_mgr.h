// Ini store ("conf_mgr"): sections of "key = value" lines read from a file such as "msc.cfg"
// or from text in memory, with comment lines kept for write-back.
// Threads: no threads or callbacks; a store is used by one thread at a time (the engine reads
// its stores only while a configuration instance is being built). The static file store is
// handed out by conf_mgr_instance under the configuration manager's mutex.
// Locking: none inside a store.
#pragma once

#include "speech/engine/isp_list.h"

#include <cstddef>

constexpr size_t CONF_PATH_SIZE = 520;  // at most 519 characters
constexpr size_t CONF_NAME_SIZE = 100;  // section and key: at most 99 characters
constexpr size_t CONF_LINE_MAX = 399;   // longer lines are taken in pieces
constexpr int CONF_MAX_ENTRIES = 4096;  // entries of one store; further lines are dropped

struct conf_entry {
  char section[CONF_NAME_SIZE];
  char key[CONF_NAME_SIZE];  // "" for a comment or blank line
  char *value;               // owned; the whole trimmed line for a comment or blank line
};

struct conf_mgr {
  int in_use;  // first word: the mark conf_mgr_instance sets
  char path[CONF_PATH_SIZE];
  int modified;
  int write;
  isp_list *entries;  // items are conf_entry pointers, in file order
};

// The process-wide file store: marks it in use and returns it.
conf_mgr *conf_mgr_instance();
int conf_mgr_release();

int conf_mgr_open(conf_mgr *store, const char *path, int write);
int conf_mgr_read_file(conf_mgr *store, const char *path);  // 10115 when it cannot be opened
int conf_mgr_read_string(conf_mgr *store, const char *text, size_t length);
int conf_mgr_add_entry(conf_mgr *store, const conf_entry *entry, int replace);
conf_entry *conf_mgr_find(conf_mgr *store, const char *section, const char *key);
int conf_mgr_get_int(conf_mgr *store, const char *section, const char *key, int *out, int min, int max);
int conf_mgr_get_bool(conf_mgr *store, const char *section, const char *key, int *out);
// length: in the size of buffer; a value longer than that stores its length there and gives 10117
// with the buffer untouched; a value exactly that long is cut by one character (the terminator's
// room). An empty value leaves the buffer as it was.
int conf_mgr_get_string(conf_mgr *store, const char *section, const char *key, char *buffer, size_t *length,
                        const char *skip);
int conf_mgr_close(conf_mgr *store, int write);

// Byte-fed ini reader behind both loads: lines are cut at a new-line or at CONF_LINE_MAX
// characters, so a file or text of any size is read with one fixed buffer.
struct conf_reader {
  conf_mgr *store;
  char line[CONF_LINE_MAX + 1];
  size_t line_len;
  char section[CONF_NAME_SIZE];
  int section_valid;  // 0 before the first header and after a header too long to hold
  int last_result;    // result of the last entry addition
  int out_of_memory;
};
void conf_reader_begin(conf_reader *reader, conf_mgr *store);
void conf_reader_feed(conf_reader *reader, const char *bytes, size_t length);
int conf_reader_end(conf_reader *reader);  // flushes a last line without new-line
