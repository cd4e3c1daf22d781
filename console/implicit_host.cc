// Transitional: the console calls without a host, on the current host.
// Callers that are not yet given a host call these; each passes the same
// arguments, behind the current host, to the call that takes the host first.
// This file is the only one of the console that asks for CurrentHost(), and
// goes once every caller passes its host.
#include "console/console.h"
#include "console/console_sink.h"
#include "host/host.h"

namespace dos {

int scanf_word(char* buffer, int size) { return scanf_word(CurrentHost(), buffer, size); }
long clock() { return clock(CurrentHost()); }
void ResetClock() { ResetClock(CurrentHost()); }
void sleep(unsigned seconds) { sleep(CurrentHost(), seconds); }
void AttachConsole() { AttachConsole(CurrentHost()); }

TextSink::TextSink(const Screen& screen) : TextSink(CurrentHost(), screen) {}
AnsiSink::AnsiSink(const Screen& screen, bool color) : AnsiSink(CurrentHost(), screen, color) {}

}  // namespace dos
