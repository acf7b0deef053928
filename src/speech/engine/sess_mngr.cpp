// Session slots and their create and release functions by kind.
// Threads: the caller's. Locking: none.
#include "speech/engine/sess_mngr.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/msc_common.h"
#include "speech/engine/msc_hcr.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_recognizer.h"
#include "speech/engine/msc_resource.h"
#include "speech/engine/msc_synthesizer.h"
#include "speech/engine/msc_verifier.h"

namespace {

// Keeps at most one live object per kind and sends creation, release and resource lookup through
// k_kinds, a table of untyped functions indexed by the kind number. new_sess fills an empty slot,
// release_sess empties it, and the lookups return the slot's own pointer, which the table still
// owns. A table has to go through init_sess_mngr before any other function reads its slots.
struct kind_ops {
  const char *name;  // in messages
  void *(*create)();
  void (*release)(void *);
  msc_resource *(*resource)(void *);
};

// The lambdas capture nothing, so they convert to plain function pointers; each casts the void
// pointer back to the exact type that Create returned.
template <typename Object, Object *(*Create)(), void (*Release)(Object *)>
constexpr kind_ops ops(const char *name) {
  return {name, [] { return static_cast<void *>(Create()); },
          [](void *object) { Release(static_cast<Object *>(object)); },
          [](void *object) { return static_cast<Object *>(object)->resource; }};
}

// The position is the kind number, so a new entry must stand at the index its callers pass.
const kind_ops k_kinds[SESS_KIND_COUNT] = {
    ops<synthesizer, new_synthesizer, release_synthesizer>("tts"),
    ops<recognizer, new_recognizer, release_recognizer>("asr"),
    ops<hcr_inst, new_hcr, release_hcr>("hcr"),
    ops<verifier, new_verifier, release_verifier>("verifier"),
    ops<com_inst, new_com, release_com>("common"),
};

bool valid(const sess_mngr *table, int kind) { return table != nullptr && kind >= 0 && kind < SESS_KIND_COUNT; }

}  // namespace

// Only for a table without live objects, since the slots are overwritten and not released.
void init_sess_mngr(sess_mngr *table) {
  if (table != nullptr) *table = sess_mngr{};
}

void fini_sess_mngr(sess_mngr *table) {
  if (table == nullptr) return;
  for (int kind = 0; kind < SESS_KIND_COUNT; ++kind) release_sess(table, kind);
}

void *new_sess(sess_mngr *table, int kind) {
  if (!valid(table, kind)) return nullptr;
  if (table->slots[kind] != nullptr) {
    log_error("new_sess| leave.thers is still an active %s instance.", k_kinds[kind].name);
    return nullptr;
  }
  // A failed creation stores null, which leaves the slot free for another attempt.
  table->slots[kind] = k_kinds[kind].create();
  return table->slots[kind];
}

void release_sess(sess_mngr *table, int kind) {
  if (!valid(table, kind) || table->slots[kind] == nullptr) return;
  void *object = table->slots[kind];
  // Emptied before the release runs, so a lookup made meanwhile finds no half-destroyed object.
  table->slots[kind] = nullptr;
  k_kinds[kind].release(object);
}

void *sess_of_kind(sess_mngr *table, int kind) { return valid(table, kind) ? table->slots[kind] : nullptr; }

void *session_id_to_sess(sess_mngr *table, const char *id, int kind) {
  // An empty id is refused because it would otherwise match a session whose own id is still empty.
  if (!valid(table, kind) || kind > 3 || id == nullptr || id[0] == '\0') return nullptr;
  void *object = table->slots[kind];
  if (object == nullptr) return nullptr;
  msc_resource *resource = k_kinds[kind].resource(object);
  return resource != nullptr && isp_strcmp(resource->session_id, id) == 0 ? object : nullptr;
}

msc_resource *sess_resource(int kind, void *object) {
  if (kind < 0 || kind >= SESS_KIND_COUNT || object == nullptr) return nullptr;
  return k_kinds[kind].resource(object);
}
