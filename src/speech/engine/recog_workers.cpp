// The encoding worker and the send/receive worker of a recognition session.
// Threads: each body on its own thread; see recog_workers.h. Locking: see msc_recognizer.h.
#include "speech/engine/recog_workers.h"

#include "speech/engine/audio_coding.h"
#include "speech/engine/http_message.h"
#include "speech/engine/isp_string.h"
#include "speech/engine/msc_assist.h"
#include "speech/engine/msc_engine.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_exchange.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_net_type.h"
#include "speech/engine/msc_recognizer.h"
#include "speech/engine/msc_resource.h"
#include "speech/engine/msc_transport.h"
#include "speech/engine/msc_uid.h"
#include "speech/engine/msc_wire.h"
#include "speech/engine/mssp_message.h"
#include "speech/engine/recog_messages.h"
#include "speech/engine/recog_result.h"
#include "speech/engine/sess_info.h"
#include "speech/engine/speech_buf.h"

#include <cstdio>

namespace {

// The first failure a worker meets, kept for the caller's next call.
void set_pending(recognizer *object, int code) {
  // The exchange succeeds only while pending_code still holds MSC_OK, so when both workers fail at
  // nearly the same moment one code is stored and the other is dropped. A lost exchange overwrites
  // the local variable none, which is not read again.
  int none = MSC_OK;
  object->pending_code.compare_exchange_strong(none, code);
}

// ---------------------------------------------------------------- encoding

struct encoder {
  // One coder serves one utterance: run starts it, encode feeds it block by block, and drain
  // finishes it and sets coder to null, which makes run start a new one for the next utterance.
  recognizer *object;
  // Written once at the start of run and handed unchanged to each AudioCodingEncode call.
  char params[32];

  // Appends the coded form of one block to coded_block. The room variable goes in as the free
  // space and comes back as the bytes produced: with capacity 1000 and used 300 it goes in as 700,
  // and if it returns 120, used becomes 420. The lock spans the call because the sender empties
  // the same block under it. On failure used stays as it was and the callers recycle the block
  // anyway, so that stretch of audio is missing from the stream while encoding goes on.
  void encode(speech_block *block, const char *failure) {
    ispmutex_acquire(object->lock, ISP_LOCK_TIMEOUT_MS);
    speech_block *coded = object->coded_block;
    uint32_t room = coded->capacity - coded->used;
    int result = AudioCodingEncode(object->coder, block->data, block->used, coded->data + coded->used, &room, params);
    if (result == MSC_OK) coded->used += room;
    ispmutex_release(object->lock);
    if (result != MSC_OK) {
      log_error(failure, audio_encoding_names[object->coding_index], result);
      set_pending(object, result);
    }
  }

  // Everything left of a closed utterance, then the coder is released and the writer told.
  void drain() {
    // Here a null block means that nothing is left and ends the loop, whereas in run it only means
    // that nothing is ready yet.
    while (speech_block *block = speech_mngr_take_ready(object->mngr, 1)) {
      if (block->used > 0) {
        encode(block,
               "recog_encode_speech_worker| leave, calling encoding function about %s to encode remaining "
               "speech data failed, code is %d\n.");
      }
      recycle_speech_block(object->mngr, block);
    }
    // The order matters: the manager is reset, the coder is gone and encoding_end is cleared
    // before encode_done is set. A thread woken by the event may start the next utterance at once,
    // and clearing encoding_end after that could wipe out a new request to end.
    reset_mngr(object->mngr);
    if (object->coder != nullptr) AudioCodingFini(object->coder);
    object->coder = nullptr;
    object->encoding_end = 0;
    ispevent_set(object->encode_done);
  }

