// Where the tests find the folder's schema and sample files, and small helpers.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace varnik::datacheck {

inline std::filesystem::path DataDir() { return VARNIK_DATA_SOURCE_DIR; }
inline std::filesystem::path SchemaDir() { return DataDir() / "schema"; }
inline std::filesystem::path SampleDir() { return DataDir() / "sample"; }

// Every problem on its own line, so that a failing test says what is wrong.
inline std::string Lines(const std::vector<std::string>& problems) {
  std::string text;
  for (const auto& p : problems) text += p + "\n";
  return text;
}

}  // namespace varnik::datacheck
