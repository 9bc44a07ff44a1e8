/* A malloc, calloc, realloc and free of the test program's own, over glibc's
   allocator, that can make allocations fail on purpose.

   Armed, the injector counts every allocation (malloc, calloc, realloc) and
   fails the k-th: only that one (transient) or it and every later one
   (persistent). It also keeps every block allocated while armed in a set of
   its own, which itself never allocates; a free removes the block again,
   armed or not, so whatever is left in the set once the caller has released
   what it owns has leaked. */
#ifndef ALLOC_INJECTOR_H
#define ALLOC_INJECTOR_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum { injectTransient, injectPersistent } InjectMode;

/* Starts counting. failAt 0 fails nothing; otherwise the failAt-th
   allocation fails, and in persistent mode every one after it too. */
void injectorArm(long failAt, InjectMode mode);
void injectorDisarm(void);

/* Allocations asked for since the last injectorArm. */
long injectorAllocations(void);

/* Whether an allocation was failed on purpose since the last injectorArm. */
int injectorFailureInjected(void);

/* Blocks allocated while armed and not freed since. */
long injectorLiveBlocks(void);

/* Whether the set of live blocks ran out of room; the counts are then
   unreliable. */
int injectorSetOverflowed(void);

/* Drops a block from the set of live blocks without freeing it: for blocks
   that are meant to outlive the call, such as what the cell registry keeps. */
void injectorForget(const void *block);

#ifdef __cplusplus
}
#endif

#endif
