/* The process's malloc, calloc, realloc and free: glibc's own allocator,
   reached under its internal names, with a count of every call. */
#include "alloc_counter.h"

#include <malloc.h>
#include <stddef.h>

extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *block, size_t size);
extern void __libc_free(void *block);

unsigned long long benchAllocations = 0;
unsigned long long benchFrees = 0;
int benchTrackBytes = 0;
long long benchLiveBytes = 0;

/* A glibc chunk holds its usable bytes and one size field. */
static long long chunkBytes(void *block) {
    return block == NULL ? 0 : (long long)malloc_usable_size(block) + (long long)sizeof(size_t);
}

void *malloc(size_t size) {
    void *block = __libc_malloc(size);
    ++benchAllocations;
    if (benchTrackBytes) benchLiveBytes += chunkBytes(block);
    return block;
}

void *calloc(size_t count, size_t size) {
    void *block = __libc_calloc(count, size);
    ++benchAllocations;
    if (benchTrackBytes) benchLiveBytes += chunkBytes(block);
    return block;
}

void *realloc(void *block, size_t size) {
    if (block != NULL && size == 0) {
        free(block);
        return NULL;
    }
    long long before = benchTrackBytes ? chunkBytes(block) : 0;
    void *grown = __libc_realloc(block, size);
    ++benchAllocations;
    if (benchTrackBytes && grown != NULL) benchLiveBytes += chunkBytes(grown) - before;
    return grown;
}

void free(void *block) {
    if (block == NULL) return;
    ++benchFrees;
    if (benchTrackBytes) benchLiveBytes -= chunkBytes(block);
    __libc_free(block);
}
