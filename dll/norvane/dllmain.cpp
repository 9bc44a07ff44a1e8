// Entry point of norvane.dll. The library's process-wide objects are
// constructed by the runtime before this runs and destroyed after detach;
// the entry point itself only turns off the per-thread notifications, which
// the library has no use for.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}
