// Stop signals (SIGINT, SIGTERM, SIGHUP, as Ctrl-C and Ctrl-Break are on
// DOS): the first one asks the run to end after the archive in hand; a
// second stop ends the process at once (the same signal again within a
// second, as timeout(1) sends it to the process and then to its group, is
// the same stop).
#ifndef DOS_DOS_SIGNAL_H_
#define DOS_DOS_SIGNAL_H_

namespace dos {

// Installs the handlers on the current host.
void InstallStopHandlers();
// The number of the first stop signal that came; 0 while none did.
int StopSignal();

}  // namespace dos

#endif  // DOS_DOS_SIGNAL_H_
