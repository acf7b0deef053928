// Bounded list over a fixed node pool.
// Threads: none. Locking: see isp_list.h; locked operations hold the list's mutex for their run.
#include "speech/engine/isp_list.h"

#include <cstdlib>
#include <cstring>

namespace {

// Keeps items in nodes that lie directly behind the list header in one block. Each node sits in
// one of two circular rings, free_ring or item_ring, and an insert or removal moves it from one to
// the other. The ring heads are nodes themselves, so linking needs no special case for an empty
// list or its ends. The unlocked helpers do the work, and the public functions that lock call them
// with the mutex held.
isp_list_node *pool_of(isp_list *list) { return reinterpret_cast<isp_list_node *>(list + 1); }

// Leaves the node's own pointers stale, so it must be linked into a ring next.
void unlink_node(isp_list_node *node) {
  node->prev->next = node->next;
  node->next->prev = node->prev;
}

isp_list_node *take_free_node(isp_list *list) {
  isp_list_node *node = list->free_ring.next;
  // A ring head that points to itself means the pool is used up.
  if (node == &list->free_ring) return nullptr;
  unlink_node(node);
  return node;
}

// Changes nothing and returns null when the list is full. where may be the ring head, which makes
// the item the first one.
isp_list_node *insert_after_unlocked(isp_list *list, isp_list_node *where, isp_list_item item) {
  isp_list_node *node = take_free_node(list);
  if (node == nullptr) return nullptr;
  node->item = item;
  isp_list_link_after(where, node);
  ++list->count;
  return node;
}

isp_list_node *remove_unlocked(isp_list *list, isp_list_node *node) {
  if (node == nullptr || node == &list->item_ring) return nullptr;
  // Read before the node is relinked, which overwrites its next pointer.
  isp_list_node *follower = node->next;
  unlink_node(node);
  // Goes to the front of the free ring, so the next insert reuses this node first.
  isp_list_link_after(&list->free_ring, node);
  --list->count;
  return follower == &list->item_ring ? nullptr : follower;
}

// Holds the mutex for a scope, so every early return releases it.
class list_lock {
 public:
  explicit list_lock(isp_list *list) : list_(list) { ispmutex_acquire(list_->mutex, ISP_WAIT_FOREVER); }
  ~list_lock() { ispmutex_release(list_->mutex); }
  list_lock(const list_lock &) = delete;
  list_lock &operator=(const list_lock &) = delete;

 private:
  isp_list *list_;
};

}  // namespace

// The order matters: a->next must be read for b and for the old follower before the last step
// overwrites it. It also works when a is alone in its ring. The old neighbours of b are not
// updated, so b must be unlinked first or its old ring rebuilt.
void isp_list_link_after(isp_list_node *a, isp_list_node *b) {
  b->prev = a;
  b->next = a->next;
  a->next->prev = b;
  a->next = b;
}

size_t isp_list_block_size(int capacity) {
  return sizeof(isp_list) + static_cast<size_t>(capacity < 0 ? 0 : capacity) * sizeof(isp_list_node);
}

isp_list *isp_list_create(void *block, size_t block_size) {
  // Also keeps the subtraction in the capacity formula below from wrapping.
  if (block_size < sizeof(isp_list)) return nullptr;
  if (block != nullptr && reinterpret_cast<uintptr_t>(block) % alignof(isp_list) != 0) return nullptr;
  bool owns = block == nullptr;
  if (owns) {
    block = malloc(block_size);
    if (block == nullptr) return nullptr;
  }
  auto *list = static_cast<isp_list *>(block);
  memset(list, 0, sizeof(isp_list));
  list->owns_block = owns ? 1 : 0;
  // Rounds down: with 24-byte nodes, 100 bytes behind the header give 4 nodes and 4 unused bytes.
  list->capacity = static_cast<int>((block_size - sizeof(isp_list)) / sizeof(isp_list_node));
  list->size_in_use = isp_list_block_size(list->capacity);
  list->free_ring.prev = list->free_ring.next = &list->free_ring;
  list->item_ring.prev = list->item_ring.next = &list->item_ring;
  // Linked in address order so the pool hands nodes out in address order.
  isp_list_node *last = &list->free_ring;
  isp_list_node *pool = pool_of(list);
  for (int i = 0; i < list->capacity; ++i) {
    isp_list_link_after(last, &pool[i]);
    last = &pool[i];
  }
  list->mutex = ispmutex_create();
  if (list->mutex == nullptr) {
    isp_list_destroy(list);
    return nullptr;
  }
  return list;
}

