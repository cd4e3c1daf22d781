// The help screen and the bad-option screen.
#ifndef QUILLMAR_HELP_H_
#define QUILLMAR_HELP_H_

namespace quillmar {

// Writes the help text in white from the cursor on: seven blank lines, then
// the switches and the commands.
void PrintHelp();
// Writes seven blank lines and "Huh?" in the colour in force, the command
// line's arguments each followed by a blank in light green, and the usage
// line in light cyan.
void PrintBadOption(int argc, char* argv[]);

}  // namespace quillmar

#endif  // QUILLMAR_HELP_H_
