// Session error and performance records: the file layouts against images written by hand from
// the layout tables, damaged and truncated files, the rules of the current records, and the
// parts a session-begin request carries.
#include "EngineTestSupport.h"
#include "MsspTestSupport.h"

#include "speech/engine/msc_errors.h"
#include "speech/engine/mssp_message.h"
#include "speech/engine/sess_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace engine_test;

// ---- images written from the layout tables, field by field

void put_int(std::string &image, size_t offset, int32_t value) {
  // Low byte first, whatever the host's byte order. The shift is done on the unsigned value so
  // that a negative one brings in no sign bits. 10101 is 0x2775 and becomes the bytes 75 27 00 00.
  for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
}

// Replaces exactly as many bytes as it writes, so the image keeps its length and later offsets
// stay valid. No terminator is written: the zero fill supplies it, unless the text takes up its
// whole field.
void put_text(std::string &image, size_t offset, const std::string &text) { image.replace(offset, text.size(), text); }

// Builds one error record. Each field ends where the next offset begins, so the offsets give the
// widths: 256 bytes for sid (4 to 260), 32 for efun (596 to 628), 512 for the description (632 to
// 1144).
std::string err_image(int32_t kind, const std::string &sid, const std::string &efun, int32_t ecode,
                      int32_t incomplete) {
  std::string image(1180, '\0');
  put_int(image, 0, kind);
  put_text(image, 4, sid);
  put_text(image, 260, "113/11/12-9:0:0 001");
  put_text(image, 292, "wifi");
  put_text(image, 308, "3.0.0.1034");
  put_text(image, 340, "asr");
  put_text(image, 596, efun);
  put_int(image, 628, ecode);
  put_text(image, 632, "hints=done\n");
  put_text(image, 1144, "113/11/12-9:0:1 002");
  put_int(image, 1176, incomplete);
  return image;
}

// Has the same layout as an error record up to offset 596. Six consecutive integers follow,
// counting up from first_value, so a mix-up of two fields shows: with 100 they hold 100 to 105.
// The completion flag at 620 closes the 624 bytes.
std::string perf_image(int32_t kind, const std::string &sid, int32_t first_value) {
  std::string image(624, '\0');
  put_int(image, 0, kind);
  put_text(image, 4, sid);
  put_text(image, 260, "113/11/12-9:0:0 001");
  put_text(image, 292, "wifi");
  put_text(image, 308, "3.0.0.1034");
  put_text(image, 340, "tts");
  for (int i = 0; i < 6; ++i) put_int(image, 596 + 4 * i, first_value + i);
  put_int(image, 620, 1);
  return image;
}

// Releases the store at the end of the scope, also when a failed ASSERT leaves the test early. Do
// not copy it, since both copies would release the same store.
struct store_owner {
  sess_info_store *store = nullptr;
  ~store_owner() { release_sess_info_store(store); }
};

class SessInfoTest : public TempDirTest {
 protected:
  std::string folder() const { return dir_.string(); }
  // Uses EXPECT because ASSERT needs a function returning void. A failed load is therefore
  // reported here, but the caller still gets the pointer.
  sess_info_store *load() {
    sess_info_store *store = nullptr;
    EXPECT_EQ(init_sess_info(&store, folder().c_str()), MSC_OK);
    return store;
  }
};

