// Transitional: the enumeration without a host, on the current host, for
// callers not yet given one. The only file of wildfile/ that asks for
// CurrentHost(); it goes once every caller passes its host.
#include "host/host.h"
#include "wildfile/wildfile.h"

namespace quillmar {

int find_firstfile(file_info_struct* ff) { return find_firstfile(dos::CurrentHost(), ff); }

}  // namespace quillmar