  // The outer loop turns once per utterance, the inner one once per block or poll. A stop without
  // encoding_end leaves without draining, and recog_encode_speech_worker then finishes the coder
  // that is still open.
  void run() {
    snprintf(params, sizeof params, "mode=%d", object->coding_level);
    while (object->encode_stop.load() == 0) {
      if (object->coder == nullptr) {
        int started = AudioCodingStart(&object->coder, audio_encoding_names[object->coding_index], nullptr);
        if (started != MSC_OK) {
          log_error("recog_encode_speech_worker| leave, calling AudioCodingStart function about %s failed, code is %d!",
                    audio_encoding_names[object->coding_index], started);
          set_pending(object, started);
          // Leaving here ends the worker for the whole session; recog_encode_speech_worker still
          // sets encode_done, so a thread waiting for it is released.
          return;
        }
      }
      while (object->encoding_end.load() == 0 && object->encode_stop.load() == 0) {
        speech_block *block = speech_mngr_take_ready(object->mngr, 0);
        if (block == nullptr) {
          isp_sleep_ms(RECOG_POLL_MS);
          continue;
        }
        encode(block,
               "recog_encode_speech_worker| leave, calling encoding function in circle body about %s failed, "
               "code is %d\n.");
        recycle_speech_block(object->mngr, block);
      }
      // Tested apart from encode_stop: when both flags are set, the rest of the utterance is still
      // encoded before the outer loop ends.
      if (object->encoding_end.load() != 0) drain();
    }
  }
};

// ---------------------------------------------------------------- first contact

struct contact_attempt {
  transport *link = nullptr;
  http_response_message *reply = nullptr;
  bool connecting = false;
  bool receiving = false;
  bool failed = false;
  bool active() const { return connecting || receiving; }
};

struct destination {
  char address[MSC_GATEWAY_SIZE];
  int port;
};

// A gateway belonging to the network type takes precedence over the configured server, but only if
// the lookup succeeds and gives a non-empty name. When msp_dns fails, the name itself is passed on
// as the address.
destination destination_of(const common_conf &config) {
  destination to{};
  char gateway[MSC_GATEWAY_SIZE] = "";
  int gateway_port = 0;
  if (net_type_gateway(config.net_type_id, gateway, sizeof gateway, &gateway_port) && gateway[0] != '\0') {
    char address[MSC_IPV4_TEXT_SIZE];
    isp_strcpy(to.address, sizeof to.address, msp_dns(gateway, address) == 0 ? address : gateway);
    to.port = gateway_port;
  } else {
    isp_strcpy(to.address, sizeof to.address, config.server_addr);
    to.port = config.server_port;
  }
  return to;
}

// Front and body go out as two sends, and sent grows only after both have succeeded: a front of
// 200 bytes and a body of 50 add 250, while a failure in the body adds nothing.
int send_request_on(transport *link, const http_request_message *request, int *sent) {
  int result = send_message(link, request->front, request->front_length);
  if (result == MSC_OK && request->body_length > 0) result = send_message(link, request->body, request->body_length);
  if (result == MSC_OK) *sent += static_cast<int>(request->front_length + request->body_length);
  return result;
}

// Takes the resource's mutex itself; finish and take_reply call it outside their own sections
// under that mutex.
void add_traffic(recognizer *object, int sent, int received) {
  msc_resource *resource = object->resource;
  ispmutex_acquire(resource->mutex, ISP_LOCK_TIMEOUT_MS);
  resource->bytes_sent += sent;
  resource->bytes_received += received;
  ispmutex_release(resource->mutex);
}

// A session begin the server accepted: its key record, and the engine's first login.
void take_begin_reply(recognizer *object, mssp_message *reply) {
  msc_resource *resource = object->resource;
  // The two mutexes are taken one after the other and never together, so this function sets no
  // lock order between the resource and the configuration.
  ispmutex_acquire(resource->mutex, ISP_LOCK_TIMEOUT_MS);
  mssp_copy_key_info(resource->key, &reply->key);
  ispmutex_release(resource->mutex);
  common_conf *record = &object->config->common;
  ispmutex_acquire(record->mutex, ISP_LOCK_TIMEOUT_MS);
  const bool logged_in = record->logged_in != 0;
  // Only the first accepted begin fills the shared record; later ones refresh just the resource's
  // key above.
  if (!logged_in) {
    if (record->key != nullptr) mssp_copy_key_info(record->key, &reply->key);
    uint32_t length = 0;
    const char *uid = mssp_get_param(reply, "uid", &length, nullptr);
    // The length must stay below the array size to leave a byte for the terminator. A missing,
    // empty or overlong uid leaves the stored one as it is, and logged_in is set all the same.
    if (uid != nullptr && length > 0 && length < sizeof record->uid) {
      isp_memcpy(record->uid, uid, length);
      record->uid[length] = '\0';
      write_uid(record, record->uid);
    }
    record->logged_in = 1;
  }
  ispmutex_release(record->mutex);
}

// Sends the same begin request over several connections, started one after another and polled in
// turn on the calling thread. The first accepted reply wins and its link becomes the session's. A
// failed connection or a busy server costs only its own slot; any other refusal in a reply ends
// the whole contact.
struct first_contact {
  recognizer *object;
  http_request_message *begin;
  contact_attempt slots[RECOG_CONNECT_ATTEMPTS];
  // How many attempts may be started; it must not exceed the size of slots, which
  // recog_try_connect sees to.
  int count;
  // Slots below this index are in use; the polling loops and finish look at no others.
  int started = 0;
  int sent = 0;
  int received = 0;
  // The latest failure, or MSC_OK after a win. The initial value is what the caller gets when a
  // stop comes before any attempt has ended.
  int result = MSC_ERR_TIMEOUT;
  bool done = false;
  int winner = -1;
  // Set to 0 when a server's answer is an error that trying another server should not repeat;
  // connection faults and busy servers leave it at 1.
  int retryable = 1;

  // Closes the link but does not free it: finish still goes through this slot and releases both
  // link and reply.
  void fail(contact_attempt &a) {
    disconnect_server(a.link);
    a.connecting = a.receiving = false;
    a.failed = true;
  }

