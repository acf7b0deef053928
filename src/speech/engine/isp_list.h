// Bounded list: a doubly linked list of pointer-sized items whose nodes come from a pool made
// with the list; it never allocates after creation, so a full list refuses new items.
// Threads: none of its own. Locking: the list's mutex is taken (without limit) only by
// isp_list_clear, isp_list_push_back, isp_list_remove, isp_list_pop_front, isp_list_peek_front
// and isp_list_peek_back, so one producer pushing back and one consumer popping front need no
// further lock; walking, inserting in the middle or at the front needs the caller's own guard.
#pragma once

#include "speech/engine/isp_platform.h"

#include <cstddef>
#include <cstdint>

// An item is a pointer or an integer. Pop and peek answer 0 for an empty list, so callers
// store non-zero items.
using isp_list_item = intptr_t;

struct isp_list_node {
  isp_list_item item;
  isp_list_node *prev;
  isp_list_node *next;
};

struct isp_list {
  int owns_block;      // 1 when the list allocated its block
  size_t size_in_use;  // header plus capacity nodes
  int capacity;        // number of nodes
  int count;           // items in the list
  isp_list_node free_ring;
  isp_list_node item_ring;
  ispmutex mutex;
  // the node pool follows the header in the same block
};

// Bytes of a block that holds a list of the given capacity.
size_t isp_list_block_size(int capacity);

// block: a caller's block (aligned for pointers) or null to allocate one of block_size bytes.
// The capacity is what fits in block_size. Null when the block is smaller than the header,
// misaligned, or memory or the mutex cannot be had.
isp_list *isp_list_create(void *block, size_t block_size);
void isp_list_destroy(isp_list *list);  // frees the block only when the list allocated it
int isp_list_clear(isp_list *list);
bool isp_list_valid(const isp_list *list);
int isp_list_count(const isp_list *list);
bool isp_list_empty(const isp_list *list);
isp_list_node *isp_list_first(isp_list *list);
isp_list_node *isp_list_next(isp_list *list, isp_list_node *node);
isp_list_item isp_list_node_data(isp_list *list, isp_list_node *node);
isp_list_node *isp_list_find(isp_list *list, isp_list_item item);
isp_list_node *isp_list_find_from(isp_list *list, isp_list_node *node, isp_list_item item);
isp_list_node *isp_list_insert_after(isp_list *list, isp_list_node *node, isp_list_item item);
isp_list_node *isp_list_insert_before(isp_list *list, isp_list_node *node, isp_list_item item);
isp_list_node *isp_list_push_back(isp_list *list, isp_list_item item);
isp_list_node *isp_list_push_front(isp_list *list, isp_list_item item);
isp_list_node *isp_list_remove_node(isp_list *list, isp_list_node *node);  // the follower or null
int isp_list_remove(isp_list *list, isp_list_item item);                   // first occurrence only
isp_list_item isp_list_pop_front(isp_list *list);
isp_list_item isp_list_peek_front(isp_list *list);
isp_list_item isp_list_peek_back(isp_list *list);

// The one linking step: places b directly after a in a's ring.
void isp_list_link_after(isp_list_node *a, isp_list_node *b);
