// project/src/process_setup.h: what the process sets up about its streams and signals before
// anything else runs, so that the system around the game (a launcher that closed a stream, a
// closed terminal, a reader that went away, a file-size limit) ends it only as a quit does.
#pragma once

#if !defined(_WIN32)
#include <spawn.h>

namespace fwk {

// Called first in main, before any file is opened:
// - each of descriptors 0-2 that is closed is opened on /dev/null, so no file of the game takes
//   its number (the log would otherwise go into whatever file got descriptor 1);
// - SIGPIPE and SIGXFSZ are ignored: a write to a closed pipe or past the file-size limit fails
//   with an error (EPIPE, EFBIG) that the writer's own failure path reports, and the game goes on;
// - SIGHUP (the terminal or session closed) ends the game as SIGTERM does, through the quit that
//   writes the due saves and closes the stores; a SIGHUP ignored at start (nohup) stays ignored.
void PrepareProcess();

// Gives a program the game starts the default SIGPIPE and SIGXFSZ that PrepareProcess took away.
void RestoreChildSignals(posix_spawnattr_t* attributes);

}  // namespace fwk

#endif
