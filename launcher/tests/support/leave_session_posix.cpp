#include <signal.h>
#include <unistd.h>

// Leaves the run's process group and session, and ignores the polite
// signals: only a kill from the job can end this process now.
void leave_session() {
  ::setsid();
  ::signal(SIGTERM, SIG_IGN);
  ::signal(SIGHUP, SIG_IGN);
}
