/*
 * Passes stop-signal setup and queries to whichever host is current.
 */
#include "platform/dos_signal.h"

#include "platform/host.h"

namespace dos {

void InstallStopHandlers() { CurrentHost().InstallStopHandlers(); }

int StopSignal() { return CurrentHost().StopSignal(); }

}  // namespace dos