// Also cleans up a half-made list from isp_list_create, where no mutex exists and clearing must be
// skipped. Objects that items point to are not freed.
void isp_list_destroy(isp_list *list) {
  if (list == nullptr) return;
  if (list->mutex != nullptr) isp_list_clear(list);
  ispmutex_destroy(list->mutex);
  list->mutex = nullptr;
  if (list->owns_block) free(list);
}

int isp_list_clear(isp_list *list) {
  if (list == nullptr) return 0;
  list_lock lock(list);
  isp_list_node *node = list->item_ring.next;
  while (node != &list->item_ring) {
    // Saved first, because linking into the free ring overwrites node->next.
    isp_list_node *next = node->next;
    isp_list_link_after(&list->free_ring, node);
    node = next;
  }
  list->item_ring.prev = list->item_ring.next = &list->item_ring;
  list->count = 0;
  return 0;
}

bool isp_list_valid(const isp_list *list) { return list != nullptr; }

int isp_list_count(const isp_list *list) { return list == nullptr ? 0 : list->count; }

bool isp_list_empty(const isp_list *list) { return list == nullptr || list->count == 0; }

isp_list_node *isp_list_first(isp_list *list) {
  if (isp_list_empty(list)) return nullptr;
  return list->item_ring.next;
}

isp_list_node *isp_list_next(isp_list *list, isp_list_node *node) {
  if (list == nullptr || node == nullptr || node->next == &list->item_ring) return nullptr;
  return node->next;
}

isp_list_item isp_list_node_data(isp_list *list, isp_list_node *node) {
  (void)list;
  return node == nullptr ? 0 : node->item;
}

// The search includes the start node, so to find the next match, start from the follower of the
// last one.
isp_list_node *isp_list_find_from(isp_list *list, isp_list_node *node, isp_list_item item) {
  if (list == nullptr) return nullptr;
  for (; node != nullptr && node != &list->item_ring; node = node->next) {
    if (node->item == item) return node;
  }
  return nullptr;
}

isp_list_node *isp_list_find(isp_list *list, isp_list_item item) {
  return isp_list_find_from(list, isp_list_first(list), item);
}

// The node must currently be in this list; that is not checked.
isp_list_node *isp_list_insert_after(isp_list *list, isp_list_node *node, isp_list_item item) {
  if (list == nullptr || node == nullptr) return nullptr;
  return insert_after_unlocked(list, node, item);
}

isp_list_node *isp_list_insert_before(isp_list *list, isp_list_node *node, isp_list_item item) {
  if (list == nullptr || node == nullptr) return nullptr;
  // Before the first node, prev is the ring head, so the item becomes the new front.
  return insert_after_unlocked(list, node->prev, item);
}

isp_list_node *isp_list_push_back(isp_list *list, isp_list_item item) {
  if (list == nullptr) return nullptr;
  list_lock lock(list);
  // In an empty list the ring head's prev is the head itself, so the first item needs no special
  // case.
  return insert_after_unlocked(list, list->item_ring.prev, item);
}

isp_list_node *isp_list_push_front(isp_list *list, isp_list_item item) {
  if (list == nullptr) return nullptr;
  return insert_after_unlocked(list, &list->item_ring, item);
}

isp_list_node *isp_list_remove_node(isp_list *list, isp_list_node *node) {
  if (list == nullptr) return nullptr;
  return remove_unlocked(list, node);
}

int isp_list_remove(isp_list *list, isp_list_item item) {
  if (list == nullptr) return 0;
  list_lock lock(list);
  // isp_list_find takes no lock, so it can run under this one. An absent item gives null, which
  // remove_unlocked ignores.
  remove_unlocked(list, isp_list_find(list, item));
  return 0;
}

isp_list_item isp_list_pop_front(isp_list *list) {
  if (list == nullptr) return 0;
  list_lock lock(list);
  if (list->count == 0) return 0;
  isp_list_node *first = list->item_ring.next;
  // Read under the lock, since once it is released a push may reuse the node.
  isp_list_item item = first->item;
  remove_unlocked(list, first);
  return item;
}

isp_list_item isp_list_peek_front(isp_list *list) {
  if (list == nullptr) return 0;
  list_lock lock(list);
  return list->count == 0 ? 0 : list->item_ring.next->item;
}

isp_list_item isp_list_peek_back(isp_list *list) {
  if (list == nullptr) return 0;
  list_lock lock(list);
  return list->count == 0 ? 0 : list->item_ring.prev->item;
}
