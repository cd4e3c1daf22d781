#include "quillmar/help.h"

#include "console/console.h"

namespace quillmar {
namespace {

// Written as stored: a "\n" without "\r" moves down without returning to
// column 1, as on the PC console.
constexpr const char* kHelpText[] = {
    "\r\n\r\n\r\n\r\n\r\n\r\n\r\n",
    "Quillmar <<switches>> <<command>> file1 [file|path]\r\n",
    "Where <<switches>> are:\r\n",
    " -f  file, where file = Text file to put BEFORE all descriptions\r\n",
    " -r  file, where file = Report file, one line per archive (- = stderr)\r\n",
    "\n -e  Put string of following form AFTER all descriptions\r\n",
    "       ( n file(s) Oldest: mm/dd/yy Newest: mm/dd/yy )\r\n",
    // -u and -n share a row, and -k follows the -e example directly, so that
    // the help still fits the 25 rows of the screen.
    " -k  REMOVE entire comment from Zip file, before processing\r\n",
    " -u  UPDATE descriptions that changed    -n  DRY RUN: report all, write nothing\r\n",
    "\nAnd <<commands>> are:\r\n",
    " -h  Displays this message\r\n",
    " -c  Configure Quillmar\r\n",
    " -k  File Spec = Erase ANY COMMENT in ZIP File, DO NOT PROCESS!\r\n",
    "\n -d file path \r\n",
    "    file = Full path name for a PCBoard dir file\r\n",
    "         path = Full path where files listed above are stored,\r\n",
    "\n -l file, where file = Full path name for PCBoard Master List File\r\n",
    "\n -z file file \r\n",
    "    file = Zip file to have a description added to\r\n",
    "         file = Full path name for PCBoard dir file",
};

constexpr int kWhite = 15;
constexpr int kLightGreen = 10;
constexpr int kLightCyan = 11;

}  // namespace

void PrintHelp() {
  dos::textcolor(kWhite);
  for (const char* line : kHelpText) dos::cputs(line);
}

void PrintBadOption(int argc, char* argv[]) {
  // No colour is set first: the text takes whatever the screen left current.
  dos::cputs("\r\n\r\n\r\n\r\n\r\n\r\n\r\nHuh?\r\n");
  dos::textcolor(kLightGreen);
  for (int i = 0; i < argc; ++i) dos::cprintf("%s ", argv[i] != nullptr ? argv[i] : "");
  dos::cputs("\r\n");
  dos::textcolor(kLightCyan);
  dos::cputs("Usage: Quillmar [-f|-r file|-k|-t|-e|-u|-n|-h|-?] [-c|-k|-l|-d|-z]\r\n");
  dos::cputs("                [file] [file|Path]\n");
}

}  // namespace quillmar
