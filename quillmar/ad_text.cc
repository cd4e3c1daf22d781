// The advertisement text loader: the file's text, behind a leading CR LF,
// with every line end made CR LF, into BBSBrag.
#include <array>
#include <cstring>
#include <string>

#include "dos/dos_io.h"
#include "quillmar/config.h"
#include "report/run_report.h"
#include "runstate/error_log.h"
#include "runstate/run_options.h"

namespace quillmar {
namespace {

constexpr int kReadSize = 4096;
constexpr char CR = '\r';
constexpr char LF = '\n';

bool Ended(char* out, int pos, bool whole) {
  out[pos] = '\0';
  return whole;
}

// Builds BBSBrag from the `count` bytes read. The line-end rules look at the
// neighbours in the file, not at what was written: LF CR gives CR LF CR LF.
// A text that outgrows BBSBrag keeps what fits, never half of a CR LF.
// false when it had to stop short.
bool NormaliseInto(const char* text, int count, char* out) {
  constexpr int kLast = kBBSBragSize - 1;  // the place of the zero byte at most
  int pos = 0;
  out[pos++] = CR;
  out[pos++] = LF;
  for (int i = 0; i < count && text[i] != '\0'; ++i) {
    char ch = text[i];
    bool lone_lf = ch == LF && (i == 0 || text[i - 1] != CR);
    bool lone_cr = ch == CR && (i + 1 >= count || text[i + 1] != LF);
    if (lone_lf || lone_cr) {
      if (pos + 2 > kLast) return Ended(out, pos, false);
      out[pos++] = CR;
      out[pos++] = LF;
    } else if (ch == CR) {
      // A CR LF pair fits whole or not at all, so the text never ends in a
      // lone CR.
      if (pos + 2 > kLast) return Ended(out, pos, false);
      out[pos++] = CR;
      out[pos++] = LF;
      ++i;
    } else {
      if (pos + 1 > kLast) return Ended(out, pos, false);
      out[pos++] = ch;
    }
  }
  return Ended(out, pos, true);
}

}  // namespace

int GetCommentFromFile(ErrorLog& errors, RunOptions& options, const char* File) {
  std::array<char, kReadSize> buffer{};
  // From here on the previous advertisement is gone, whatever follows.
  std::memset(options.BBSBrag, 0, sizeof options.BBSBrag);
  options.BBSBragCut = false;

  dos::HandleGuard file(dos::open(errors.host(), File, dos::kReadBinary));
  if (file.get() < 0) {
    std::string reason = HostReason(errors.host(), File, dos::LastError());
    if (dos::NotRegularFile()) {
      errors.PrintErr("Not a regular file: %s", File);
    } else {
      errors.PrintErr("Can't Open Ad file\n");
    }
    errors.report().ReportInputFailure(CommandInput::kAdFile, File,
                                       std::string("Can't open ") + File, reason);
    return 0;
  }
  int count = dos::read(file.get(), buffer.data(), kReadSize);
  if (count == -1) {
    std::string reason = ReasonText(dos::LastError());
    errors.PrintErr("Can't Read Ad file\n");
    errors.report().ReportInputFailure(CommandInput::kAdFile, File,
                                       std::string("Can't read ") + File, reason);
    return 0;  // the guard closes the file
  }
  // Only the first 4096 bytes are used: a byte behind them is cut off.
  char behind = 0;
  bool longer = count == kReadSize && dos::read(file.get(), &behind, 1) == 1;
  if (dos::close(file.release()) == -1) {
    std::string reason = ReasonText(dos::LastError());
    errors.PrintErr("Can't Close Ad file\n");
    errors.report().ReportInputFailure(CommandInput::kAdFile, File,
                                       std::string("Can't close ") + File, reason);
    return 0;
  }
  bool whole = NormaliseInto(buffer.data(), count, options.BBSBrag);
  options.BBSBragCut = longer || !whole;
  return 1;
}

bool AdvertisementWasCut(const RunOptions& options) { return options.BBSBragCut; }

}  // namespace quillmar
