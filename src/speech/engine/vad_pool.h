// The end-point detector's memory: a stack allocator over one block the caller supplies, so the
// detector never touches the process heap. Allocations are freed newest first.
// Threads: one detector, one thread at a time; no locks.
#pragma once

#include <cstddef>

struct vad_pool_alloc {
  char *data_start;
  char *data_end;
  vad_pool_alloc *next;  // newer allocation
  vad_pool_alloc *prev;  // older allocation
};

struct vad_pool {
  char *start;
  char *end;
  size_t size;
  vad_pool_alloc *top;
};

void vad_pool_init(vad_pool *pool, char *start, size_t size);
// A new allocation of size bytes (rounded up to the pointer alignment), or null when the pool is exhausted.
void *vad_pool_alloc_bytes(vad_pool *pool, size_t size);
// Resizes the top allocation in place (same pointer) or returns null; other pointers give null.
void *vad_pool_realloc(vad_pool *pool, void *data, size_t size);
// Frees the top allocation: 0, or 2 (not the top, nothing changes).
int vad_pool_free(vad_pool *pool, void *data);