  void check_connect(contact_attempt &a) {
    int checked = connect_server_check(a.link, RECOG_CONNECT_CHECK_MS);
    // A timeout here means that the connection is still being set up, so the slot stays as it is
    // for the next round.
    if (checked == MSC_ERR_TIMEOUT) return;
    a.connecting = false;
    if (checked != MSC_OK) {
      result = MSC_ERR_NET_CONNECT;
      fail(a);
      return;
    }
    // The request is not consumed by sending: other slots, and later retries in contact, send the
    // same one again.
    if (send_request_on(a.link, begin, &sent) != MSC_OK) {
      result = MSC_ERR_NET_SEND;
      fail(a);
      return;
    }
    a.receiving = true;
  }

  void receive(contact_attempt &a, int index) {
    uint32_t got = 0;
    // Bytes are appended behind those of earlier rounds: if 100 have arrived before a timeout, the
    // next call writes from offset 100. The last byte of the buffer is kept out of reach.
    int status = recv_message(a.link, a.reply->buffer, a.reply->length, a.reply->capacity - 1, &got);
    a.reply->length += got;
    if (status == MSC_ERR_TIMEOUT) return;
    if (status != MSC_OK) {
      result = MSC_ERR_NET_RECV;
      fail(a);
      return;
    }
    received += static_cast<int>(a.reply->length) + RECOG_REPLY_OVERHEAD;
    // Only the size and the outcome: the reply carries the service's uid and the session id.
    mssp_message *reply = nullptr;
    int parsed = parse_http_response_msg(a.reply, &reply, a.link);
    log_verbose("recog_try_connect| got response message of %u bytes, ret = %d.",
                static_cast<unsigned>(a.reply->length), parsed);
    if (parsed == MSC_OK) {
      take_begin_reply(object, reply);
      mssp_release_message(reply);
      a.receiving = false;
      winner = index;
      result = MSC_OK;
      done = true;
      return;
    }
    mssp_release_message(reply);
    // A busy answer rules out only this connection, so done stays false and the other attempts go
    // on.
    if (parsed == MSC_ERR_SERVER_BUSY) {
      append_info_descr(msc_session_records(), SESS_KIND_RECOG, "got %d.", parsed);
      result = parsed;
      fail(a);
      return;
    }
    // Codes from MSC_ERR_HTTP_BASE to MSC_ERR_HTTP_BASE + 999 keep the contact retryable: base +
    // 503 leaves the flag at 1, base + 1000 clears it.
    if (parsed < MSC_ERR_HTTP_BASE || parsed > MSC_ERR_HTTP_BASE + 999) retryable = 0;
    result = parsed;
    fail(a);
    done = true;
  }

  bool any_active() const {
    for (int i = 0; i < started; ++i) {
      if (slots[i].active()) return true;
    }
    return false;
  }

  void start_next(uint32_t left) {
    // Counted before anything can fail, so finish also releases a slot that obtained only one of
    // its two objects.
    contact_attempt &a = slots[started++];
    a.link = new_transport(left);
    a.reply = http_new_response_message(RECOG_REPLY_SIZE);
    if (a.link == nullptr || a.reply == nullptr) {
      a.failed = true;
      result = MSC_ERR_NO_BUFFER;
      return;
    }
    // Read anew for each attempt, so a change of server between two attempts takes effect.
    const common_conf config = recog_net_config(object);
    const destination to = destination_of(config);
    int connected = connect_server_async(a.link, to.address, to.port);
    if (connected == MSC_OK || connected == MSC_ERR_TIMEOUT) {
      a.connecting = true;  // the next check (at once when connected already) sends the request
    } else {
      result = connected;
      fail(a);
    }
  }

  int run() {
    const uint32_t limit = static_cast<uint32_t>(object->config->common.timeout);
    // Elapsed time is an unsigned difference and stays right when the tick counter wraps: from
    // 0xFFFFFFF0 to 0x10 it gives 32 ms.
    const uint32_t begun = isp_tick_ms();
    uint32_t last_start = 0;
    while (object->send_stop.load() == 0 && !done) {
      for (int i = 0; i < started && !done; ++i) {
        if (slots[i].connecting) check_connect(slots[i]);
        if (!done && slots[i].receiving) receive(slots[i], i);
      }
      // Checked before the time limit, so that a reply accepted in this round is not replaced by a
      // timeout.
      if (done) break;
      const uint32_t elapsed = isp_tick_ms() - begun;
      if (elapsed > limit) {
        result = MSC_ERR_TIMEOUT;
        break;
      }
      const bool active = any_active();
      if (started == count && !active) break;  // every attempt failed
      // Attempts stay 3000 ms apart even when none is active: a refusing server is not hammered.
      if (started < count && (started == 0 || isp_tick_ms() - last_start >= RECOG_CONNECT_SPACING_MS)) {
        last_start = isp_tick_ms();
        // Cannot wrap below zero, since elapsed was found to be no greater than limit above. With
        // a limit of 15000 and 3000 elapsed, the new transport gets 12000 ms.
        start_next(limit - elapsed);
        continue;
      }
      // With no active slot the round has made no connect check or receive, so this pause keeps
      // the loop from spinning until the next attempt is due.
      if (!active) isp_sleep_ms(10);
    }
    finish();
    return result;
  }

