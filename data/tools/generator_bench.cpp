// Times the generator: varnik_generator_bench SCHEMA_DIR [N] [TABLE]
// Without TABLE it generates a whole database of N objects (default
// 1,000,000); with TABLE, N objects of that table. Prints objects per second
// and the average size of one object as compact JSON.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "generator/Generator.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SCHEMA_DIR [N] [TABLE]\n", argv[0]);
    return 2;
  }
  const std::uint64_t n = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000;
  std::string error;
  auto generator = varnik::generator::Generator::Load(argv[1], {}, &error);
  if (!generator) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::uint64_t bytes = 0, sampled = 0;
  auto sink = [&](nlohmann::json&& object) {
    // Encoding every object would time the encoder; one in a hundred is enough for the size.
    if (sampled++ % 100 == 0) bytes += object.dump().size();
    return true;
  };
  const auto start = std::chrono::steady_clock::now();
  const auto outcome =
      argc > 3 ? generator->GenerateTable(argv[3], n, sink) : generator->GenerateDatabase(n, sink);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!outcome.ok()) {
    std::fprintf(stderr, "%s\n", outcome.error.c_str());
    return 1;
  }
  const std::uint64_t encoded = (sampled + 99) / 100;
  std::printf("%llu objects in %.2f s: %.0f objects/s, about %llu bytes of JSON each\n",
              static_cast<unsigned long long>(outcome.emitted), took.count(),
              outcome.emitted / took.count(),
              static_cast<unsigned long long>(encoded ? bytes / encoded : 0));
  return 0;
}
