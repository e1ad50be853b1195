/*
 * Sorts the words of argv, in one pass, into positional words, flags and options with values. The
 * caller's two sets decide which names exist; --name=value is not split, so it is looked up whole.
 */
#include "app/Args.h"

namespace varnik::server {

bool ParseArgs(int argc, char** argv, int first, const std::set<std::string>& valued,
               const std::set<std::string>& flags, Args* out, std::string* error) {
  for (int i = first; i < argc; ++i) {
    std::string word = argv[i];
    if (word.rfind("--", 0) != 0) {
      out->words.push_back(word);
      continue;
    }
    std::string name = word.substr(2);
    if (flags.count(name)) {
      out->flags.insert(name);
    } else if (valued.count(name)) {
      if (i + 1 >= argc) {
        *error = word + " needs a value";
        return false;
      }
      // Takes the next word whatever it looks like, even one that begins with dashes.
      out->values[name] = argv[++i];
      out->every.emplace(name, argv[i]);
    } else {
      *error = "unknown option " + word;
      return false;
    }
  }
  return true;
}

}  // namespace varnik::server
