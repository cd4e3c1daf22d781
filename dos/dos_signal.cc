/*
 * Hands both calls to the given host and keeps no state here.
 */
#include "dos/dos_signal.h"

#include "host/host.h"

namespace dos {

void InstallStopHandlers(Host& host) { host.InstallStopHandlers(); }

int StopSignal(Host& host) { return host.StopSignal(); }

}  // namespace dos
