/*
 * Reads the process's resident size and its peak from /proc and its heap use from glibc, after
 * trimming freed heap.
 */
#include "Memory.h"

#include <malloc.h>

#include <fstream>
#include <string>

namespace varnik::bench {

namespace {

int64_t StatusKb(const std::string& text, const char* key) {
  // A line "VmRSS:   5120 kB" gives 5120; a missing key gives 0.
  size_t at = text.find(key);
  return at == std::string::npos ? 0 : std::stoll(text.substr(at + std::string(key).size()));
}

}  // namespace

MemorySample SampleMemory() {
  malloc_trim(0);
  std::ifstream in("/proc/self/status");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct mallinfo2 info = mallinfo2();
  // Blocks that malloc maps directly are counted in hblkhd and not in uordblks.
  return MemorySample{StatusKb(text, "VmRSS:") * 1024, StatusKb(text, "VmHWM:") * 1024,
                      static_cast<int64_t>(info.uordblks + info.hblkhd)};
}

void ResetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

}  // namespace varnik::bench
