// The state path of the renaming rewrite (dll/norvane/reference/), which the
// rename figures are measured against: dsRegisterCell and dsGetUpdatedCPath
// as they were before the rewrite pass, with a registry of their own.
#ifndef NORVANE_BENCH_STATE_PATH_REFERENCE_H
#define NORVANE_BENCH_STATE_PATH_REFERENCE_H

#ifdef __cplusplus
extern "C" {
#endif

void nvrefRegisterCell(const char *cellName, const char *newLib, const char *newCell, const char *newView);
int nvrefGetUpdatedCPath(const char *cname, char *outBuf);

#ifdef __cplusplus
}
#endif

#endif
