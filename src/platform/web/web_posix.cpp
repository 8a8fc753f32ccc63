#include "web_posix.h"

#include <cerrno>
#include <cstdio>
#include <spawn.h>

extern "C" int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned int flags) {
    if (flags != 0) {
        errno = ENOSYS;
        return -1;
    }
    return ::renameat(olddirfd, oldpath, newdirfd, newpath);
}

// A page starts no programs; the desktop's openers report the failure and the web's services
// never call them.
extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                            char* const[], char* const[]) {
    return ENOSYS;
}
