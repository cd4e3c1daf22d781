// The master list reader on arbitrary list bytes (the input). No DIR file
// that a record can name exists (the list itself lies deeper than a 29-byte
// path reaches, and no drive is mapped), so the messages are known from the
// records alone: "Can't open" with the cut path for each valid record, in
// file order, up to the first short or invalid record, which ends the list
// ("Invalid Record, ListFile" for an invalid one, nothing for a short tail).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "quillmar/master_list.h"
#include "tests/fuzz/fuzz_support.h"

namespace quillmar::fuzz {
namespace {

constexpr char kList[] = "/bbs/configuration/pcboard/conference-zero/master-file-list/DLIST.LST";
static_assert(sizeof kList > 2 * 30);

std::vector<std::string> ExpectedMessages(const std::string& list) {
  std::vector<std::string> messages;
  char end_of_record = 0;  // the record buffer starts cleared
  size_t pos = 0;
  while (list.size() - pos >= 95) {
    std::string record = list.substr(pos, 95);
    pos += 95;
    // The end byte is read alone; at the end of the file it keeps its value.
    if (pos < list.size()) end_of_record = list[pos++];
    bool valid = end_of_record == 1 || (record[1] == ':' && record[31] == ':');
    if (!valid) {
      messages.push_back("Invalid Record, ListFile");
      break;
    }
    std::string path = record.substr(0, 29);
    messages.push_back("Can't open " + path.substr(0, path.find('\0')));
  }
  return messages;
}

}  // namespace
}  // namespace quillmar::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillmar;
  using namespace quillmar::fuzz;
  TestWorld world;
  std::string list(reinterpret_cast<const char*>(data), size);
  world.host.AddFile(kList, list);
  world.host.AddDir("/area");

  ProcessMasterListFile(kList);
  FUZZ_CHECK(world.messages() == ExpectedMessages(list));
  FUZZ_CHECK(!rs.DirLst && !rs.DirFile);
  FUZZ_CHECK(world.host.open_files() == 0);
  FUZZ_CHECK(world.host.FileBytes(kList) == std::optional<std::string>(list));
  return 0;
}
