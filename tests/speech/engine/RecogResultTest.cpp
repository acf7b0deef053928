// Recognition results: a "grs" reply's result record (built, sent through the wire form and
// parsed back), filing in sync-id order, the seen-id window and the hold for a lost reply.
#include "speech/engine/msc_errors.h"
#include "speech/engine/recog_result.h"

#include "MsspTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using engine_test::message_ptr;

// Drives recognition results from reply to caller without a server. reply builds a message from a
// ReplySpec, passes it through the wire form and returns the parsed copy, which
// recog_parse_isr_rslt turns into a record. The other tests file bare records in a recog_results
// and take them back; marking sync ids as seen tells it which replies have arrived, and the clock
// is passed in as a plain number, so no test sleeps.
struct ReplySpec {
  // An unset field is left out of the message. The case table fills the fields by position, so
  // their order matters.
  std::optional<std::string> sync_id;
  std::optional<std::string> rss;
  std::optional<std::string> rcs;
  std::optional<std::string> text;
};

message_ptr reply(const ReplySpec &spec) {
  mssp_key_info key{};
  if (spec.sync_id) mssp_set_key_field(&key, MSSP_KEY_SYNC, spec.sync_id->c_str());
  message_ptr message(mssp_new_message("iat", &key, 0));
  mssp_clear_key_info(&key);
  mssp_set_param(message.get(), "ret", "0", 1, nullptr);
  if (spec.rss)
    mssp_set_param(message.get(), "rss", spec.rss->c_str(), static_cast<uint32_t>(spec.rss->size()), nullptr);
  if (spec.rcs)
    mssp_set_param(message.get(), "rcs", spec.rcs->c_str(), static_cast<uint32_t>(spec.rcs->size()), nullptr);
  if (spec.text) {
    mssp_content *part = mssp_new_content(message.get(), "binary/recresult;charset=utf-8", nullptr);
    mssp_set_content_data(part, spec.text->data(), static_cast<uint32_t>(spec.text->size()), 0);
  }
  const std::string wire = engine_test::build(message.get());
  // The boundary is read from the built message, and only if it has a part; the plain form is
  // parsed with null.
  return engine_test::parse(wire, spec.text ? message->boundary : nullptr);
}

struct ResultsOwner {
  recog_results *results = new_recog_results();
  ~ResultsOwner() { release_recog_results(results); }
};

// Zeroed apart from the id. recog_results_file takes the record over, so callers keep no pointer
// to it.
isr_result *record(int sync_id) {
  auto *r = static_cast<isr_result *>(calloc(1, sizeof(isr_result)));
  r->sync_id = sync_id;
  return r;
}

// A null from take ends the loop both for an empty list and for a gap still being waited on; now
// stays fixed meanwhile.
std::vector<int> take_all(recog_results *results, bool wait_for_gaps, uint32_t now = 0) {
  std::vector<int> ids;
  while (isr_result *r = recog_results_take(results, wait_for_gaps, now, 10000)) {
    ids.push_back(r->sync_id);
    release_isr_result(r);
  }
  return ids;
}

TEST(RecogResultTest, ParsesTheRecordOfAReply) {
  struct Case {
    const char *name;
    ReplySpec spec;
    bool has_record;
    int sync_id, status, completion;
    const char *text;
  } cases[] = {
      {"text and rss",
       {"3", "0", std::nullopt, "\xe7\xba\xa2\xe7\x83\xa7\xe8\x82\x89"},
       true,
       3,
       0,
       10,
       "\xe7\xba\xa2\xe7\x83\xa7\xe8\x82\x89"},
      {"last result", {"12345678", "5", "1", "done"}, true, 12345678, 5, 1, "done"},
      {"complete without text", {"4", std::nullopt, "1", std::nullopt}, true, 4, 5, 1, nullptr},
      {"rss alone", {std::nullopt, "2", std::nullopt, std::nullopt}, true, 0, 2, 10, nullptr},
      {"nothing", {"5", std::nullopt, "0", std::nullopt}, false, 0, 0, 0, nullptr},
  };
  for (const Case &c : cases) {
    message_ptr message = reply(c.spec);
    ASSERT_NE(message, nullptr) << c.name;
    // 10 is a marker: rows without rcs expect it back, which shows that the parse left completion
    // alone.
    int completion = 10;
    isr_result *r = nullptr;
    ASSERT_EQ(recog_parse_isr_rslt(message.get(), &completion, &r), MSC_OK) << c.name;
    ASSERT_EQ(r != nullptr, c.has_record) << c.name;
    // A reply with no rss, no text and rcs 0 parses as MSC_OK with no record, so there is nothing
    // more to compare.
    if (r == nullptr) continue;
    EXPECT_EQ(r->sync_id, c.sync_id) << c.name;
    EXPECT_EQ(r->status, c.status) << c.name;
    EXPECT_EQ(completion, c.completion) << c.name;
    if (c.text == nullptr) {
      EXPECT_EQ(r->text, nullptr) << c.name;
    } else {
      ASSERT_NE(r->text, nullptr) << c.name;
      EXPECT_STREQ(r->text, c.text) << c.name;
      // The text ends in two zero bytes: for "done", with length 4, index 5 is checked as well.
      EXPECT_EQ(r->text[r->text_length + 1], '\0') << c.name;
    }
    release_isr_result(r);
  }
}

