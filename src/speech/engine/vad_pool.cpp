// Stack allocator of the end-point detector: each allocation has a four-word header placed at the
// end of the newest one; only the newest may grow or be freed.
#include "speech/engine/vad_pool.h"

#include <cstdint>

namespace {

// Headers hold pointers: sizes and header positions keep the pointer alignment (8 bytes on
// 64-bit machines, where the four-byte rounding of a 32-bit build would misalign them).
constexpr size_t kAlign = alignof(vad_pool_alloc);

size_t round_up(size_t size) { return (size + kAlign - 1) & ~(kAlign - 1); }

char *align_up(char *p) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<char *>((value + kAlign - 1) & ~static_cast<uintptr_t>(kAlign - 1));
}

}  // namespace

void vad_pool_init(vad_pool *pool, char *start, size_t size) {
  pool->start = start;
  pool->end = start + size;
  pool->size = size;
  pool->top = nullptr;
}

void *vad_pool_alloc_bytes(vad_pool *pool, size_t size) {
  char *header_at = align_up(pool->top != nullptr ? pool->top->data_end : pool->start);
  const size_t need = sizeof(vad_pool_alloc) + round_up(size);
  if (header_at > pool->end || static_cast<size_t>(pool->end - header_at) < need) return nullptr;
  auto *header = reinterpret_cast<vad_pool_alloc *>(header_at);
  header->data_start = header_at + sizeof(vad_pool_alloc);
  header->data_end = header->data_start + round_up(size);
  header->next = nullptr;
  header->prev = pool->top;
  if (pool->top != nullptr) pool->top->next = header;
  pool->top = header;
  return header->data_start;
}

void *vad_pool_realloc(vad_pool *pool, void *data, size_t size) {
  if (data == nullptr) return vad_pool_alloc_bytes(pool, size);
  vad_pool_alloc *top = pool->top;
  if (top == nullptr || top->data_start != data) return nullptr;
  const size_t rounded = round_up(size);
  if (rounded <= static_cast<size_t>(top->data_end - top->data_start)) return data;
  if (static_cast<size_t>(pool->end - top->data_start) < rounded) return nullptr;
  top->data_end = top->data_start + rounded;
  return data;
}

int vad_pool_free(vad_pool *pool, void *data) {
  vad_pool_alloc *top = pool->top;
  if (top == nullptr || top->data_start != data) return 2;
  pool->top = top->prev;
  if (pool->top != nullptr) pool->top->next = nullptr;
  return 0;
}
