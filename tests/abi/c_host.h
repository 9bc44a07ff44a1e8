/* A host callback written in C, the way a C host writes one. */
#ifndef NORVANE_C_HOST_H
#define NORVANE_C_HOST_H

#include "norvane.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Answers every level with library "host"; as cell "c" and the level's
   identifier, or "root" for the top level; and as view the parent cell it
   was given ("-" for none), so that the caller can read back through the
   queries what the library passed in. Counts its calls in cHostCalls. */
extern const LibCellViewCallback cHostResolver;
extern int cHostCalls;

#ifdef __cplusplus
}
#endif

#endif
