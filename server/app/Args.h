// Command-line parsing for varnik-server: positional words and --options.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace varnik::server {

struct Args {
  std::vector<std::string> words;                 // positional, in order
  std::map<std::string, std::string> values;      // --name VALUE (the last one given)
  std::multimap<std::string, std::string> every;  // each --name VALUE, in order
  std::set<std::string> flags;                    // --name

  bool Has(const std::string& name) const { return values.count(name) || flags.count(name); }
  std::string Value(const std::string& name, const std::string& fallback = {}) const {
    auto it = values.find(name);
    return it == values.end() ? fallback : it->second;
  }
  std::vector<std::string> Values(const std::string& name) const {
    std::vector<std::string> out;
    for (auto [it, end] = every.equal_range(name); it != end; ++it) out.push_back(it->second);
    return out;
  }
};

// Parses argv[first..]; valued options take the next word. On an unknown
// option or a missing value returns false and sets *error.
bool ParseArgs(int argc, char** argv, int first, const std::set<std::string>& valued,
               const std::set<std::string>& flags, Args* out, std::string* error);

}  // namespace varnik::server
