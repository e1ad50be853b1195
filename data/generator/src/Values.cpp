/*
 * Turns a field plan into one random value: MakeString chooses by string kind, MakeNumber by type
 * and then number kind. The texts are assembled from the constant word tables and small helpers.
 * All randomness comes from the caller's Random, whose state advances with each draw, so adding or
 * removing a draw changes the values that follow for the same seed.
 */
#include "Values.h"

#include <array>
#include <cstdio>

namespace varnik::generator {
namespace {

constexpr std::array<const char*, 48> kWords = {
    "allow",     "branch", "office",  "backup",     "traffic",  "from",     "the",      "internal",
    "network",   "to",     "servers", "in",         "dmz",      "required", "by",       "audit",
    "temporary", "access", "for",     "vendor",     "support",  "review",   "after",    "migration",
    "legacy",    "web",    "front",   "end",        "database", "cluster",  "replaced", "ticket",
    "change",    "window", "only",    "during",     "business", "hours",    "see",      "runbook",
    "do",        "not",    "remove",  "monitoring", "partner",  "site",     "lab",      "test"};

constexpr std::array<const char*, 12> kTags = {"prod",  "dev",    "lab",     "dmz",
                                               "pci",   "legacy", "vpn",     "critical",
                                               "cloud", "branch", "partner", "staging"};

constexpr std::array<const char*, 12> kFirst = {"anna", "ben",  "carla", "dmitri", "eva",   "farid",
                                                "gita", "hugo", "ines",  "jonas",  "kemal", "lena"};
constexpr std::array<const char*, 12> kLast = {"novak", "okafor", "petrov", "quinn",
                                               "rossi", "sato",   "torres", "ueda",
                                               "varga", "weber",  "xu",     "young"};

constexpr std::array<const char*, 6> kMasks = {"255.255.255.0",   "255.255.0.0", "255.255.255.128",
                                               "255.255.255.192", "255.0.0.0",   "255.255.252.0"};

// A template because the tables differ in length; the draw is bounded by the table's own size.
template <typename A>
const char* Pick(const A& items, Random& rng) {
  return items[rng.Below(items.size())];
}

std::string Ipv4(Random& rng) {
  static constexpr std::array<unsigned, 3> kFirstOctet = {10, 172, 192};
  const unsigned a = kFirstOctet[rng.Below(3)];
  // Keeps the address in the private ranges: 10.0 to 10.255, 172.16 to 172.31, or 192.168.
  const unsigned b = a == 10 ? rng.Below(256) : a == 172 ? 16 + rng.Below(16) : 168;
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", a, b, static_cast<unsigned>(rng.Below(256)),
                static_cast<unsigned>(1 + rng.Below(254)));
  return text;
}

// Lengths come in tiers: 35% empty, 45% of 3 to 12 words, 15% of 15 to 40, and 5% of 60 to 200.
std::string Comment(Random& rng) {
  const auto roll = rng.Below(100);
  std::uint64_t words = 0;
  if (roll < 35)
    return "";
  else if (roll < 80)
    words = 3 + rng.Below(10);
  else if (roll < 95)
    words = 15 + rng.Below(26);
  else
    words = 60 + rng.Below(141);
  std::string text;
  for (std::uint64_t i = 0; i < words; ++i) {
    if (i) text += ' ';
    text += Pick(kWords, rng);
  }
  return text;
}

std::string Hex(Random& rng, int digits) {
  static const char* kHex = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < digits; ++i) text += kHex[rng.Below(16)];
  return text;
}

std::string Numbered(const char* stem, Random& rng, std::uint64_t range) {
  return std::string(stem) + "-" + std::to_string(rng.Below(range));
}

}  // namespace

