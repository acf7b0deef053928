// The session slots, the lookup of a session by its id, and the session ids handed out.
#include "EngineTestSupport.h"

#include "speech/engine/msc_engine.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_resource.h"
#include "speech/engine/msc_work_dir.h"
#include "speech/engine/sess_mngr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs each test on the real engine's session table. The table_ pointer leads into the engine, so
// it is valid only between msc_init and msc_fini.
class SessMngrTest : public engine_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // Must come before msc_init, so that the engine starts with the temporary directory as its
    // work directory. TearDown undoes the steps in reverse order.
    msc_set_work_dir(dir_.c_str());
    ASSERT_EQ(msc_init(), MSC_OK);
    table_ = &msc_engine()->sessions;
  }
  void TearDown() override {
    msc_fini();
    msc_set_work_dir(nullptr);
    TempDirTest::TearDown();
  }
  // Creates a session, takes its id and frees the slot again. The id is copied before release_sess
  // because the resource belongs to the session, and without the release the next call for the
  // same kind would get null.
  std::string next_id(int kind, const char *suffix) {
    void *object = new_sess(table_, kind);
    EXPECT_NE(object, nullptr);
    msc_resource *resource = sess_resource(kind, object);
    EXPECT_EQ(generate_sessionId(resource, suffix), MSC_OK);
    std::string id = resource->session_id;
    release_sess(table_, kind);
    return id;
  }
  sess_mngr *table_ = nullptr;
};

TEST_F(SessMngrTest, OneLiveObjectPerKind) {
  void *synth = new_sess(table_, 0);
  ASSERT_NE(synth, nullptr);
  EXPECT_EQ(new_sess(table_, 0), nullptr);
  EXPECT_EQ(sess_of_kind(table_, 0), synth);  // the live one stays
  void *recog = new_sess(table_, 1);
  EXPECT_NE(recog, nullptr);
  EXPECT_EQ(new_sess(table_, 1), nullptr);
  // Kinds run from 0 to 4, so 5 has no slot.
  EXPECT_EQ(new_sess(table_, 5), nullptr);
  for (int kind = 2; kind <= 4; ++kind) EXPECT_NE(new_sess(table_, kind), nullptr) << kind;
  // Empties all slots at once. TearDown then runs msc_fini over a table that is already empty.
  fini_sess_mngr(table_);
  for (int kind = 0; kind <= 4; ++kind) EXPECT_EQ(sess_of_kind(table_, kind), nullptr);
}

TEST_F(SessMngrTest, ASessionIsFoundOnlyByItsExactIdAndKind) {
  void *recog = new_sess(table_, 1);
  msc_resource *resource = sess_resource(1, recog);
  ASSERT_EQ(generate_sessionId(resource, "@recognizer"), MSC_OK);
  const std::string id = resource->session_id;
  std::string upper = id;
  // Ids begin with "msc-resource", so this differs from the real id only in case.
  upper[0] = 'M';
  EXPECT_EQ(session_id_to_sess(table_, id.c_str(), 1), recog);
  EXPECT_EQ(session_id_to_sess(table_, upper.c_str(), 1), nullptr);
  EXPECT_EQ(session_id_to_sess(table_, "", 1), nullptr);
  EXPECT_EQ(session_id_to_sess(table_, nullptr, 1), nullptr);
  EXPECT_EQ(session_id_to_sess(table_, id.c_str(), 0), nullptr);
  // No id was generated for this session, so even its own session_id field must not find it.
  void *common = new_sess(table_, 4);
  EXPECT_EQ(session_id_to_sess(table_, sess_resource(4, common)->session_id, 4), nullptr);
  release_sess(table_, 1);
  EXPECT_EQ(session_id_to_sess(table_, id.c_str(), 1), nullptr);
}

TEST_F(SessMngrTest, SessionIdsCountUpAcrossKindsAndWrapAfter9999) {
  const std::string first = next_id(1, "@recognizer");
  // An id is 12 characters of prefix, four digits, then the suffix from position 16.
  ASSERT_EQ(first.substr(0, 12), "msc-resource");
  ASSERT_EQ(first.substr(16), "@recognizer");
  // Read from the first id, not assumed, so the test does not depend on where the counter stands.
  int number = std::stoi(first.substr(12, 4));
  // Another kind draws from the same counter. The number is padded to four digits: after 0007
  // comes "000" + "8".
  EXPECT_EQ(next_id(0, "@synthesizer"), "msc-resource" + std::string(4 - std::to_string(number + 1).size(), '0') +
                                            std::to_string(number + 1) + "@synthesizer");
  std::string id;
  // Walks the counter up to its last value. This works only because next_id releases its session
  // each time.
  do {
    id = next_id(1, "@recognizer");
  } while (id != "msc-resource9999@recognizer");
  EXPECT_EQ(next_id(1, "@recognizer"), "msc-resource0000@recognizer");
  EXPECT_EQ(next_id(1, "@recognizer"), "msc-resource0001@recognizer");
}

}  // namespace
