// The entry of every fuzz target in the ordinary builds: instead of fuzzing,
// feeds the target each file of the folders (or files) named on the command
// line, in name order, once. The test suite runs it over the target's seed
// corpus and its saved findings, so every input that ever broke a reader is
// tried again at every run; a crash, a sanitizer report or a hang fails the
// test and names the file.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::vector<std::filesystem::path> inputsUnder(const std::filesystem::path& place) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  if (std::filesystem::is_regular_file(place, error)) {
    found.push_back(place);
    return found;
  }
  if (!std::filesystem::is_directory(place, error)) return found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(place, error)) {
    if (!entry.is_regular_file()) continue;
    // Notes beside the inputs (why a finding was kept) are not inputs.
    if (entry.path().filename().string().front() == '.') continue;
    found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    for (const auto& path : inputsUnder(argv[i])) {
      std::ifstream in(path, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return 1;
      }
      const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Named before it runs, so a crash's report follows the file it came from.
      std::fprintf(stderr, "replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      ++replayed;
    }
  }
  if (replayed == 0) {
    std::fprintf(stderr, "replay: no input found\n");
    return 1;
  }
  std::printf("replay: %zu inputs, none failed\n", replayed);
  return 0;
}
