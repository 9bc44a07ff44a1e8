/* norvane.h -- reading and rewriting hierarchical instance names (cnames)

   A cname names one instance from the top design down:

       @work.top(sch):I1@cells.mid(sym):I2(3)

   It starts with the binding of the top design, @library.cell(view), and
   continues with one step per instance level: ':' and the instance
   identifier, an optional (index), and an optional binding of its own.

   The host parses a cname into a ParseState, reads single fields of single
   levels, asks for derived cnames and releases the state. Level 0 is the top
   design; levels 1 to depth are the instances from the top down.

   Threads: the library takes no lock. Its switches, the host callback and
   the cell registry are process-wide, so the host calls the library from one
   thread at a time.

   Ownership: every text passed in is only read and never kept. A text that a
   query returns belongs to the state and is borrowed (see each call for how
   long it lives). The first twenty calls print a cname into a buffer that
   the caller provides, from its first byte, without a size argument and
   without truncating: the caller makes room for the whole text and its NUL.
   The nv calls (since 1.1, at the end of this header) take the buffer's
   size, like snprintf, and say how long the whole text is: prefer them
   wherever the caller does not control every name that may be printed.

   The exact bound, for a caller of the first twenty that sizes its own
   buffer: a printed cname is never longer than the sum, over its printed
   levels, of the lengths of the names printed plus 4 for each binding
   ("@", ".", "(", ")"), 1 for each ':' and 2 plus the digits (and sign) of
   each index in parentheses, at most 13. A rewrite may print the new
   library, cell and view of any registered cell in place of the old ones.

   Failures are reported by results only: null, 0, 1 or -1 as each call says.
   No call writes a message, sets an error variable or ends the process, also
   when memory runs out: an operation that cannot allocate what it needs
   fails as a whole and leaves every state and the registry as they were.
   The one partial step is host resolution: a pass that cannot copy an
   answer stops at that level exactly as if the callback had failed there,
   and a printer whose pass stopped so writes nothing and returns 1.
   A null pointer is accepted wherever a call below says what it does with
   one.
*/
#ifndef NORVANE_H
#define NORVANE_H

/* Calling convention of the exported calls and of the host callback:
   cdecl on 32-bit Windows (the caller removes the arguments), the platform's
   default elsewhere. */
#ifndef NORVANE_CALL
#  if defined(_WIN32) && !defined(_WIN64)
#    define NORVANE_CALL __cdecl
#  else
#    define NORVANE_CALL
#  endif
#endif

#ifndef NORVANE_CALLBACK
#  define NORVANE_CALLBACK NORVANE_CALL
#endif

/* Linkage of the exported calls; empty by default. Define it, for example
   as __declspec(dllimport), before including this header to change it. */
#ifndef NORVANE_API
#  define NORVANE_API
#endif

#include <stddef.h> /* size_t and ptrdiff_t of the nv calls */