  // The winner's transport becomes the session's; the others are closed and freed.
  void finish() {
    // Without a winner the index stays -1, no slot matches, and the session keeps its old
    // transport.
    for (int i = 0; i < started; ++i) {
      contact_attempt &a = slots[i];
      if (i == winner) {
        // Under the resource's mutex: a session end or release may be telling the transport to stop.
        msc_resource *resource = object->resource;
        ispmutex_acquire(resource->mutex, ISP_LOCK_TIMEOUT_MS);
        transport *old = resource->link;
        resource->link = a.link;
        // A stop already requested on the old transport is carried over; otherwise it would be
        // lost with the swap and the session would go on using the new link.
        a.link->stop = old->stop.load();
        disconnect_server(old);
        release_transport(old);
        ispmutex_release(resource->mutex);
      } else if (a.link != nullptr) {
        disconnect_server(a.link);
        release_transport(a.link);
      }
      // The winner's reply is released too: take_begin_reply has already copied what is needed
      // from it.
      http_release_response_message(a.reply);
    }
    // The totals cover the losing attempts as well, since their bytes also went over the network.
    add_traffic(object, sent, received);
  }
};

// ---------------------------------------------------------------- send/receive

uint32_t since(uint32_t tick) { return isp_tick_ms() - tick; }

// The send/receive loop of one session. After begin_session, each round queues audio, drops what
// is no longer wanted, sends at most one message and receives for one slice. The clocks decide
// when to ask for results and when waiting has lasted too long.
struct sender {
  recognizer *object;
  // One buffer reused for each reply after the begin; a partly received message stays in it
  // between rounds.
  http_response_message *reply = nullptr;
  uint32_t begun = 0;
  uint32_t first_block_at = 0;
  uint32_t last_block_at = 0;
  // Start of the current wait for the server. Sends and replies move it forward, and
  // ask_for_results compares its age with the link's timeout.
  uint32_t reply_clock = 0;
  // Time of the last request for results, used to space repeated requests.
  uint32_t grs_clock = 0;
  int messages_sent = 0;
  int results_got = 0;
  bool reply_arrived = true;  // net type 2: the previous message's reply is in
  bool closed = false;        // the last receive found no connection

  common_conf *record() const { return &object->config->common; }
  // Looked up on each call because first_contact::finish replaces the resource's transport and
  // frees the old one; a pointer kept from before would dangle.
  transport *link() const { return object->resource->link; }

  // Step 1: the server address, when neither the configuration nor the best-server worker has one.
  int resolve_server() {
    int result = recog_resolve_server(object);
    if (result != MSC_OK)
      log_error("recog_msg_send_recv_worker| get server ip from server url failed, code is %d.", result);
    return result;
  }

  // The plain HTTP port ("http_port", 80) speaks the full form, the engine's own port the thin one.
  void fit_front(http_request_message *begin) {
    // Rebuilds only when the port and the current form disagree: moving from the engine's port to
    // http_port switches the net type to standard and back again on return. Other combinations
    // leave the request untouched.
    const common_conf config = recog_net_config(object);
    const char *type = object->begin_multipart ? "multipart/mixed" : "text/plain";
    if (config.server_port == config.http_port && object->net_type_id == MSC_NET_TYPE_NONE) {
      object->net_type_id = MSC_NET_TYPE_STANDARD;
      rebuild_http_front(begin, &config, type, 1);
    } else if (config.server_port == 1028 && object->net_type_id == MSC_NET_TYPE_STANDARD) {
      object->net_type_id = MSC_NET_TYPE_NONE;
      rebuild_http_front(begin, &config, type, 0);
    }
  }

  // Each retry reports the failed server, picks another and runs a full set of attempts against
  // it, so recog_try_connect is called at most RECOG_MAX_SERVER_RETRIES + 1 times. A timeout is
  // not retried, because it has already used up the caller's time limit or follows a stop.
  int contact(http_request_message *begin) {
    int retryable = 1;
    int result = recog_try_connect(object, begin, RECOG_CONNECT_ATTEMPTS, &retryable);
    for (int retries = 0;
         result != MSC_OK && retryable && record()->search_best_url && retries < RECOG_MAX_SERVER_RETRIES &&
         result != MSC_ERR_TIMEOUT && object->send_stop.load() == 0;
         ++retries) {
      const common_conf config = recog_net_config(object);
      log_warning("recog_msg_send_recv_worker| %s: bad or busy server, new another server will be selected for use.",
                  config.server_addr);
      append_info_descr(msc_session_records(), SESS_KIND_RECOG, "bad server: %s:%d.", config.server_addr,
                        config.server_port);
      mast_report_invalid_svc(config.server_addr, config.server_port);
      // Without a replacement the failure of the previous server is what the caller gets.
      if (get_best_server(record(), 0) != MSC_OK) break;
      // The new server may listen on the other kind of port, so the request must be refitted
      // before it is sent again.
      fit_front(begin);
      const common_conf next = recog_net_config(object);
      append_info_descr(msc_session_records(), SESS_KIND_RECOG, "new server: %s:%d.", next.server_addr,
                        next.server_port);
      result = recog_try_connect(object, begin, RECOG_CONNECT_ATTEMPTS, &retryable);
    }
    return result;
  }

