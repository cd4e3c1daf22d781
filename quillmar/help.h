// The help screen and the bad-option screen.
#ifndef QUILLMAR_HELP_H_
#define QUILLMAR_HELP_H_

namespace quillmar {

void PrintHelp();
// "Huh?", the echoed command line and the usage line.
void PrintBadOption(int argc, char* argv[]);

}  // namespace quillmar

#endif  // QUILLMAR_HELP_H_
