// Counts the heap calls of the whole process. The benchmark program defines
// malloc, calloc, realloc and free itself; the dynamic linker binds every
// shared object's calls to these definitions (the executable comes first in
// the lookup order), so the library's allocations are counted too.
#ifndef NORVANE_BENCH_ALLOC_COUNTER_H
#define NORVANE_BENCH_ALLOC_COUNTER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Calls of malloc, calloc and realloc that asked for memory (a realloc to
   size 0 counts as a free), and calls of free with a non-null pointer. */
extern unsigned long long benchAllocations;
extern unsigned long long benchFrees;

/* While benchTrackBytes is non-zero, benchLiveBytes follows the heap bytes
   that live blocks take, allocator bookkeeping included: a glibc chunk is
   its usable size plus one 8-byte size field. Off by default, so that the
   timed loops pay only for the two counters. */
extern int benchTrackBytes;
extern long long benchLiveBytes;

#ifdef __cplusplus
}
#endif

#endif
