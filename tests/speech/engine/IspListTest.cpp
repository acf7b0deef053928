// Bounded list: capacity, order, removal and a producer/consumer pair on two threads.
#include "EngineTestSupport.h"

#include "speech/engine/isp_list.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Checks a list of fixed capacity that lives in one block of memory, allocated by the list or
// supplied by the caller. make_list turns a number of places into a block size and lets the list
// allocate it; items_of copies the contents out for comparison. Pushing gives a node or null when
// the list is full, while popping gives the item or 0 when it is empty, so the tests store nonzero
// items. The last test passes numbers between two threads through a list much smaller than their
// count.
isp_list *make_list(int capacity) { return isp_list_create(nullptr, isp_list_block_size(capacity)); }

// Walks from the first node until next gives null and leaves the list unchanged.
std::vector<isp_list_item> items_of(isp_list *list) {
  std::vector<isp_list_item> items;
  for (isp_list_node *node = isp_list_first(list); node != nullptr; node = isp_list_next(list, node)) {
    items.push_back(isp_list_node_data(list, node));
  }
  return items;
}

TEST(IspList, AFullListRefusesAndRecoversAfterAPop) {
  isp_list *list = make_list(2);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->capacity, 2);
  EXPECT_NE(isp_list_push_back(list, 1), nullptr);
  EXPECT_NE(isp_list_push_back(list, 2), nullptr);
  EXPECT_EQ(isp_list_push_back(list, 3), nullptr);
  // Both ends draw on the same two places, so a full list refuses a push at the front as well.
  EXPECT_EQ(isp_list_push_front(list, 3), nullptr);
  EXPECT_EQ(isp_list_count(list), 2);
  EXPECT_EQ(isp_list_pop_front(list), 1);
  EXPECT_NE(isp_list_push_back(list, 3), nullptr);
  EXPECT_EQ(items_of(list), (std::vector<isp_list_item>{2, 3}));
  isp_list_destroy(list);
}

TEST(IspList, EmptyAndNullListsAnswerZeroAndNull) {
  isp_list *list = make_list(4);
  EXPECT_EQ(isp_list_pop_front(list), 0);
  EXPECT_EQ(isp_list_peek_front(list), 0);
  EXPECT_EQ(isp_list_peek_back(list), 0);
  EXPECT_TRUE(isp_list_empty(list));
  EXPECT_TRUE(isp_list_empty(nullptr));
  EXPECT_EQ(isp_list_first(nullptr), nullptr);
  EXPECT_FALSE(isp_list_valid(nullptr));
  // One byte less than the list header is too small a block, and creation fails instead of giving
  // a list without room.
  EXPECT_EQ(isp_list_create(nullptr, sizeof(isp_list) - 1), nullptr);
  isp_list_destroy(list);
}

// The inserts build a b, then a b d, then a b c d, and at last a b c d b. The second b is there to
// tell the first match from a later one.
TEST(IspList, InsertsRemovesAndWalksInOrder) {
  isp_list *list = make_list(8);
  isp_list_node *b = isp_list_push_back(list, 'b');
  isp_list_push_front(list, 'a');
  isp_list_node *d = isp_list_push_back(list, 'd');
  isp_list_insert_before(list, d, 'c');
  isp_list_insert_after(list, d, 'b');
  EXPECT_EQ(items_of(list), (std::vector<isp_list_item>{'a', 'b', 'c', 'd', 'b'}));
  EXPECT_EQ(isp_list_peek_back(list), 'b');
  EXPECT_EQ(isp_list_find(list, 'b'), b);
  // The search starts at the node after the first b, which is c, and so finds the b that follows
  // d.
  EXPECT_EQ(isp_list_find_from(list, isp_list_next(list, b), 'b'), isp_list_next(list, d));
  isp_list_remove(list, 'b');  // the first occurrence only
  EXPECT_EQ(items_of(list), (std::vector<isp_list_item>{'a', 'c', 'd', 'b'}));
  isp_list_remove(list, 'z');  // absent: nothing changes
  EXPECT_EQ(isp_list_count(list), 4);
  // The node kept in b left the list with the removal above, so the remaining b has to be looked
  // up again; it is now the last node.
  isp_list_node *last = isp_list_find(list, 'b');
  EXPECT_EQ(isp_list_next(list, last), nullptr);
  EXPECT_EQ(isp_list_remove_node(list, last), nullptr);
  EXPECT_EQ(isp_list_remove_node(list, &list->item_ring), nullptr);  // the sentinel stays
  isp_list_clear(list);
  EXPECT_EQ(isp_list_count(list), 0);
  EXPECT_EQ(isp_list_first(list), nullptr);
  // The whole pool is free again.
  for (int i = 1; i <= 8; ++i) EXPECT_NE(isp_list_push_back(list, i), nullptr);
  EXPECT_EQ(isp_list_push_back(list, 9), nullptr);
  isp_list_destroy(list);
}

TEST(IspList, ACallersBlockIsUsedAndNotFreed) {
  alignas(isp_list) unsigned char block[512];
  isp_list *list = isp_list_create(block, sizeof block);
  ASSERT_EQ(static_cast<void *>(list), static_cast<void *>(block));
  EXPECT_EQ(list->owns_block, 0);
  // What is left after the header is divided by the node size and rounded down; a remainder too
  // small for a node stays unused.
  EXPECT_EQ(list->capacity, static_cast<int>((sizeof block - sizeof(isp_list)) / sizeof(isp_list_node)));
  // The pool hands out nodes in address order.
  isp_list_node *first = isp_list_push_back(list, 1);
  isp_list_node *second = isp_list_push_back(list, 2);
  EXPECT_LT(first, second);
  isp_list_destroy(list);  // ASan would report a free of the stack block
}

TEST(IspList, AProducerAndAConsumerShareAListWithoutLoss) {
  isp_list *list = make_list(16);
  constexpr int k_items = 20000;
  std::atomic<long long> consumed_sum{0};
  std::atomic<int> consumed{0};
  std::atomic<bool> give_up{false};
  std::thread producer([&] {
    // The counter moves on only after a successful push, so a number refused by a full list is
    // offered again and none is skipped.
    for (int i = 1; i <= k_items && !give_up;) {
      if (isp_list_push_back(list, i) != nullptr) {
        ++i;
      } else {
        std::this_thread::yield();
      }
    }
  });
  std::thread consumer([&] {
    int last = 0;
    while (consumed < k_items && !give_up) {
      isp_list_item item = isp_list_pop_front(list);
      // 0 means an empty list here, which is why the producer starts at 1.
      if (item == 0) {
        std::this_thread::yield();
        continue;
      }
      EXPECT_EQ(item, last + 1);  // order is kept
      last = static_cast<int>(item);
      consumed_sum += item;
      // Counted after the sum is updated, so once the count reaches 20000 the sum is complete.
      ++consumed;
    }
  });
  // Hand-offs through 16 places take thousands of thread switches, which a starved machine makes slow.
  EXPECT_TRUE(engine_test::wait_until([&] { return consumed.load() == k_items; }, std::chrono::seconds(120)));
  // If the wait above ran out, both loops would otherwise keep spinning and the joins would never
  // return; after a full run they have already ended.
  give_up = true;
  producer.join();
  consumer.join();
  // The numbers 1 to 20000 add up to 200010000, so a lost or repeated item would change the sum.
  EXPECT_EQ(consumed_sum.load(), static_cast<long long>(k_items) * (k_items + 1) / 2);
  EXPECT_EQ(isp_list_count(list), 0);
  isp_list_destroy(list);
}

}  // namespace
