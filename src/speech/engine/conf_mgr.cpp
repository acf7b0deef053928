// Ini store: loading, lookups, typed reads and write-back.
// Threads: one thread per store at a time. Locking: none.
#include "speech/engine/conf_mgr.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/isp_utils.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Reads ini text into a list of entries, answers typed lookups from it and can write the list back
// to a file. Both loads push bytes through a conf_reader, which cuts lines, remembers the current
// section between them and hands key and comment lines to conf_mgr_add_entry. Lookups go through
// conf_mgr_find, and the typed reads leave the caller's variable alone when a key is missing, so
// defaults are set before the call. Entries and their values are heap blocks owned by the store
// until conf_mgr_close frees them.
conf_mgr g_file_store;

conf_entry *entry_of(isp_list_node *node) { return reinterpret_cast<conf_entry *>(node->item); }

// Only for entries made by conf_mgr_add_entry: the one add_line_entry builds is on the stack and
// borrows its value.
void free_entry(conf_entry *entry) {
  if (entry == nullptr) return;
  free(entry->value);
  free(entry);
}

// Only the blank counts, so a tab beside '=' stays part of the key or value.
bool is_space(char ch) { return ch == ' '; }

// Trims blanks from both ends of [begin, end) in place; returns the new begin and sets *end.
char *trim_spaces(char *begin, char **end) {
  while (begin < *end && is_space(*begin)) ++begin;
  while (*end > begin && is_space((*end)[-1])) --*end;
  return begin;
}

// Without the unsigned cast, bytes above 127 would be negative where char is signed and would be
// stripped from section names as control characters.
bool is_control(char ch) { return static_cast<unsigned char>(ch) < 32; }

// The value is only borrowed, since conf_mgr_add_entry stores a copy. Replace is 0, so the first
// of two equal keys in a section wins and the later line just leaves MSC_ERR_EXISTS in
// last_result.
void add_line_entry(conf_reader *reader, const char *key, const char *value) {
  conf_entry entry{};
  isp_strcpy(entry.section, sizeof entry.section, reader->section_valid ? reader->section : "");
  isp_strcpy(entry.key, sizeof entry.key, key);
  entry.value = const_cast<char *>(value);
  int result = conf_mgr_add_entry(reader->store, &entry, 0);
  if (result == MSC_ERR_NO_BUFFER) reader->out_of_memory = 1;
  reader->last_result = result;
}

// Strips brackets and control characters from both ends, so "[login]" followed by a carriage
// return gives "login". Blanks inside the brackets stay part of the name.
void take_section(conf_reader *reader, char *text) {
  char *begin = text;
  char *end = text + isp_strlen(text);
  while (begin < end && (*begin == '[' || is_control(*begin))) ++begin;
  while (end > begin && (end[-1] == ']' || is_control(end[-1]))) --end;
  auto length = static_cast<size_t>(end - begin);
  if (length >= CONF_NAME_SIZE) {
    // A name that does not fit would be cut into another section's name: skip the section.
    log_warning("conf_mgr_read| section name of %u characters is too long, section skipped.",
                static_cast<unsigned>(length));
    reader->section_valid = 0;
    return;
  }
  isp_memcpy(reader->section, begin, length);
  reader->section[length] = '\0';
  // "[]" leaves no name, and the keys below it are dropped until the next usable header.
  reader->section_valid = length > 0;
}

// Works in place on the line buffer: "rate = 16000" becomes key "rate" and value "16000". The
// key's terminator lands on the '=' at the latest, so it cannot overwrite the value behind it.
void take_key_value(conf_reader *reader, char *text) {
  if (!reader->section_valid) return;
  char *equals = isp_strchr(text, '=');
  if (equals == nullptr) return;
  char *key_end = equals;
  char *key = trim_spaces(text, &key_end);
  char *value_end = text + isp_strlen(text);
  char *value = trim_spaces(equals + 1, &value_end);
  auto key_length = static_cast<size_t>(key_end - key);
  if (key_length >= CONF_NAME_SIZE) {
    log_warning("conf_mgr_read| key of %u characters is too long, line ignored.", static_cast<unsigned>(key_length));
    return;
  }
  *key_end = '\0';
  *value_end = '\0';
  add_line_entry(reader, key, value);
}

// The length is reset before any early return, so the next line starts in an empty buffer. Once
// out_of_memory is set, lines are discarded unparsed.
void process_line(conf_reader *reader) {
  reader->line[reader->line_len] = '\0';
  reader->line_len = 0;
  if (reader->out_of_memory) return;
  char *text = reader->line;
  isp_trim(text, ' ');
  if (text[0] == '\0' || text[0] == ';' || text[0] == '#') {
    // Comment and blank lines become entries with an empty key, which lets write_back reproduce
    // them in place.
    add_line_entry(reader, "", text);
  } else if (text[0] == '[') {
    take_section(reader, text);
  } else {
    take_key_value(reader, text);
  }
}