TEST(RecogResultTest, FilesInSyncIdOrderAndWaitsForGapsOnlyWhenAsked) {
  ResultsOwner owner;
  // Id 2 is filed twice and comes out twice: filing drops no duplicates.
  for (int id : {4, 2, 3, 2}) ASSERT_EQ(recog_results_file(owner.results, record(id)), MSC_OK);
  EXPECT_EQ(take_all(owner.results, false), (std::vector<int>{2, 2, 3, 4}));

  for (int id : {3, 1}) {
    recog_results_mark_seen(owner.results, id);
    ASSERT_EQ(recog_results_file(owner.results, record(id)), MSC_OK);
  }
  // Id 2 has not been seen: 3 waits behind the gap.
  EXPECT_EQ(take_all(owner.results, true), (std::vector<int>{1}));
  // Marking 2 as seen closes the gap though no record 2 is filed, as for a reply that carried no
  // result.
  recog_results_mark_seen(owner.results, 2);
  EXPECT_EQ(take_all(owner.results, true), (std::vector<int>{3}));
}

TEST(RecogResultTest, SeenIdsStayInsideTheWindowWhateverTheServerSends) {
  ResultsOwner owner;
  // Ids from a long session (past 255) and wild ones from the server.
  for (int id = 1; id <= 600; ++id) recog_results_mark_seen(owner.results, id);
  EXPECT_TRUE(recog_results_seen_up_to(owner.results, 600));
  // With 1 to 600 seen, the window spans 601 to 600 + RECOG_SEEN_WINDOW, so these ids fall outside
  // it and must change nothing.
  for (int id : {99999999, 600 + RECOG_SEEN_WINDOW + 1, -5, 0, INT32_MAX}) recog_results_mark_seen(owner.results, id);
  EXPECT_FALSE(recog_results_seen_up_to(owner.results, 601));
  recog_results_mark_seen(owner.results, 601 + RECOG_SEEN_WINDOW - 1);  // the window's last slot
  recog_results_mark_seen(owner.results, 601);
  EXPECT_TRUE(recog_results_seen_up_to(owner.results, 601));
  EXPECT_FALSE(recog_results_seen_up_to(owner.results, 602));
}

TEST(RecogResultTest, ALostReplyHoldsLaterResultsOnlyUntilTheTimeOut) {
  ResultsOwner owner;
  recog_results_mark_seen(owner.results, 1);
  for (int id : {3, 4}) {
    recog_results_mark_seen(owner.results, id);
    ASSERT_EQ(recog_results_file(owner.results, record(id)), MSC_OK);
  }
  EXPECT_EQ(recog_results_take(owner.results, true, 1000, 10000), nullptr);
  // The take at 1000 starts the hold; 11000 is exactly 10000 later and still waits, while 11001 is
  // past it.
  EXPECT_EQ(recog_results_take(owner.results, true, 11000, 10000), nullptr);
  EXPECT_EQ(take_all(owner.results, true, 11001), (std::vector<int>{3, 4}));
  // The gap was given up: a later record does not wait for id 2 again.
  recog_results_mark_seen(owner.results, 5);
  ASSERT_EQ(recog_results_file(owner.results, record(5)), MSC_OK);
  EXPECT_EQ(take_all(owner.results, true, 11002), (std::vector<int>{5}));
}

TEST(RecogResultTest, AFullListRefusesAndFreesTheRecord) {
  ResultsOwner owner;
  // Serves as the next sync id and as the count of accepted records; the refused one is neither
  // counted nor released here.
  int filed = 0;
  while (recog_results_file(owner.results, record(filed)) == MSC_OK) ++filed;
  EXPECT_EQ(filed, RECOG_RESULT_CAPACITY);
  recog_results_clear(owner.results);
  EXPECT_TRUE(recog_results_empty(owner.results));
}

}  // namespace