std::string MakeString(const FieldPlan& p, Random& rng) {
  switch (p.string_kind) {
    case StringKind::kWord:
      // Needs a non-empty word list: Below(0) returns 0, which would index past the end of an
      // empty one.
      return p.words[rng.Below(p.words.size())];
    case StringKind::kIpv4:
      return Ipv4(rng);
    case StringKind::kIpv6:
      return rng.Chance(70) ? "" : "2001:db8::" + Hex(rng, 4);
    case StringKind::kNetmask:
      return Pick(kMasks, rng);
    case StringKind::kComment:
      return Comment(rng);
    case StringKind::kEmail:
      return std::string(Pick(kFirst, rng)) + "." + Pick(kLast, rng) + "@example.com";
    // Years run from 2019 to 2030. Days stop at 28 so that the date exists in every month,
    // February included.
    case StringKind::kDate: {
      char text[16];
      std::snprintf(
          text, sizeof text, "%04u-%02u-%02u", static_cast<unsigned>(2019 + rng.Below(12)),
          static_cast<unsigned>(1 + rng.Below(12)), static_cast<unsigned>(1 + rng.Below(28)));
      return text;
    }
    case StringKind::kPort: {
      if (p.name == "source_port" && rng.Chance(85)) return "";
      // The port is 1 to 65000 and a range adds at most 499, so its upper end is at most 65499 and
      // fits 16 bits. Port 8000 with a draw of 80 gives 8000-8080.
      const auto port = 1 + rng.Below(65000);
      if (rng.Chance(85)) return std::to_string(port);
      return std::to_string(port) + "-" + std::to_string(port + rng.Below(500));
    }
    case StringKind::kDistinguishedName:
      return "cn=" + Numbered(Pick(kFirst, rng), rng, 1000) + ",ou=people,dc=example,dc=com";
    case StringKind::kHex:
      return Hex(rng, p.name == "fingerprint" || p.name == "signature_hash" ? 64 : 16);
    case StringKind::kPersonName: {
      std::string first = Pick(kFirst, rng), last = Pick(kLast, rng);
      // Plain ASCII arithmetic, which requires every entry of both name tables to start with a
      // lower-case letter.
      first[0] = static_cast<char>(first[0] - 'a' + 'A');
      last[0] = static_cast<char>(last[0] - 'a' + 'A');
      return first + " " + last;
    }
    case StringKind::kPhone:
      // Starting at 10 keeps the suffix at two digits, so all numbers have the same length.
      return "+1 555 01" + std::to_string(10 + rng.Below(90));
    case StringKind::kHostName:
      return Numbered("srv", rng, 10000) + ".example.com";
    case StringKind::kTag:
      return Pick(kTags, rng);
    case StringKind::kToken:
      break;
  }
  // Tokens end up here: a word and a number below 1000, such as dmz-417.
  return Numbered(Pick(kWords, rng), rng, 1000);
}

nlohmann::json MakeNumber(const FieldPlan& p, Random& rng) {
  if (p.type == kUNumber64) {
    // Each number kind returns, so an unumber64 does not reach the code below, which works with
    // the signed bounds lo and hi.
    switch (p.number_kind) {
      case NumberKind::kBounded:
        return rng.Between(p.ulo, p.uhi);
      case NumberKind::kTimestamp:
        return rng.Chance(10) ? 0 : 1500000000 + rng.Below(300000000);
      case NumberKind::kCounter:
        // Spread over many magnitudes: a 64-bit counter should look 64-bit.
        return rng.Below(1ULL << rng.Below(64));
      case NumberKind::kPlain:
        // Mostly small values, with one in ten drawn from the full 64 bits; ulo and uhi are read
        // for bounded fields alone.
        return rng.Chance(90) ? rng.Below(100000) : rng.Next();
    }
  }
  std::int64_t lo = p.lo, hi = p.hi;
  if (p.number_kind == NumberKind::kTimestamp) {
    if (rng.Chance(10)) return 0;
    lo = 1500000000;
    hi = 1800000000;
  } else if (p.number_kind == NumberKind::kCounter) {
    // Draws the magnitude first, then a value below it: a shift of 10 gives 0 to 1023. The shift
    // stops at 62, one less than for unumber64, so the result stays positive or zero as a signed
    // number.
    return static_cast<std::int64_t>(rng.Below(1ULL << rng.Below(63)));
  } else if (p.number_kind == NumberKind::kPlain) {
    // Mostly small counts; now and then a value near the type's edges.
    const auto roll = rng.Below(100);
    // 85% of plain values are cut to 0 to 1000 within the field's bounds, so a field of 0 to 65535
    // usually gets 0 to 1000. The next 10% are negative if the type allows it; the rest use the
    // full range.
    if (roll < 85) {
      lo = std::max<std::int64_t>(lo, 0);
      hi = std::min<std::int64_t>(hi, 1000);
    } else if (roll < 95 && lo < 0) {
      hi = -1;
    }
  }
  // The width is computed unsigned because hi - lo can overflow int64: the full signed range gives
  // 2^64 - 1, which Between handles. Adding the offset wraps back correctly: lo -5 and offset 7
  // give 2.
  const auto offset =
      rng.Between(0, static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo));
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + offset);
}

}  // namespace varnik::generator
