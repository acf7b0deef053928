// Speech blocks and the speech manager: how audio is cut into blocks, topped up, refused when
// the queue is full, and how emptied blocks are reused.
#include "speech/engine/msc_errors.h"
#include "speech/engine/speech_buf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Pushes bytes into the block queue with data_in_mngr, takes them out with speech_mngr_take_ready
// and hands the blocks back with recycle_speech_block, all on one thread. Where the shape of the
// queue matters, the tests walk its list directly instead of draining it. The manager is held by
// an owner whose destructor releases it, so a failed ASSERT, which leaves the test early, still
// frees it. The last test uses bare blocks without a manager and frees them by hand.
struct mngr_owner {
  speech_mngr *mngr;
  ~mngr_owner() { release_speech_mngr(mngr); }
};

std::vector<uint32_t> queued_sizes(speech_mngr *mngr) {
  std::vector<uint32_t> sizes;
  for (isp_list_node *node = isp_list_first(mngr->speech); node != nullptr; node = isp_list_next(mngr->speech, node)) {
    sizes.push_back(reinterpret_cast<speech_block *>(isp_list_node_data(mngr->speech, node))->used);
  }
  return sizes;
}

// The pattern repeats every 251 bytes, which does not divide 5120, so neighbouring blocks start on
// different values (5120 % 251 = 100) and a swapped or repeated block shows in a comparison.
std::string audio(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i % 251);
  return bytes;
}

TEST(SpeechBufTest, WritesFillBlocksInOrderAndTopUpTheLastOne) {
  mngr_owner owner{new_speech_mngr(52, 5120)};
  ASSERT_NE(owner.mngr, nullptr);
  const std::string first = audio(12000, 1);
  const std::string second = audio(4000, 7);
  ASSERT_EQ(data_in_mngr(owner.mngr, first.data(), 12000), MSC_OK);
  EXPECT_EQ(queued_sizes(owner.mngr), (std::vector<uint32_t>{5120, 5120, 1760}));
  ASSERT_EQ(data_in_mngr(owner.mngr, second.data(), 4000), MSC_OK);
  // The 1760-byte tail had 3360 bytes free; those are filled first, and the other 640 of the 4000
  // open a fourth block.
  EXPECT_EQ(queued_sizes(owner.mngr), (std::vector<uint32_t>{5120, 5120, 5120, 640}));

  std::string drained;
  // The 1 says the audio has ended, so the part-filled tail comes out too; with 0 the last 640
  // bytes would stay queued.
  while (speech_block *block = speech_mngr_take_ready(owner.mngr, 1)) {
    drained.append(reinterpret_cast<const char *>(block->data), block->used);
    recycle_speech_block(owner.mngr, block);
  }
  EXPECT_EQ(drained, first + second);
}

TEST(SpeechBufTest, AFullQueueKeepsWhatItQueuedAndRefusesTheRest) {
  mngr_owner owner{new_speech_mngr(2, 5120)};
  const std::string bytes = audio(15000, 3);
  // Two blocks hold 10240 bytes, so 4760 are refused. The error does not mean that nothing was
  // stored: sending the whole buffer again would repeat its start.
  EXPECT_EQ(data_in_mngr(owner.mngr, bytes.data(), 15000), MSC_ERR_NO_BUFFER);
  EXPECT_EQ(queued_sizes(owner.mngr), (std::vector<uint32_t>{5120, 5120}));
}

TEST(SpeechBufTest, TheConsumerTakesOnlyBlocksThatCanNoLongerGrow) {
  mngr_owner owner{new_speech_mngr(8, 100)};
  const std::string bytes = audio(150, 5);
  ASSERT_EQ(data_in_mngr(owner.mngr, bytes.data(), 60), MSC_OK);
  EXPECT_EQ(speech_mngr_take_ready(owner.mngr, 0), nullptr);  // one block, still filling
  // Of these 90 bytes, 40 complete the first block and 50 begin the second.
  ASSERT_EQ(data_in_mngr(owner.mngr, bytes.data() + 60, 90), MSC_OK);
  speech_block *full = speech_mngr_take_ready(owner.mngr, 0);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->used, 100u);
  recycle_speech_block(owner.mngr, full);
  EXPECT_EQ(speech_mngr_take_ready(owner.mngr, 0), nullptr);   // the tail of 50 may still grow
  speech_block *tail = speech_mngr_take_ready(owner.mngr, 1);  // the audio has ended
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(tail->used, 50u);
  recycle_speech_block(owner.mngr, tail);
}

TEST(SpeechBufTest, EmptiedBlocksAreReusedBeforeNewOnesAreMade) {
  mngr_owner owner{new_speech_mngr(4, 64)};
  const std::string bytes = audio(128, 9);
  ASSERT_EQ(data_in_mngr(owner.mngr, bytes.data(), 128), MSC_OK);
  std::vector<isp_list_item> before;
  for (isp_list_node *n = isp_list_first(owner.mngr->speech); n; n = isp_list_next(owner.mngr->speech, n)) {
    before.push_back(isp_list_node_data(owner.mngr->speech, n));
  }
  reset_mngr(owner.mngr);
  EXPECT_EQ(speech_mngr_count(owner.mngr), 0);
  ASSERT_EQ(data_in_mngr(owner.mngr, bytes.data(), 128), MSC_OK);
  for (isp_list_node *n = isp_list_first(owner.mngr->speech); n; n = isp_list_next(owner.mngr->speech, n)) {
    // Reuse is checked by address and in any order.
    EXPECT_NE(std::find(before.begin(), before.end(), isp_list_node_data(owner.mngr->speech, n)), before.end());
  }
}

TEST(SpeechBufTest, ABlockTakesAllTheBytesOrNone) {
  speech_block *block = speech_buf_init(100);
  ASSERT_NE(block, nullptr);
  const std::string bytes = audio(100, 2);
  ASSERT_EQ(speech_data_in(block, bytes.data(), 60), MSC_OK);
  EXPECT_EQ(speech_data_in(block, bytes.data(), 100), MSC_ERR_NO_MEMORY);  // 40 free
  EXPECT_EQ(block->used, 60u);
  // The refused write left 60 bytes in place, so exactly 40 still fit.
  EXPECT_EQ(speech_data_in(block, bytes.data(), 40), MSC_OK);
  EXPECT_EQ(speech_data_in(block, bytes.data(), 1), MSC_ERR_NO_MEMORY);
  // A null source is accepted even though the block is full.
  EXPECT_EQ(speech_data_in(block, nullptr, 5), MSC_OK);
  speech_buf_free(block);
  speech_block *empty = speech_buf_init(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->data, nullptr);
  speech_buf_free(empty);
}

}  // namespace
