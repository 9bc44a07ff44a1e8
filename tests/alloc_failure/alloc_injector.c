/* The test program's malloc, calloc, realloc and free; see alloc_injector.h.
   They replace the C library's for the whole program and forward to glibc's
   own entry points. */
#include "alloc_injector.h"

#include <stdint.h>
#include <string.h>

extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *block, size_t size);
extern void __libc_free(void *block);

/* Open addressing over the block addresses, linear probing. A removed entry
   becomes a tombstone; the table is wiped clean whenever it holds no live
   block, which happens at the end of every checked call. */
#define SLOT_COUNT 65536u
#define TOMBSTONE ((uintptr_t)1)

static uintptr_t slots[SLOT_COUNT];
static unsigned long usedSlots; /* live entries and tombstones */
static long liveBlocks;
static int overflowed;

static int armed;
static long failAt;
static InjectMode failMode;
static long allocations;
static int failureInjected;

static unsigned slotOf(uintptr_t block) {
    uint64_t hash = (uint64_t)block * 0x9E3779B97F4A7C15ull;
    return (unsigned)(hash >> 48) & (SLOT_COUNT - 1u);
}

static void track(void *block) {
    uintptr_t key = (uintptr_t)block;
    unsigned i;
    if (usedSlots + 1 >= SLOT_COUNT) {
        overflowed = 1;
        return;
    }
    for (i = slotOf(key); slots[i] != 0 && slots[i] != TOMBSTONE; i = (i + 1u) & (SLOT_COUNT - 1u)) {
    }
    if (slots[i] == 0) ++usedSlots;
    slots[i] = key;
    ++liveBlocks;
}

static void untrack(const void *block) {
    uintptr_t key = (uintptr_t)block;
    unsigned i;
    if (key == 0 || liveBlocks == 0) return;
    for (i = slotOf(key); slots[i] != 0; i = (i + 1u) & (SLOT_COUNT - 1u)) {
        if (slots[i] == key) {
            slots[i] = TOMBSTONE;
            if (--liveBlocks == 0) {
                memset(slots, 0, sizeof slots);
                usedSlots = 0;
            }
            return;
        }
    }
}

/* Counts one allocation; true when it is to fail. */
static int failThisOne(void) {
    if (!armed) return 0;
    ++allocations;
    if (failAt == 0) return 0;
    if (allocations == failAt || (failMode == injectPersistent && allocations > failAt)) {
        failureInjected = 1;
        return 1;
    }
    return 0;
}

void *malloc(size_t size) {
    void *block;
    if (failThisOne()) return NULL;
    block = __libc_malloc(size);
    if (armed && block != NULL) track(block);
    return block;
}

void *calloc(size_t count, size_t size) {
    void *block;
    if (failThisOne()) return NULL;
    block = __libc_calloc(count, size);
    if (armed && block != NULL) track(block);
    return block;
}

void *realloc(void *block, size_t size) {
    void *grown;
    if (failThisOne()) return NULL; /* the old block stays as it was */
    grown = __libc_realloc(block, size);
    if (grown == NULL && size != 0) return NULL;
    untrack(block);
    if (armed && grown != NULL) track(grown);
    return grown;
}

void free(void *block) {
    untrack(block);
    __libc_free(block);
}

void injectorArm(long failAtCount, InjectMode mode) {
    failAt = failAtCount;
    failMode = mode;
    allocations = 0;
    failureInjected = 0;
    armed = 1;
}

void injectorDisarm(void) {
    armed = 0;
}

long injectorAllocations(void) {
    return allocations;
}

int injectorFailureInjected(void) {
    return failureInjected;
}

long injectorLiveBlocks(void) {
    return liveBlocks;
}

int injectorSetOverflowed(void) {
    return overflowed;
}

void injectorForget(const void *block) {
    untrack(block);
}