  bool begin_session() {
    if (int resolved = resolve_server(); resolved != MSC_OK) {
      set_pending(object, resolved);
      leave_begun(RECOG_STATE_BEGIN_FAILED);
      return false;
    }
    // The front of the list is taken to be the session begin, so that request must be queued ahead
    // of everything else.
    auto *begin = reinterpret_cast<http_request_message *>(isp_list_pop_front(object->send_list));
    begun = isp_tick_ms();
    get_best_server(record(), 1);
    fit_front(begin);
    int result = begin == nullptr ? MSC_ERR_INVALID_HANDLE : contact(begin);
    http_release_request_message(begin);
    // Points into the key record that take_begin_reply filled in during contact.
    const char *sid = object->resource->key->field1;
    if (result == MSC_OK && sid[0] != '\0') {
      add_info_item_str(msc_session_records(), SESS_KIND_RECOG, SESS_INFO_ERR, SESS_ITEM_SID, sid);
      add_info_item_str(msc_session_records(), SESS_KIND_RECOG, SESS_INFO_PERF, SESS_ITEM_SID, sid);
    }
    if (result != MSC_OK) {
      log_error("recog_msg_send_recv_worker| session begin request failed, code is %d!", result);
      append_info_descr(msc_session_records(), SESS_KIND_RECOG, "ssb failed, err=%d, %dms", result,
                        static_cast<int>(since(begun)));
      // Stored before the state changes, so a thread that sees the failed state also finds a code.
      set_pending(object, result);
      leave_begun(RECOG_STATE_BEGIN_FAILED);
      return false;
    }
    const uint32_t cost = since(begun);
    log_info("recog_msg_send_recv_worker| time cost by session begin command: %d.", static_cast<int>(cost));
    add_info_item_int(msc_session_records(), SESS_KIND_RECOG, SESS_INFO_PERF, SESS_ITEM_PSSB, static_cast<int>(cost));
    // A cost of 200 ms gives a rate of 2000; a cost of 0 is counted as 1 ms to avoid dividing by
    // zero.
    msc_set_net_rate(400000.0f / static_cast<float>(cost == 0 ? 1 : cost));
    log_info("recog_msg_send_recv_worker| session has been created successfully.");
    // The begin's reply is handled by first_contact and does not pass through take_reply, so id 0
    // is marked here.
    recog_results_mark_seen(object->results, 0);
    const common_conf config = recog_net_config(object);
    append_info_descr(msc_session_records(), SESS_KIND_RECOG, "ssb ok, %d, %s:%d", static_cast<int>(cost),
                      config.server_addr, config.server_port);
    // The winning link was created with only the time left of the contact; from here on it gets
    // the full configured timeout.
    link()->timeout = static_cast<uint32_t>(record()->timeout);
    reply = http_new_response_message(RECOG_REPLY_SIZE);
    if (reply == nullptr) {
      set_pending(object, MSC_ERR_NO_BUFFER);
      return false;
    }
    // Net type 2 uses a connection for one exchange: it is closed here and after each reply, and
    // send_next holds back the next message until the reply is in.
    if (object->net_type_id == 2) disconnect_server(link());
    reply_clock = grs_clock = isp_tick_ms();
    leave_begun(RECOG_STATE_OPEN);
    return true;
  }

  // Only the session begin's outcome moves the state on; a session end may have moved it first.
  void leave_begun(int state) {
    int begun_state = RECOG_STATE_BEGUN;
    object->state.compare_exchange_strong(begun_state, state);
  }

  // First is 1, middle 2 and last 4; an utterance that fits into one block is both first and last,
  // hence 5.
  int block_flags(bool first, bool last) const {
    if (first && last) return 5;
    if (last) return 4;
    return first ? 1 : 2;
  }