TEST_F(SessInfoTest, FilesHoldTheExactRecordImagesAndLoadBack) {
  const std::string errors =
      err_image(1, "sid-a", "recog_audio_write", 10101, 0) + err_image(0, "sid-b", "synth_text_put", 10106, 1);
  const std::string perfs = perf_image(0, "sid-c", 100);
  write_file(dir_ / "msc_sess_err.log", errors);
  write_file(dir_ / "msc_sess_perf.log", perfs);

  // Held as a plain pointer, not in a store_owner, because this test ends the store through
  // fini_sess_info.
  sess_info_store *store = load();
  ASSERT_NE(store, nullptr);
  ASSERT_EQ(store->error_count, 2);
  ASSERT_EQ(store->perf_count, 1);
  EXPECT_STREQ(store->errors[0]->sid, "sid-a");
  EXPECT_STREQ(store->errors[0]->efun, "recog_audio_write");
  EXPECT_EQ(store->errors[0]->ecode, 10101);
  EXPECT_EQ(store->errors[1]->incomplete, 1);
  EXPECT_STREQ(store->perfs[0]->sub, "tts");
  // The last of the six values: 100 + 5.
  EXPECT_EQ(store->perfs[0]->ptla, 105);

  // One file made anew, one left from before with wider rights: both end up the owner's alone.
  std::filesystem::remove(dir_ / "msc_sess_err.log");
  std::filesystem::permissions(dir_ / "msc_sess_perf.log", std::filesystem::perms(0644));
  ASSERT_EQ(fini_sess_info(store, folder().c_str()), MSC_OK);
  // A comparison of whole files, so record order and the zero bytes behind each text must survive
  // the round trip too.
  EXPECT_EQ(read_file(dir_ / "msc_sess_err.log"), errors);
  EXPECT_EQ(read_file(dir_ / "msc_sess_perf.log"), perfs);
  for (const char *name : {"msc_sess_err.log", "msc_sess_perf.log"}) {
    EXPECT_EQ(std::filesystem::status(dir_ / name).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << name;
  }
}

TEST_F(SessInfoTest, DamagedRecordsAreDroppedAndTheRestKept) {
  // The sid and efun fields are filled to the last byte, so no zero ends them and a plain string
  // read would run on into the next field. The loader has to cut them to 255 and 31 characters.
  std::string unterminated = err_image(1, std::string(256, 's'), std::string(32, 'f'), 7, 1);
  unterminated.replace(632, 512, std::string(512, 'd'));
  // The next two records have the right size but a value out of range: kind 2 and incomplete flag
  // 9. Each is skipped alone, and reading goes on at the next 1180-byte step.
  const std::string bad_kind = err_image(2, "sid-x", "f", 1, 1);
  const std::string bad_flag = err_image(1, "sid-y", "f", 1, 9);
  const std::string good = err_image(1, "sid-z", "g", 2, 0);
  // The last piece is half a record, 590 of 1180 bytes, and must not be counted.
  write_file(dir_ / "msc_sess_err.log", unterminated + bad_kind + bad_flag + good + good.substr(0, 590));
  store_owner owner{load()};
  ASSERT_EQ(owner.store->error_count, 2);
  EXPECT_EQ(std::strlen(owner.store->errors[0]->sid), 255u);
  EXPECT_EQ(std::strlen(owner.store->errors[0]->efun), 31u);
  // The file field holds 512 bytes, but the loaded description keeps only 255 characters.
  EXPECT_EQ(std::strlen(owner.store->errors[0]->edes), 255u);
  EXPECT_STREQ(owner.store->errors[1]->sid, "sid-z");
}

TEST_F(SessInfoTest, LoadingStopsAtAFullArray) {
  std::string many;
  // The ids number the records, so the check on the last slot proves that the first 256 were kept
  // and the later 44 left out.
  for (int i = 0; i < 300; ++i) many += perf_image(1, "sid-" + std::to_string(i), i);
  write_file(dir_ / "msc_sess_perf.log", many);
  // Shorter than one record: the load still succeeds, with no error records.
  write_file(dir_ / "msc_sess_err.log", "garbage that is no record at all");
  store_owner owner{load()};
  EXPECT_EQ(owner.store->perf_count, 256);
  EXPECT_EQ(owner.store->error_count, 0);
  EXPECT_STREQ(owner.store->perfs[255]->sid, "sid-255");
}

TEST_F(SessInfoTest, ASessionKeepsItsFirstFailureAndStoresWhatItMust) {
  store_owner owner{load()};
  sess_info_store *store = owner.store;
  ASSERT_EQ(prepare_info_inst(store, 1), MSC_OK);
  EXPECT_EQ(add_info_item_str(store, 1, SESS_INFO_ERR, SESS_ITEM_SID, std::string(400, 'i').c_str()), MSC_OK);
  EXPECT_EQ(add_err_info(store, 1, std::string(40, 'e').c_str(), 10114), MSC_OK);
  // Returns MSC_OK although the first failure stands: the checks below still find 10114 and the
  // first function name.
  EXPECT_EQ(add_err_info(store, 1, "recog_session_end", 10108), MSC_OK);
  EXPECT_EQ(append_info_descr(store, 1, "hints=%s", "user ended"), MSC_OK);
  // The description already holds 17 bytes ("hints=user ended" and its newline). Another 250 would
  // pass the 255 characters, and the line is left out whole, not cut.
  EXPECT_EQ(append_info_descr(store, 1, "%s", std::string(250, 'n').c_str()), MSC_OK);  // does not fit: dropped
  ASSERT_EQ(pushback_current_info_inst(store, 1, SESS_INFO_ERR, "WIFI"), MSC_OK);
  ASSERT_EQ(pushback_current_info_inst(store, 1, SESS_INFO_PERF, "WIFI"), MSC_OK);  // not completed: not kept
  ASSERT_EQ(store->error_count, 1);
  EXPECT_EQ(store->perf_count, 0);
  const sess_err_record *r = store->errors[0];
  EXPECT_EQ(std::strlen(r->sid), 255u);
  EXPECT_EQ(std::string(r->efun), std::string(31, 'e'));
  EXPECT_EQ(r->ecode, 10114);
  EXPECT_STREQ(r->edes, "hints=user ended\n");
  EXPECT_STREQ(r->ntt, "wifi");
  EXPECT_STREQ(r->cver, "3.0.0.1034");
  // Storing the error record emptied the slot for kind 1. In the second half nothing is stored for
  // kind 0, so there the current record stays and is reset.
  EXPECT_EQ(add_err_info(store, 1, "x", 1), MSC_ERR_INVALID_HANDLE);  // no current record now

  // A completed session without failure keeps its performance record and no error record.
  ASSERT_EQ(prepare_info_inst(store, 0), MSC_OK);
  // The two records take opposite values for a completed session: 0 in the error record, whose
  // flag starts at 1, and 1 in the performance record.
  add_info_item_int(store, 0, SESS_INFO_ERR, SESS_ITEM_COMPLETION, 0);
  add_info_item_int(store, 0, SESS_INFO_PERF, SESS_ITEM_COMPLETION, 1);
  add_info_item_int(store, 0, SESS_INFO_PERF, SESS_ITEM_PTFA, 321);
  pushback_current_info_inst(store, 0, SESS_INFO_ERR, "none");
  pushback_current_info_inst(store, 0, SESS_INFO_PERF, "none");
  EXPECT_EQ(store->error_count, 1);
  ASSERT_EQ(store->perf_count, 1);
  EXPECT_EQ(store->perfs[0]->ptfa, 321);
  ASSERT_NE(store->current_error[0], nullptr);  // reset for the next session
  EXPECT_STREQ(store->current_error[0]->cver, "3.0.0.1034");
  EXPECT_EQ(store->current_error[0]->incomplete, 1);
}

TEST_F(SessInfoTest, ARequestCarriesTheKindsRecordsUntilTheyAreCleared) {
  write_file(dir_ / "msc_sess_err.log",
             err_image(1, "sid-r", "recog_get_result", 10120, 0) + err_image(0, "sid-s", "f", 1, 0));
  write_file(dir_ / "msc_sess_perf.log", perf_image(1, "sid-p", 10));
  store_owner owner{load()};
  message_ptr message(mssp_new_message("asr", nullptr, 0));
  int bytes = 0;
  ASSERT_EQ(package_sess_info(owner.store, 1, message.get(), &bytes), MSC_OK);
  // Counts the sizes of the records in the file layout, one error and one performance record, not
  // the length of the encoded parts. The record of kind 0 adds nothing.
  EXPECT_EQ(bytes, 1180 + 624);
  std::string types;
  for (mssp_content *p = mssp_next_content(message.get(), nullptr); p; p = mssp_next_content(message.get(), p)) {
    types += std::string(mssp_content_type(p)) + " ";
    if (std::string(mssp_content_type(p)) == "text/log+perf") {
      // The values count up from 10, so the third is 12 and the fourth 13.
      EXPECT_EQ(param(message.get(), "pfafr", p), "12");
      EXPECT_EQ(param(message.get(), "plalr", p), "13");
    } else {
      EXPECT_EQ(param(message.get(), "efun", p), "recog%5Fget%5Fresult");  // as encoded on the wire
      EXPECT_EQ(param(message.get(), "ecode", p), "10120");
    }
  }
  // Without these two checks the test would pass on a message with no parts, as the loop body
  // would never run.
  EXPECT_NE(types.find("text/log+err"), std::string::npos);
  EXPECT_NE(types.find("text/log+perf"), std::string::npos);
  ASSERT_EQ(clear_sess_info(owner.store, 1), MSC_OK);
  // Only kind 1 is cleared, and the remaining record moves from index 1 to index 0.
  EXPECT_EQ(owner.store->error_count, 1);
  EXPECT_STREQ(owner.store->errors[0]->sid, "sid-s");
  EXPECT_EQ(owner.store->perf_count, 0);
}

}  // namespace
