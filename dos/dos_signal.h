// Stop signals (SIGINT, SIGTERM, SIGHUP, as Ctrl-C and Ctrl-Break are on
// DOS): the first one asks the run to end after the archive in hand; a
// second stop ends the process at once (the same signal again within a
// second, as timeout(1) sends it to the process and then to its group, is
// the same stop).
#ifndef DOS_DOS_SIGNAL_H_
#define DOS_DOS_SIGNAL_H_

#include "host/host.h"

namespace dos {

// Installs the handlers on `host`.
void InstallStopHandlers(Host& host);
// The number of the first stop signal that came to `host`; 0 while none did.
int StopSignal(Host& host);

}  // namespace dos

#endif  // DOS_DOS_SIGNAL_H_