#ifdef __cplusplus
extern "C" {
#endif

/* One parsed or built cname. Opaque: the host only holds the pointer. */
typedef struct ParseState ParseState;

/* The host's resolver of a level's library, cell and view.
   parentCell: for level 0 the cell of level 0 itself (null when it has
   none); for a deeper level the cell that the level above was given earlier
   in the same pass. ident: null for level 0, else the level's identifier.
   outLib, outCell, outView: three buffers of 1024 bytes each, owned by the
   library and valid during the call only; write at most 1023 characters and
   a NUL into each. They are cleared once per pass, not per call: a buffer
   left unwritten keeps the previous call's text. Return 0 on success; any
   other value stops the pass.
   The callback may itself use the library (parse, query, print and release
   other states, register cells), but it must neither release nor change the
   state that is being resolved. */
typedef int (NORVANE_CALLBACK *LibCellViewCallback)(const char *parentCell,
                                                    const char *ident,
                                                    char *outLib,
                                                    char *outCell,
                                                    char *outView);

/* ---- parse entry ---- */

/* Parses cname text into a new state. resolve: non-zero lets the queries and
   printers of this state ask the host callback for bindings.
   Returns the state, which the host releases with dsStopParseCname; null when
   the text is not a valid cname (also for an empty text, a number that does
   not fit a signed 32-bit integer, or memory running out). A null text gives
   a state without levels, to be filled with dsCnameAddNode. */
NORVANE_API ParseState *NORVANE_CALL dsStartParseCname(const char *cname,
                                                       int resolve);

/* ---- building and release ---- */

/* Creates a state with one level, the top design lib.cell(view).
   Returns null when any name is null or memory runs out. */
NORVANE_API ParseState *NORVANE_CALL dsCreateState(const char *lib,
                                                   const char *cell,
                                                   const char *view);

/* Appends an instance level below the last one. Does nothing when state or
   ident is null. The level carries a binding only when lib, cell and view
   are all non-null. index -1 means no index; every other value is stored.
   When memory runs out the state is left as it was. */
NORVANE_API void NORVANE_CALL dsCnameAddNode(ParseState *state,
                                             const char *lib,
                                             const char *cell,
                                             const char *view,
                                             const char *ident, int index);

/* Releases a state and every text in it. A null state is ignored. */
NORVANE_API void NORVANE_CALL dsStopParseCname(ParseState *state);

/* ---- level queries and host resolution ---- */

/* The number of the last level: -1 for a state without levels or a null
   state, n-1 for n levels. */
NORVANE_API int NORVANE_CALL dsCnameDepth(ParseState *state);

/* Library, cell or view of a level, or null when the level does not exist or
   has none. When the field is absent and the state resolves through the host,
   the callback is asked for levels 0 to level first. The text belongs to the
   state: valid until the state is released or a later resolution pass
   reaches the level. */
NORVANE_API const char *NORVANE_CALL dsCnameLib(ParseState *state, int level);
NORVANE_API const char *NORVANE_CALL dsCnameCell(ParseState *state, int level);
NORVANE_API const char *NORVANE_CALL dsCnameView(ParseState *state, int level);

/* Identifier of a level, or null (level 0 of a parsed cname has none). Never
   asks the host. Valid until the state is released or the identifier of that
   level is replaced by dsUpdateIdent. */
NORVANE_API const char *NORVANE_CALL dsCnameIdent(ParseState *state,
                                                  int level);

/* Index of a level; -1 when it has none or the level does not exist. */
NORVANE_API int NORVANE_CALL dsCnameIndex(ParseState *state, int level);

/* Replaces the identifier of a level with a copy of newIdent. Does nothing
   for a level that does not exist, a null state or a null newIdent, and
   keeps the old identifier when memory runs out. newIdent may be the text
   that dsCnameIdent returned for the same level. */
NORVANE_API void NORVANE_CALL dsUpdateIdent(ParseState *state, int level,
                                            const char *newIdent);

/* Installs the host callback for every state, replacing the previous one;
   null turns host resolution off. */
NORVANE_API void NORVANE_CALL registerLibCellViewCB(LibCellViewCallback cb);

/* ---- printing ---- */

/* Writes the cname of the level levelsUp levels above the last one: level 0
   with its binding, the levels between with theirs where the cname gave one,
   the printed last level without its binding. Resolves levels 0 to the
   printed last level through the host first.
   Returns 0 when the text was written; 1 when nothing was written and the
   buffer is untouched: levelsUp negative or greater than the depth, level 0
   without a complete binding, a null state or outBuf, or memory running out
   while the host's answers are stored. When levelsUp
   equals the depth the text is the binding of level 0 alone. */
NORVANE_API int NORVANE_CALL dsGetParent(ParseState *state, int levelsUp,
                                         char *outBuf);

/* dsGetParent(state, 0, outBuf): the whole cname of the state. */
NORVANE_API int NORVANE_CALL dsGetCname(ParseState *state, char *outBuf);

/* Non-zero: dsGetParent, dsGetCname and the one-step rewrites print an
   instance level whose view is exactly "chips" without its binding. Level 0
   is always printed with its binding. 0 turns this off (the default). */
NORVANE_API void NORVANE_CALL dsIgnoreChipsBinding(int ignore);

/* Writes the path of the last level as seen from the design of level
   fromLevel: that level's binding, then the identifiers (and indices, and
   the bindings the cname gave) of the levels below it. Resolves levels 0 to
   fromLevel through the host first. A binding is printed only where the
   cname gave one: when the host supplied the binding of level fromLevel
   while its text had none, the text starts with ':' and that level's
   identifier path alone.
   Returns 0 when the text was written; 1 when nothing was written and the
   buffer is untouched: fromLevel negative or not below the depth, level
   fromLevel without a complete binding, a null state or outBuf, or memory
   running out while the host's answers are stored. */
NORVANE_API int NORVANE_CALL dsGetSubDesign(ParseState *state, int fromLevel,
                                            char *outBuf);

/* ---- one-step rewrites ---- */

/* The two rewrites below and their sized twins read the text once and
   write the result without building a state: they allocate nothing, so
   memory running out never fails them. A text found not to be a cname, at
   whatever byte, leaves the buffer untouched.

   Parses cname, replaces the cell and view of the first level above the last
   whose cell is oldCell and whose view is oldView by newCell and newView,
   and prints the result into outBuf as dsGetCname does. A text that does not
   parse and a null cname leave outBuf untouched; a null
   outBuf makes the call do nothing. With a
   null oldCell, oldView, newCell or newView nothing is replaced and the
   cname is printed as it stands. */
NORVANE_API void NORVANE_CALL dsReplaceCellView(const char *cname,
                                                const char *oldCell,
                                                const char *oldView,
                                                const char *newCell,
                                                const char *newView,
                                                char *outBuf);

/* Parses cname with every registered cell replaced by its new library, cell
   and view (see dsRegisterCell) and prints the result into outBuf as
   dsGetCname does.
   Returns 1 when the text parsed (a null cname counts, and leaves outBuf
   untouched); 0 when it did not parse or outBuf is null, with outBuf
   untouched. */
NORVANE_API int NORVANE_CALL dsGetUpdatedCPath(const char *cname,
                                               char *outBuf);

/* ---- cell registry ---- */

/* Registers that the cell named cellName, in whatever library, now is
   newLib.newCell(newView). Names are compared whole and byte for byte. A
   later registration of the same name replaces the earlier one. In a
   rewrite the view is replaced only when newCell is itself registered, with
   that registration's view (newCell == cellName registers the view too);
   renames are never followed along a chain. Registers nothing when any
   argument is null or memory runs out. A registration lasts until the same
   name is registered again, which releases it, or until the library is
   unloaded: the registry's memory grows with the number of names
   registered, not with how often they are registered. */
NORVANE_API void NORVANE_CALL dsRegisterCell(const char *cellName,
                                             const char *newLib,
                                             const char *newCell,
                                             const char *newView);

/* Writes the new cell name of cellName into newCellName and returns 1 when
   the cell is registered; otherwise writes cellName itself and returns 0.
   Both arguments may be the same buffer, which must hold the longer of the
   two names. A null cellName returns 0 and writes nothing; a null
   newCellName writes nothing. */
NORVANE_API int NORVANE_CALL dsGetNewCellName(const char *cellName,
                                              char *newCellName);

/* ---- pointer types, for hosts that load the library at run time ----

   One per call, calling convention included, named PFN_ and the call's name.
   GetProcAddress returns a FARPROC; cast through void (*)(void), which
   compilers accept without a cast-function-type warning:
       PFN_dsGetParent getParent =
           (PFN_dsGetParent)(void (*)(void))GetProcAddress(library, "dsGetParent");
   A host that declares its own pointers must give them NORVANE_CALL. */
typedef ParseState *(NORVANE_CALL *PFN_dsStartParseCname)(const char *, int);
typedef ParseState *(NORVANE_CALL *PFN_dsCreateState)(const char *, const char *, const char *);
typedef void (NORVANE_CALL *PFN_dsCnameAddNode)(ParseState *, const char *, const char *,
                                                const char *, const char *, int);
typedef void (NORVANE_CALL *PFN_dsStopParseCname)(ParseState *);
typedef int (NORVANE_CALL *PFN_dsCnameDepth)(ParseState *);
typedef const char *(NORVANE_CALL *PFN_dsCnameLib)(ParseState *, int);
typedef const char *(NORVANE_CALL *PFN_dsCnameCell)(ParseState *, int);
typedef const char *(NORVANE_CALL *PFN_dsCnameView)(ParseState *, int);
typedef const char *(NORVANE_CALL *PFN_dsCnameIdent)(ParseState *, int);
typedef int (NORVANE_CALL *PFN_dsCnameIndex)(ParseState *, int);
typedef void (NORVANE_CALL *PFN_dsUpdateIdent)(ParseState *, int, const char *);
typedef void (NORVANE_CALL *PFN_registerLibCellViewCB)(LibCellViewCallback);
typedef int (NORVANE_CALL *PFN_dsGetParent)(ParseState *, int, char *);
typedef int (NORVANE_CALL *PFN_dsGetCname)(ParseState *, char *);
typedef void (NORVANE_CALL *PFN_dsIgnoreChipsBinding)(int);
typedef int (NORVANE_CALL *PFN_dsGetSubDesign)(ParseState *, int, char *);
typedef void (NORVANE_CALL *PFN_dsReplaceCellView)(const char *, const char *, const char *,
                                                   const char *, const char *, char *);
typedef int (NORVANE_CALL *PFN_dsGetUpdatedCPath)(const char *, char *);
typedef void (NORVANE_CALL *PFN_dsRegisterCell)(const char *, const char *, const char *,
                                                const char *);
typedef int (NORVANE_CALL *PFN_dsGetNewCellName)(const char *, char *);

/* ==== since 1.1: sized, explained and lossless printing ====

   The calls below exist from version 1.1 on. A host that may meet an older
   library checks nvVersion (or looks the symbol up) before it uses them.

   They follow the conventions of the calls above (cdecl, no message, every
   failure in the result, all or nothing when memory runs out), and the
   printers among them take snprintf's contract, with a signed result:

   - The result is the length of the whole text, not counting its NUL,
     whatever size is. At most size bytes are written, and the text is
     always NUL-terminated when size > 0: a result >= size means the text
     was cut short, and a buffer of result + 1 bytes holds it whole.
   - buf may be null only when size is 0, which asks for the length alone.
   - A negative result writes nothing at all, the buffer is untouched:
     -1  there is no text (each call says when),
     -2  memory ran out; -2 wins when both hold.
   - The outputs through pointers (renamed, replaced) are written only when
     the result is not negative.

   A state that resolves through the host asks the host on every printing
   call. So print into a buffer you keep and grow it and call again only
   when the result is >= its size, rather than asking for the length first:
   that calls the host once per text in the common case. */

#define NORVANE_VERSION_MAJOR 1
#define NORVANE_VERSION_MINOR 1
#define NORVANE_VERSION_PATCH 0
#define NORVANE_VERSION "1.1.0"

/* The flag of the sized rewrites: print the last level's binding too,
   rewritten by the same rules as the other levels (the calls above never
   print it). */
#define NV_KEEP_LAST_BINDING 1

/* The room nvCheckCname's reason never needs more than, its NUL included. */
#define NV_REASON_SIZE 96

/* dsGetParent, sized. -1: levelsUp negative or greater than the depth, level
   0 without a complete binding, a null state, or a null buf with size > 0. */
NORVANE_API ptrdiff_t NORVANE_CALL nvGetParent(ParseState *state, int levelsUp,
                                               char *buf, size_t size);

/* dsGetCname, sized: nvGetParent(state, 0, buf, size). */
NORVANE_API ptrdiff_t NORVANE_CALL nvGetCname(ParseState *state, char *buf,
                                              size_t size);

/* dsGetSubDesign, sized. -1: fromLevel negative or not below the depth,
   level fromLevel without a complete binding after resolution, a null
   state, or a null buf with size > 0. */
NORVANE_API ptrdiff_t NORVANE_CALL nvGetSubDesign(ParseState *state,
                                                  int fromLevel, char *buf,
                                                  size_t size);

/* The whole cname, losing nothing: every level with the binding its text
   gave (or that dsCreateState or dsCnameAddNode gave), the last level's
   included; chips views are printed whatever dsIgnoreChipsBinding says. It
   never asks the host and prints the text's bindings, not the host's
   answers, so the same state always prints the same text, and parsing that
   text gives the same levels back. -1: a null state, a state without
   levels, level 0 without a complete binding, or a null buf with
   size > 0. */
NORVANE_API ptrdiff_t NORVANE_CALL nvGetFullCname(ParseState *state,
                                                  char *buf, size_t size);

/* dsGetUpdatedCPath, sized: prints exactly what it prints (the chips switch
   included); with NV_KEEP_LAST_BINDING in flags the last level's binding
   too, rewritten like the others. renamed (may be null) receives the number
   of levels whose cell is registered, that is to which a registration
   applied, whether it changed the text or not and whether that binding is
   printed or not. -1: cname null or not a valid cname, or a null buf with
   size > 0. Never -2: it allocates nothing. */
NORVANE_API ptrdiff_t NORVANE_CALL nvGetUpdatedCPath(const char *cname,
                                                     int flags, char *buf,
                                                     size_t size,
                                                     int *renamed);

/* dsReplaceCellView, sized: prints exactly what it prints; with
   NV_KEEP_LAST_BINDING in flags the last level is a candidate too and its
   binding is printed. replaced (may be null) receives 1 when a level was
   replaced, else 0. A null oldCell, oldView, newCell or newView replaces
   nothing. -1: cname null or not a valid cname, or a null buf with
   size > 0. Never -2: it allocates nothing. */
NORVANE_API ptrdiff_t NORVANE_CALL nvReplaceCellView(const char *cname,
                                                     const char *oldCell,
                                                     const char *oldView,
                                                     const char *newCell,
                                                     const char *newView,
                                                     int flags, char *buf,
                                                     size_t size,
                                                     int *replaced);

/* dsGetNewCellName, sized: the new cell name of a registered cell. -1: the
   cell is not registered, cellName is null, or a null buf with size > 0.
   buf may be cellName itself. Never -2. */
NORVANE_API ptrdiff_t NORVANE_CALL nvGetNewCellName(const char *cellName,
                                                    char *buf, size_t size);

/* Says whether text is a cname and, when it is not, where and why.
   Returns 0 when it is (*column then 0, reason ""), 1 when it is not, -1 for
   a null text, -2 when memory ran out (-1 and -2 write nothing).
   *column: the 1-based byte column of the first byte at which the text
   stops being a cname; its length + 1 when it ends too early. reason: the
   explanation in words ("expected ')' after the view", "number 2147483648
   is too large"), cut to reasonSize bytes with its NUL; NV_REASON_SIZE
   always holds it whole. column and reason may be null. */
NORVANE_API int NORVANE_CALL nvCheckCname(const char *text, int *column,
                                          char *reason, size_t reasonSize);

/* The loaded library's version, "1.1.0": NORVANE_VERSION of the header it
   was built with. A static text. */
NORVANE_API const char *NORVANE_CALL nvVersion(void);

typedef ptrdiff_t (NORVANE_CALL *PFN_nvGetParent)(ParseState *, int, char *, size_t);
typedef ptrdiff_t (NORVANE_CALL *PFN_nvGetCname)(ParseState *, char *, size_t);
typedef ptrdiff_t (NORVANE_CALL *PFN_nvGetSubDesign)(ParseState *, int, char *, size_t);
typedef ptrdiff_t (NORVANE_CALL *PFN_nvGetFullCname)(ParseState *, char *, size_t);
typedef ptrdiff_t (NORVANE_CALL *PFN_nvGetUpdatedCPath)(const char *, int, char *, size_t, int *);
typedef ptrdiff_t (NORVANE_CALL *PFN_nvReplaceCellView)(const char *, const char *, const char *,
                                                        const char *, const char *, int, char *,
                                                        size_t, int *);
typedef ptrdiff_t (NORVANE_CALL *PFN_nvGetNewCellName)(const char *, char *, size_t);
typedef int (NORVANE_CALL *PFN_nvCheckCname)(const char *, int *, char *, size_t);
typedef const char *(NORVANE_CALL *PFN_nvVersion)(void);

#ifdef __cplusplus
}
#endif

#endif /* NORVANE_H */
