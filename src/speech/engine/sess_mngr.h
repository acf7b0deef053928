// Session manager: one slot per kind (0 synthesizer "tts", 1 recognizer "asr", 2 handwriting
// "hcr", 3 verifier "verifier", 4 common login instance "common"), each empty or holding the
// one live object of its kind, and the lookup of a session by the id handed to the caller.
// Threads: the caller's threads through the public interface (init, begin, end and fini from
// one thread at a time). Locking: none of its own.
#pragma once

struct msc_resource;

constexpr int SESS_KIND_COUNT = 5;

struct sess_mngr {
  void *slots[SESS_KIND_COUNT];
};

void init_sess_mngr(sess_mngr *table);
void fini_sess_mngr(sess_mngr *table);  // releases every occupied slot, kinds 0 to 4
// The new object of the kind in its slot, or null (kind above 4, slot occupied, creation failed).
void *new_sess(sess_mngr *table, int kind);
void release_sess(sess_mngr *table, int kind);
void *sess_of_kind(sess_mngr *table, int kind);  // the slot's object or null
// The kind's live object whose session id is exactly id; null for kinds above 3 and a null or
// empty id.
void *session_id_to_sess(sess_mngr *table, const char *id, int kind);
// The resource an object of the kind begins with (null for none).
msc_resource *sess_resource(int kind, void *object);
