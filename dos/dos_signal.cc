#include "dos/dos_signal.h"

#include "host/host.h"

namespace dos {

void InstallStopHandlers() { CurrentHost().InstallStopHandlers(); }

int StopSignal() { return CurrentHost().StopSignal(); }

}  // namespace dos
