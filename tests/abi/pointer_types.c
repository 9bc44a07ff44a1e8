/* Every call assigned to its pointer type from norvane.h, without a cast.
   A type that has drifted from its prototype (a parameter, the result, the
   calling convention) makes an incompatible pointer, which the build of this
   file refuses. On 32-bit Windows it is also built with stdcall as the
   default convention, where a type without NORVANE_CALL no longer matches. */
#include "norvane.h"

#define NORVANE_POINTER(name) PFN_##name pointerTo_##name = name;

NORVANE_POINTER(dsStartParseCname)
NORVANE_POINTER(dsCreateState)
NORVANE_POINTER(dsCnameAddNode)
NORVANE_POINTER(dsStopParseCname)
NORVANE_POINTER(dsCnameDepth)
NORVANE_POINTER(dsCnameLib)
NORVANE_POINTER(dsCnameCell)
NORVANE_POINTER(dsCnameView)
NORVANE_POINTER(dsCnameIdent)
NORVANE_POINTER(dsCnameIndex)
NORVANE_POINTER(dsUpdateIdent)
NORVANE_POINTER(registerLibCellViewCB)
NORVANE_POINTER(dsGetParent)
NORVANE_POINTER(dsGetCname)
NORVANE_POINTER(dsIgnoreChipsBinding)
NORVANE_POINTER(dsGetSubDesign)
NORVANE_POINTER(dsReplaceCellView)
NORVANE_POINTER(dsGetUpdatedCPath)
NORVANE_POINTER(dsRegisterCell)
NORVANE_POINTER(dsGetNewCellName)

NORVANE_POINTER(nvGetParent)
NORVANE_POINTER(nvGetCname)
NORVANE_POINTER(nvGetSubDesign)
NORVANE_POINTER(nvGetFullCname)
NORVANE_POINTER(nvGetUpdatedCPath)
NORVANE_POINTER(nvReplaceCellView)
NORVANE_POINTER(nvGetNewCellName)
NORVANE_POINTER(nvCheckCname)
NORVANE_POINTER(nvVersion)
