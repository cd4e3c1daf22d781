// The configuration dialogue of -c: five questions on the console, the record
// saved to "Quillmar.cfg" in the current directory, then a summary.
#include <cstring>
#include <optional>
#include <string>

#include "console/console.h"
#include "dos/dos_io.h"
#include "dos/dos_path.h"
#include "host/host.h"
#include "quillmar/config.h"
#include "quillmar/config_record.h"
#include "runstate/error_log.h"
#include "runstate/run_context.h"

namespace quillmar {
namespace {

// The new record is written here first and then renamed over the old one, so
// that a failed save never leaves an emptied or half-written configuration.
constexpr const char* kTempName = "Quillmar.$$$";
constexpr int kArchive = 0x20;
constexpr const char* kYesNo = "[Yes/No] ? ";

// Why the dialogue ended before the record was complete.
enum class Answer { kRead, kEnded, kTooLong };

// Reads one yes/no answer: yes when its first character is 'y' or 'Y'. A
// longer answer is judged by its first character alone.
Answer AskYesNo(dos::Host& host, int16_t* field) {
  char Ans[6] = {};
  if (dos::scanf_word(host, Ans, sizeof Ans) < 0) return Answer::kEnded;
  *field = (Ans[0] == 'y' || Ans[0] == 'Y') ? 1 : 0;
  return Answer::kRead;
}

// Reads one path answer of at most 79 characters into `word`.
Answer AskPath(dos::Host& host, std::string* word) {
  // One byte more than the field holds tells a longer answer from one that fits.
  char buffer[ConfigFileType::kPathSize + 1] = {};
  if (dos::scanf_word(host, buffer, sizeof buffer) < 0) return Answer::kEnded;
  *word = buffer;
  if (word->size() > ConfigFileType::kPathSize - 1) return Answer::kTooLong;
  return Answer::kRead;
}

// Stores a path of at most 79 characters; the rest of the field stays zero.
Answer StorePath(const std::string& path, char (&field)[ConfigFileType::kPathSize]) {
  if (path.size() > ConfigFileType::kPathSize - 1) return Answer::kTooLong;
  std::memcpy(field, path.data(), path.size());
  return Answer::kRead;
}

// The drive and directory of the answer with the name Quillmar.LOG.
std::string LogPathFrom(const std::string& answer) {
  std::string drive, dir;
  dos::fnsplit(answer, &drive, &dir, nullptr, nullptr);
  return dos::fnmerge(drive, dir, "Quillmar", ".LOG");
}

// The questions after the paths, in order: the statistics line, the
// advertisement, the comment removal, today's files only and the error log.
// Stops at the first answer that cannot be used.
Answer AskQuestions(dos::Host& host, ConfigFileType* config) {
  dos::cputs("\r\nDo you want the following line added to the end of ALL descriptions?\r\n");
  dos::cputs(" ( n files(s), Oldest: mm/dd/yy, Newest mm/dd/yy )\r\n");
  dos::cputs(kYesNo);
  if (Answer a = AskYesNo(host, &config->MinusEOn); a != Answer::kRead) return a;

  dos::cputs("\r\nDo you want you BBS Advertisement always added to the .zip comment\r\n");
  dos::cputs("NOTE: This saves you from always typing '-f comment.txt' on the command line\r\n");
  dos::cputs(kYesNo);
  if (Answer a = AskYesNo(host, &config->MinusFOn); a != Answer::kRead) return a;
  if (config->MinusFOn) {
    dos::cputs("What is the FULL PATH NAME for your Advertisement file?\r\n");
    std::string path;
    if (Answer a = AskPath(host, &path); a != Answer::kRead) return a;
    StorePath(path, config->PathAndNameOfCommentFile);
  }

  dos::cputs("\r\nDo you want to always KILL any comment present in any .ZIP file processed?\r\n");
  dos::cputs(kYesNo);
  if (Answer a = AskYesNo(host, &config->MinusKOn); a != Answer::kRead) return a;

  dos::cputs("\r\nDo you only want to process TODAY'S files ?\r\n");
  dos::cputs(kYesNo);
  if (Answer a = AskYesNo(host, &config->MinusTOn); a != Answer::kRead) return a;

  dos::cputs("\r\nDo you wish to keep an error log?\r\n");
  dos::cputs(kYesNo);
  if (Answer a = AskYesNo(host, &config->KeepLog); a != Answer::kRead) return a;
  if (config->KeepLog) {
    dos::cputs("What is the desired location of the error log. [Quillmar.log]\r\n");
    std::string answer;
    if (Answer a = AskPath(host, &answer); a != Answer::kRead) return a;
    // The typed name and extension are dropped: the log is always
    // Quillmar.LOG, in the directory given.
    return StorePath(LogPathFrom(answer), config->PathAndNameOfErrorLog);
  }
  return Answer::kRead;
}

// A read-only configuration file is kept, as DOS refuses to empty it.
bool ConfigIsReadOnly(dos::Host& host) {
  std::optional<std::string> path = dos::ResolvePath(host, kConfigName);
  dos::HostFileInfo info;
  return path && host.Stat(*path, &info) && !info.is_dir && !info.writable;
}

// Saves the record in place of the old one. False after a reported failure;
// the old file is then as it was.
bool SaveConfig(RunContext& run, const ConfigFileType& config) {
  ErrorLog& errors = run.errors;
  if (ConfigIsReadOnly(*run.host)) {
    errors.PrintErr("Can't create config file");
    return false;
  }
  dos::HandleGuard file(dos::_creat(*run.host, kTempName, kArchive));
  if (file.get() < 0) {
    errors.PrintErr("Can't create config file");
    return false;
  }
  ConfigBytes bytes = PackConfig(config);
  bool written = dos::write(file.get(), bytes.data(), bytes.size()) == ConfigFileType::kSize;
  bool closed = dos::close(file.release()) == 0;
  if (!written || !closed || dos::rename(*run.host, kTempName, kConfigName) != 0) {
    errors.PrintErr("Can't write config file");
    dos::unlink(*run.host, kTempName);
    return false;
  }
  return true;
}

void PrintSummary(const ConfigFileType& config) {
  dos::textcolor(14);
  dos::cputs(config.MinusEOn ? "'-e' is on by default, '-e' on command line turns it off\r\n"
                             : "'-e' is off by default, '-e' on command line turns it on\r\n");
  if (config.MinusFOn) {
    dos::cputs("'-f' is on by default, '-f' on the command line turns it off\r\n");
    dos::cprintf("Text file to be added is - %s\r\n", config.PathAndNameOfCommentFile);
  } else {
    dos::cputs("'-f' is off by default, '-f BBS_Add.txt' turns it on\r\n");
  }
  dos::cputs(config.MinusKOn ? "'-k' is on by default, '-k' on the command line turns it off.\r\n"
                             : "'-k' is off by default, '-k' on the command line turns it on.\r\n");
  dos::cputs(config.MinusTOn ? "'-t' is on by default, '-t' on the command line turns it off.\r\n"
                             : "'-t' is off by default, '-t' on the command line turns it on.\r\n");
}

}  // namespace

void DoConfig(RunContext& run) {
  ConfigFileType config;  // every byte zero
  dos::textcolor(15);
  dos::cputs("To Configure Quillmar please answer the following Questions:\r\n");

  // The refusals below are kept within 43 characters: the status screen is
  // not drawn in this command, and the error count that follows a report
  // lands at column 58 of the message's row.
  switch (AskQuestions(*run.host, &config)) {
    case Answer::kRead:
      if (SaveConfig(run, config)) PrintSummary(config);
      break;
    case Answer::kEnded:
      // Said on a row of its own below the question it left unanswered,
      // rather than in the fields of a status screen this command never drew.
      if (dos::wherex() != 1) dos::cputs("\r\n");
      dos::cputs("Input ended: Quillmar.cfg not saved\r\n");
      config.KeepLog = 0;  // no log path was taken, and nothing was saved
      break;
    case Answer::kTooLong:
      run.errors.PrintErr("Path over 79 chars: Quillmar.cfg not saved");
      config.KeepLog = 0;
      break;
  }

  if (config.KeepLog) {
    dos::cprintf("Error Log is Being Kept as: %s\n", config.PathAndNameOfErrorLog);
  } else {
    dos::cputs("Error Log is NOT Being Kept\n");
  }
}

}  // namespace quillmar