  // Step a: the next audio message of an open utterance.
  void queue_audio() {
    if (object->utterance_closed.load() || object->speech_present.load() == 0 ||
        object->state.load() >= RECOG_STATE_ENDING) {
      return;
    }
    const bool last = object->audio_status.load() == 4;
    const bool first = object->first_block.load() != 0;
    if (last) {
      object->utterance_closed = 1;
      log_info("recog_msg_send_recv_worker| build & send last audio block.");
    }
    char flags[4];
    snprintf(flags, sizeof flags, "%d", block_flags(first, last));
    msc_param_item cmd{"cmd", const_cast<char *>("auw")};
    msc_param_item rst{"rst", object->result_type};
    msc_param_item aus{"aus", flags};
    // The result type comes last so that a count of 2 leaves it out when it is empty.
    msc_param_item *items[3] = {&cmd, &aus, &rst};
    http_request_message *message = nullptr;
    int result = recog_create_http_message(object, &message, items, object->result_type[0] != '\0' ? 3 : 2);
    if (result != MSC_OK) {
      log_error("recog_msg_send_recv_worker| create http request message failed, code is %d!", result);
      // Reopens the utterance so that the next round tries the last block again.
      if (last) object->utterance_closed = 0;
      return;
    }
    // Nothing to send is not an error, and first_block stays set, so an empty pass does not use up
    // the first-block flag.
    if (message == nullptr) return;
    object->first_block = 0;
    isp_list_push_back(object->send_list, reinterpret_cast<isp_list_item>(message));
    if (first) {
      first_block_at = reply_clock = isp_tick_ms();  // results are awaited from here on
      append_info_descr(msc_session_records(), SESS_KIND_RECOG, "aus %d.", block_flags(first, last));
    }
    if (last) {
      last_block_at = isp_tick_ms();
      // Set when the block is queued, not when it has gone out. A request for results is pushed
      // behind it in the same list, so the server still gets the audio first.
      object->last_block_sent = 1;
      append_info_descr(msc_session_records(), SESS_KIND_RECOG, "aus %d.\n%d auw %d.", block_flags(first, last),
                        messages_sent + 1, static_cast<int>(since(first_block_at)));
    }
  }

  // Step b: audio nobody will send any more.
  void drop_unsent() {
    if (object->speech_present.load() != 0 && object->state.load() != RECOG_STATE_ENDING) return;
    ispmutex_acquire(object->lock, ISP_LOCK_TIMEOUT_MS);
    // Again under the lock: a next utterance begun since the first look has its first audio in
    // the blocks already, and that audio is to be sent.
    const int state = object->state.load();
    if (object->speech_present.load() != 0 && state != RECOG_STATE_ENDING) {
      ispmutex_release(object->lock);
      return;
    }
    speech_buf_reset(object->raw_block);
    speech_buf_reset(object->coded_block);
    ispmutex_release(object->lock);
    // Between utterances only the audio blocks are emptied and queued messages still go out; an
    // ending session discards those as well.
    if (state != RECOG_STATE_ENDING) return;
    while (isp_list_item item = isp_list_pop_front(object->send_list)) {
      http_release_request_message(reinterpret_cast<http_request_message *>(item));
    }
  }

  // Step c: one queued message.
  void send_next() {
    if (recog_send_list_empty(object) || (object->net_type_id == 2 && !reply_arrived)) return;
    auto *message = reinterpret_cast<http_request_message *>(isp_list_pop_front(object->send_list));
    if (message == nullptr) return;
    int result = recog_send(object, message);
    // Released whether or not the send succeeded: a failed message is not queued again, and only
    // its code is kept for the caller.
    http_release_request_message(message);
    if (result != MSC_OK) {
      log_error("recog_msg_send_recv_worker| send http message failed, code is %d.", result);
      set_pending(object, result);
      return;
    }
    ++messages_sent;
    reply_arrived = false;
    closed = false;
    if (!object->utterance_closed.load() || object->last_block_sent.load()) reply_clock = isp_tick_ms();
  }

  void file_result(mssp_message *message) {
    isr_result *record = nullptr;
    int completion = object->completion_status.load();
    int parsed = recog_parse_isr_rslt(message, &completion, &record);
    object->completion_status = completion;
    if (parsed != MSC_OK) {
      set_pending(object, parsed);
      return;
    }
    // A reply without a result leaves the request count and the statistics alone.
    if (record == nullptr) return;
    int outstanding = object->outstanding.load();
    // Held at zero, because a result may come without a matching request: 2 becomes 1, and 0 stays
    // 0.
    object->outstanding = outstanding > 0 ? outstanding - 1 : 0;
    if (record->text != nullptr) reply_clock = isp_tick_ms();
    object->result_bytes += static_cast<int>(record->text_length);
    // Copied first, because once filed the record may be taken by the fetching thread and must not
    // be read here.
    const int status = record->status;
    // The utterance is over before its last result can be taken: a caller who takes it may begin
    // the next utterance at once, and flags set after filing would end that one instead.
    if (status == 5) {
      object->results_complete = 1;
      object->speech_present = 0;
    }
    if (recog_results_file(object->results, record) != MSC_OK) return;
    if (results_got++ == 0) {
      const int first = static_cast<int>(since(first_block_at));
      log_info("recog_msg_send_recv_worker| time from first audio to first result: %d.", first);
      append_info_descr(msc_session_records(), SESS_KIND_RECOG, "1st rslt.");
      add_info_item_int(msc_session_records(), SESS_KIND_RECOG, SESS_INFO_PERF, SESS_ITEM_PFAFR, first);
    }
    if (status == 5) {
      const int total = static_cast<int>(since(begun));
      const int tail = object->last_block_sent.load() ? static_cast<int>(since(last_block_at)) : 0;
      log_info("recog_msg_send_recv_worker| time from session begin: %d, from the last audio block: %d.", total, tail);
      log_info("recog_msg_send_recv_worker| got all result, %d result has been got.", results_got);
      append_info_descr(msc_session_records(), SESS_KIND_RECOG, "last rslt.\ntotal %d rslt.", results_got);
      add_info_item_int(msc_session_records(), SESS_KIND_RECOG, SESS_INFO_PERF, SESS_ITEM_PSBSE, total);
      add_info_item_int(msc_session_records(), SESS_KIND_RECOG, SESS_INFO_PERF, SESS_ITEM_PLALR, tail);
      add_info_item_int(msc_session_records(), SESS_KIND_RECOG, SESS_INFO_ERR, SESS_ITEM_COMPLETION, 0);
      add_info_item_int(msc_session_records(), SESS_KIND_RECOG, SESS_INFO_PERF, SESS_ITEM_COMPLETION, 1);
    }
  }