// Index of the entry after which a new entry of this section goes, keeping a section's entries
// together; null means append.
isp_list_node *placement_for(isp_list *list, const char *section) {
  // With entries of sections a, a, b, a new "a" entry goes after the second one. For "b" the loop
  // runs off the end and returns null, and appending puts the entry in the right place anyway.
  isp_list_node *last_of_section = nullptr;
  for (isp_list_node *node = isp_list_first(list); node != nullptr; node = isp_list_next(list, node)) {
    if (isp_strcmp(entry_of(node)->section, section) == 0) {
      last_of_section = node;
    } else if (last_of_section != nullptr) {
      return last_of_section;
    }
  }
  return nullptr;
}

}  // namespace

conf_mgr *conf_mgr_instance() {
  if (g_file_store.in_use == 0) g_file_store.in_use = 1;
  return &g_file_store;
}

// Clears the mark only; the entries stay until conf_mgr_close.
int conf_mgr_release() {
  if (g_file_store.in_use == 1) g_file_store.in_use = 0;
  return MSC_OK;
}

void conf_reader_begin(conf_reader *reader, conf_mgr *store) {
  *reader = conf_reader{};
  reader->store = store;
}

// The partial line stays in the reader between calls, so a line may straddle two chunks.
void conf_reader_feed(conf_reader *reader, const char *bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (bytes[i] == '\n') {
      process_line(reader);
      continue;
    }
    reader->line[reader->line_len++] = bytes[i];
    // A line of 500 characters is handled as two lines, of 399 and 101. The cut leaves the
    // buffer's last byte for the terminator.
    if (reader->line_len == CONF_LINE_MAX) process_line(reader);
  }
}

int conf_reader_end(conf_reader *reader) {
  if (reader->line_len > 0) process_line(reader);
  // Running out of memory outranks the rest; otherwise only the last addition counts, so an
  // earlier duplicate is not reported.
  return reader->out_of_memory ? MSC_ERR_NO_BUFFER : reader->last_result;
}

int conf_mgr_open(conf_mgr *store, const char *path, int write) {
  if (store == nullptr) return MSC_ERR_INVALID_ARG;
  store->write = write;
  return conf_mgr_read_file(store, path);
}

// Adds to whatever the store already holds, so values from an earlier load win over the file's.
// The path is kept because write_back opens it.
int conf_mgr_read_file(conf_mgr *store, const char *path) {
  if (store == nullptr || path == nullptr) return MSC_ERR_INVALID_ARG;
  if (isp_strcpy(store->path, sizeof store->path, path) != MSC_OK) return MSC_ERR_FILE;
  FILE *file = fopen(path, "rb");
  if (file == nullptr) return MSC_ERR_FILE;
  conf_reader reader;
  conf_reader_begin(&reader, store);
  char chunk[4096];
  size_t got;
  while (!reader.out_of_memory && (got = fread(chunk, 1, sizeof chunk, file)) > 0)
    conf_reader_feed(&reader, chunk, got);
  // The result is dropped: once the file is open, duplicate keys or a full store do not fail the
  // load, unlike in conf_mgr_read_string.
  conf_reader_end(&reader);
  fclose(file);
  return MSC_OK;
}

// Takes exactly length bytes, so the text needs no terminator.
int conf_mgr_read_string(conf_mgr *store, const char *text, size_t length) {
  if (store == nullptr || text == nullptr) return MSC_ERR_INVALID_DATA;
  isp_strcpy(store->path, sizeof store->path, "cfg_str");
  conf_reader reader;
  conf_reader_begin(&reader, store);
  conf_reader_feed(&reader, text, length);
  return conf_reader_end(&reader);
}

int conf_mgr_add_entry(conf_mgr *store, const conf_entry *entry, int replace) {
  if (store == nullptr || entry == nullptr) return MSC_ERR_INVALID_ARG;
  if (store->entries == nullptr) {
    store->entries = isp_list_create(nullptr, isp_list_block_size(CONF_MAX_ENTRIES));
    if (store->entries == nullptr) return MSC_ERR_NO_BUFFER;
  }
  const char *value = entry->value == nullptr ? "" : entry->value;
  // Entries without a key skip the duplicate check, or a section could hold only one comment line.
  if (entry->key[0] != '\0') {
    conf_entry *existing = conf_mgr_find(store, entry->section, entry->key);
    if (existing != nullptr) {
      if (!replace) return MSC_ERR_EXISTS;
      // Copied before the old value is freed, so a failed copy leaves the entry intact and value
      // may even point into the old text.
      char *copy = isp_strdup(value);
      if (copy == nullptr) return MSC_ERR_NO_BUFFER;
      free(existing->value);
      existing->value = copy;
      return MSC_OK;
    }
  }
  auto *made = static_cast<conf_entry *>(malloc(sizeof(conf_entry)));
  char *copy = isp_strdup(value);
  if (made == nullptr || copy == nullptr) {
    free(made);
    free(copy);
    return MSC_ERR_NO_BUFFER;
  }
  *made = *entry;
  // The struct copy brought the caller's pointer along; the store must hold its own copy, which it
  // later frees.
  made->value = copy;
  auto item = reinterpret_cast<isp_list_item>(made);
  isp_list_node *after = placement_for(store->entries, made->section);
  isp_list_node *node =
      after != nullptr ? isp_list_insert_after(store->entries, after, item) : isp_list_push_back(store->entries, item);
  if (node == nullptr) {
    free_entry(made);
    return MSC_ERR_NO_BUFFER;
  }
  return MSC_OK;
}

