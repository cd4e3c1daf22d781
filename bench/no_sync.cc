// Preloaded into a benchmarked process (LD_PRELOAD), makes every call that
// forces the disk return at once: the runs "without syncs" of bench/run.py,
// beside which the runs with them show what forcing the disk costs. Nothing
// of the program: a standalone measuring aid.
#include <cstddef>

extern "C" {
int fsync(int) { return 0; }
int fdatasync(int) { return 0; }
int syncfs(int) { return 0; }
int msync(void*, size_t, int) { return 0; }
void sync() {}
}
