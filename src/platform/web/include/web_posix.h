#pragma once
// What the web build's C library (emscripten's musl) lacks of the Linux calls the code uses.
// Included ahead of every source of the web build.
#ifdef __cplusplus
extern "C" {
#endif

#ifndef RENAME_EXCHANGE
#define RENAME_NOREPLACE (1 << 0)
#define RENAME_EXCHANGE (1 << 1)
#endif
// Linux's renameat2: plain renameat without flags; any flag fails with ENOSYS (the browser's
// file system cannot exchange two names atomically), so callers take their fallback.
int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned int flags);

#ifdef __cplusplus
}
#endif
