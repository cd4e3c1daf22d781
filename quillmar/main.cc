#include "host/host.h"
#include "quillmar/driver.h"

// The one place that picks the real host: the program runs on Linux.
int main(int argc, char* argv[]) { return quillmar::RunMain(dos::PosixHost(), argc, argv); }
