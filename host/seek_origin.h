// The origins of a seek, as DOS numbers them (lseek, HostFile::Seek).
#ifndef HOST_SEEK_ORIGIN_H_
#define HOST_SEEK_ORIGIN_H_

namespace dos {

constexpr int kSeekStart = 0;
constexpr int kSeekCurrent = 1;
constexpr int kSeekEnd = 2;

}  // namespace dos

#endif  // HOST_SEEK_ORIGIN_H_