  void take_reply() {
    if (object->net_type_id == 2) disconnect_server(link());
    add_traffic(object, 0, static_cast<int>(reply->length) + RECOG_REPLY_OVERHEAD);
    reply_arrived = true;
    reply_clock = isp_tick_ms();
    mssp_message *message = nullptr;
    int parsed = parse_http_response_msg(reply, &message, link());
    if (parsed != MSC_OK) {
      // Once the final result is in, a faulty late reply no longer concerns the caller.
      if (object->results_complete.load() == 0) set_pending(object, parsed);
      // Wakes a waiting upload on failure too; otherwise it would wait for an id that this reply
      // did not bring.
      if (object->awaiting_upload.load() != 0) ispevent_set(object->upload_event);
      mssp_release_message(message);
      return;
    }
    ispmutex_acquire(object->resource->mutex, ISP_LOCK_TIMEOUT_MS);
    int updated = mssp_copy_key_info(object->resource->key, &message->key);
    ispmutex_release(object->resource->mutex);
    if (updated != MSC_OK) log_error("recog_msg_send_recv_worker| update session key failed, code is %d!", updated);
    const int sync_id = recog_reply_sync_id(message);
    log_verbose("recog_msg_send_recv_worker|  got response sync id %d.", sync_id);
    take_upload_id(message);
    int eps = 0;
    if (get_mssp_int_param(message, "eps", &eps) == MSC_OK) {
      object->server_eps = eps;
      // Values 3 to 6 end the input; others are only recorded in server_eps.
      if (eps >= 3 && eps <= 6) end_input_by_server();
    }
    // Filed before its id counts as seen: a caller fetching in between would otherwise find the
    // gap closed and hand out a later record ahead of this one.
    if (sync_id != 0) file_result(message);
    recog_results_mark_seen(object->results, sync_id);
    mssp_release_message(message);
  }

  void take_upload_id(mssp_message *message) {
    uint32_t length = 0;
    const char *id = mssp_get_param(message, "eid", &length, nullptr);
    if (id == nullptr) return;
    // An overlong id is cut to leave room for the terminator: an array of 64 bytes would hold 63
    // characters. The event is set after the terminator is written, so the waiting thread reads a
    // finished string.
    if (length >= sizeof object->upload_id) length = sizeof object->upload_id - 1;
    isp_memcpy(object->upload_id, id, length);
    object->upload_id[length] = '\0';
    ispevent_set(object->upload_event);
  }

  // The server found the end point: no more audio, and the results are asked for as after the
  // last block (without a last block the session would never ask for them).
  void end_input_by_server() {
    // Closing the utterance stops queue_audio, and clearing speech_present lets drop_unsent empty
    // the audio left over.
    object->utterance_closed = 1;
    object->speech_present = 0;
    // With no audio queued there are no results to ask for, and if the last block has been queued
    // already its time must stand.
    if (object->first_block.load() == 0 && object->last_block_sent.load() == 0) {
      last_block_at = isp_tick_ms();
      object->last_block_sent = 1;
    }
  }

  // True from the first queued audio block until the final result, unless the session is ending.
  bool awaiting_results() const {
    return object->first_block.load() == 0 && object->results_complete.load() == 0 &&
           object->state.load() < RECOG_STATE_ENDING;
  }

  void ask_for_results() {
    if (!awaiting_results()) return;
    if (since(reply_clock) > link()->timeout.load()) {
      log_error("recog_msg_send_recv_worker| receive result from server timeout!");
      set_pending(object, MSC_ERR_TIMEOUT);
      // Restarted so that a silent server is reported once per timeout period and not in each
      // round.
      reply_clock = isp_tick_ms();
      return;
    }
    // Before the last block this function only watches for the timeout. After a stop it queues
    // nothing more, which lets the list run empty and the loop in run end.
    if (object->last_block_sent.load() == 0 || object->send_stop.load() != 0) return;
    const bool gap = since(grs_clock) > RECOG_RESULT_REQUEST_GAP_MS;
    const bool lost = closed && recog_send_list_empty(object);
    // One request at a time is the rule. Another goes out early only if the last one is older than
    // the gap, or if the connection closed with nothing left to send and its answer can no longer
    // come.
    if (object->outstanding.load() != 0 && !gap && !lost) return;
    msc_param_item cmd{"cmd", const_cast<char *>("grs")};
    msc_param_item wtt{"wtt", const_cast<char *>("5000")};
    msc_param_item rst{"rst", object->result_type};
    msc_param_item *items[3] = {&cmd, &wtt, &rst};
    http_request_message *message = nullptr;
    // A failure changes neither count nor clock, so the next round tries again.
    if (recog_create_http_msg_for_sess(object, &message, items, object->result_type[0] != '\0' ? 3 : 2, 0) != MSC_OK) {
      return;
    }
    isp_list_push_back(object->send_list, reinterpret_cast<isp_list_item>(message));
    // After the gap, earlier requests are written off and the count restarts at 1; otherwise this
    // one is added, so 0 becomes 1.
    object->outstanding = gap ? 1 : object->outstanding.load() + 1;
    grs_clock = isp_tick_ms();
    // Cleared so that one lost connection leads to one new request and not to one per round.
    closed = false;
  }