// Linear search, case-sensitive, first match wins. The result still belongs to the store and ends
// with conf_mgr_close.
conf_entry *conf_mgr_find(conf_mgr *store, const char *section, const char *key) {
  if (store == nullptr || section == nullptr || key == nullptr) return nullptr;
  for (isp_list_node *node = isp_list_first(store->entries); node != nullptr;
       node = isp_list_next(store->entries, node)) {
    conf_entry *entry = entry_of(node);
    if (isp_strcmp(entry->section, section) == 0 && isp_strcmp(entry->key, key) == 0) return entry;
  }
  return nullptr;
}

int conf_mgr_get_int(conf_mgr *store, const char *section, const char *key, int *out, int min, int max) {
  conf_entry *entry = conf_mgr_find(store, section, key);
  if (entry == nullptr) return MSC_ERR_NOT_FOUND;
  // An empty value counts as success but leaves *out as it was, so the caller's default survives.
  if (entry->value[0] == '\0') return MSC_OK;
  int value = isp_atoi(entry->value);
  // Out-of-range numbers are pulled to the nearer limit, not refused: 500 with a range of 0 to 300
  // gives 300.
  if (value < min) value = min;
  if (value > max) value = max;
  *out = value;
  return MSC_OK;
}

int conf_mgr_get_bool(conf_mgr *store, const char *section, const char *key, int *out) {
  conf_entry *entry = conf_mgr_find(store, section, key);
  if (entry == nullptr) return MSC_ERR_NOT_FOUND;
  const char *value = entry->value;
  // A key with nothing after '=' means true here, while conf_mgr_get_int leaves its output alone
  // for the same line.
  if (value[0] == '\0' || isp_stricmp(value, "true") == 0) {
    *out = 1;
  } else if (isp_stricmp(value, "false") == 0) {
    *out = 0;
  } else {
    *out = isp_atoi(value) != 0 ? 1 : 0;
  }
  return MSC_OK;
}

int conf_mgr_get_string(conf_mgr *store, const char *section, const char *key, char *buffer, size_t *length,
                        const char *skip) {
  conf_entry *entry = conf_mgr_find(store, section, key);
  if (entry == nullptr) return MSC_ERR_NOT_FOUND;
  if (buffer == nullptr || length == nullptr) return MSC_ERR_INVALID_ARG;
  const char *value = entry->value;
  if (value[0] == '\0') return MSC_OK;
  // Looks for the value inside skip, not the reverse: with skip "none,auto", a value of "auto"
  // leaves the buffer untouched.
  if (skip != nullptr && isp_strstr(skip, value) != nullptr) return MSC_OK;
  size_t value_length = isp_strlen(value);
  // A zero *length always ends here, as the value has at least one character, so the subtraction
  // below cannot wrap.
  if (value_length > *length) {
    *length = value_length;
    return MSC_ERR_NO_BUFFER;
  }
  // A value exactly as long as the buffer is cut by its last character: the terminator needs room.
  if (value_length == *length) value_length = *length - 1;
  isp_memcpy(buffer, value, value_length);
  buffer[value_length] = '\0';
  return MSC_OK;
}

namespace {

// Prints a header whenever the section changes, which relies on placement_for keeping a section's
// entries together; scattered entries would repeat their header.
void write_back(conf_mgr *store) {
  FILE *file = fopen(store->path, "wt");
  if (file == nullptr) return;
  const char *last_section = "";
  for (isp_list_node *node = isp_list_first(store->entries); node != nullptr;
       node = isp_list_next(store->entries, node)) {
    conf_entry *entry = entry_of(node);
    if (entry->section[0] != '\0' && isp_strcmp(entry->section, last_section) != 0) {
      fprintf(file, "[%s]\n", entry->section);
      last_section = entry->section;
    }
    if (entry->key[0] != '\0') {
      fprintf(file, "%s = %s\n", entry->key, entry->value);
    } else {
      fprintf(file, "%s\n", entry->value);
    }
  }
  fclose(file);
}

}  // namespace

// Writing must precede the freeing. The store struct itself is not freed, and with entries null
// the next addition starts a new list.
int conf_mgr_close(conf_mgr *store, int write) {
  if (store == nullptr) return MSC_ERR_INVALID_ARG;
  if (write && store->modified && store->entries != nullptr) write_back(store);
  if (store->entries != nullptr) {
    for (isp_list_node *node = isp_list_first(store->entries); node != nullptr;
         node = isp_list_next(store->entries, node)) {
      free_entry(entry_of(node));
    }
    isp_list_destroy(store->entries);
    store->entries = nullptr;
  }
  store->modified = 0;
  return MSC_OK;
}
