// The master list reader on arbitrary list bytes (the input). No DIR file
// that a record can name exists (the list itself lies deeper than a 29-byte
// path reaches, and no drive is mapped), so the messages are known from the
// records alone: "Can't open" with the cut path for each valid record, in
// file order, up to the first short or invalid record, which ends the list
// ("Invalid Record, ListFile" for an invalid one, nothing for a short tail).
// A cut path that names one of the world's directories ("/", "/AREA", ".")
// is refused as "Not a regular file" instead.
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

// What the records alone say: the cut path of each valid record, and whether
// an invalid record ended the list.
struct Expected {
  std::vector<std::string> paths;
  bool invalid_record = false;
};

Expected ExpectedMessages(const std::string& list) {
  Expected expected;
  char end_of_record = 0;  // the record buffer starts cleared
  size_t pos = 0;
  while (list.size() - pos >= 95) {
    std::string record = list.substr(pos, 95);
    pos += 95;
    // The end byte is read alone; at the end of the file it keeps its value.
    if (pos < list.size()) end_of_record = list[pos++];
    bool valid = end_of_record == 1 || (record[1] == ':' && record[31] == ':');
    if (!valid) {
      expected.invalid_record = true;
      break;
    }
    std::string path = record.substr(0, 29);
    expected.paths.push_back(path.substr(0, path.find('\0')));
  }
  return expected;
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

  ProcessMasterListFile(world.run, kList);
  const Expected expected = ExpectedMessages(list);
  const std::vector<std::string>& messages = world.messages();
  const size_t paths = expected.paths.size();
  FUZZ_CHECK(messages.size() == paths + (expected.invalid_record ? 1 : 0));
  for (size_t i = 0; i < paths; ++i) {
    FUZZ_CHECK(messages[i] == "Can't open " + expected.paths[i] ||
               messages[i] == "Not a regular file: " + expected.paths[i]);
  }
  if (expected.invalid_record) FUZZ_CHECK(messages.back() == "Invalid Record, ListFile");
  FUZZ_CHECK(world.host.open_files() == 0);
  FUZZ_CHECK(world.host.FileBytes(kList) == std::optional<std::string>(list));
  return 0;
}