  // Step d and e: one receive slice.
  void receive() {
    uint32_t got = 0;
    int result = recv_message(link(), reply->buffer, reply->length, reply->capacity - 1, &got);
    reply->length += got;
    if (result == MSC_OK) {
      take_reply();
      http_reset_response_message(reply);
      return;
    }
    // A timeout keeps the partial reply for the next round. Any other failure discards it, since
    // its remainder cannot arrive on a new connection, and pauses so that a dead link does not
    // make the loop spin.
    if (result != MSC_ERR_TIMEOUT) {
      http_reset_response_message(reply);
      closed = true;
      if (object->net_type_id == 2) disconnect_server(link());
      isp_sleep_ms(RECOG_POLL_MS);
    }
    ask_for_results();
  }

  void run() {
    if (!begin_session()) return;
    // A stop does not cut off messages already queued: the loop goes on until the list is empty.
    while (object->send_stop.load() == 0 || !recog_send_list_empty(object)) {
      queue_audio();
      drop_unsent();
      send_next();
      receive();
    }
  }

  // Runs at the end of the inner block in recog_msg_send_recv_worker, before send_running is
  // cleared; it still needs the object, which may be gone after that. When the begin failed, reply
  // may still be null.
  ~sender() {
    append_info_descr(msc_session_records(), SESS_KIND_RECOG, "sbse %d.", static_cast<int>(since(begun)));
    http_release_response_message(reply);
  }
};

}  // namespace

// Only raises the transport's stop flag; closing and freeing stay with the owner. The mutex pairs
// with first_contact::finish: a flag raised before the swap is copied to the new link, and one
// raised after it reaches the new link directly.
void recog_abort_transport(recognizer *object) {
  msc_resource *resource = object->resource;
  ispmutex_acquire(resource->mutex, ISP_LOCK_TIMEOUT_MS);
  if (resource->link != nullptr) resource->link->stop = 1;
  ispmutex_release(resource->mutex);
}

bool recog_send_list_empty(recognizer *object) { return isp_list_peek_front(object->send_list) == 0; }

int recog_send(recognizer *object, const http_request_message *request) {
  const common_conf config = recog_net_config(object);
  int sent = 0;
  // Held for the whole message so that callers on different threads cannot mix their bytes on the
  // shared link. It is released before add_traffic takes the resource's mutex.
  ispmutex_acquire(object->send_lock, ISP_LOCK_TIMEOUT_MS);
  int result = send_http_message(request, object->resource->link, &config, traffic_counters{&sent, nullptr});
  ispmutex_release(object->send_lock);
  add_traffic(object, sent, 0);
  return result;
}

// The request stays the caller's, which may pass it in again for another server. The attempt count
// is cut to the number of slots, and retryable may be null.
int recog_try_connect(recognizer *object, http_request_message *begin, int attempts, int *retryable) {
  if (attempts > RECOG_CONNECT_ATTEMPTS) attempts = RECOG_CONNECT_ATTEMPTS;
  // Fills the first four members in the order of their declaration and leaves the rest at their
  // defaults, so reordering the members of first_contact would break this line.
  first_contact contact{object, begin, {}, attempts};
  int result = contact.run();
  if (retryable != nullptr) *retryable = contact.retryable;
  return result;
}

void *recog_encode_speech_worker(void *arg) {
  auto *object = static_cast<recognizer *>(arg);
  encoder{object, {}}.run();
  // Set again on the way out because run may have returned without draining, and a thread waiting
  // for the end of encoding would otherwise stay blocked.
  ispevent_set(object->encode_done);
  // Still open when the worker was stopped in the middle of an utterance; after a drain it is null
  // already.
  if (object->coder != nullptr) AudioCodingFini(object->coder);
  object->coder = nullptr;
  log_info("recog_encode_speech_worker| leave ok.");
  object->encode_running = 0;  // last: the owner may free the object from here on
  return nullptr;
}

void *recog_msg_send_recv_worker(void *arg) {
  auto *object = static_cast<recognizer *>(arg);
  { sender{object}.run(); }
  object->send_running = 0;  // last: the owner may free the object from here on
  return nullptr;
}
