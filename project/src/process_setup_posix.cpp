// Streams and signals of the process on POSIX hosts (see process_setup.h).
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "project/src/process_setup.h"

namespace fwk {
namespace {

// SDL turns SIGTERM into the quit request the game ends by; SIGHUP is handed on as one. Only
// async-signal-safe calls: kill and getpid. Before SDL is up (and after it is gone) SIGTERM's
// default ends the process, as a SIGTERM at that moment would.
void HandOnHangup(int) {
  const int saved = errno;
  kill(getpid(), SIGTERM);
  errno = saved;
}

void OpenClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one, the lower ones being open by now.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace

void PrepareProcess() {
  OpenClosedStandardStreams();
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction hangup {};
  if (sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN) {
    hangup = {};
    hangup.sa_handler = HandOnHangup;
    sigemptyset(&hangup.sa_mask);
    sigaction(SIGHUP, &hangup, nullptr);
  }
}

void RestoreChildSignals(posix_spawnattr_t* attributes) {
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(attributes, &defaults);
  short flags = 0;
  posix_spawnattr_getflags(attributes, &flags);
  posix_spawnattr_setflags(attributes, static_cast<short>(flags | POSIX_SPAWN_SETSIGDEF));
}

}  // namespace fwk
