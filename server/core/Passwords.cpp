/*
 * Hashes and checks passwords and draws session tokens through libsodium, with InitSodium run
 * ahead of the library's other calls on each path.
 */
#include "core/Passwords.h"

#include <sodium.h>

#include <mutex>

namespace varnik::server {

namespace {

void InitSodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) abort();  // no usable random source: nothing is safe
  });
}

}  // namespace

Status HashPassword(const std::string& password, std::string* hash) {
  InitSodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return Status(VORN_E_FAIL, "cannot hash the password (out of memory)");
  *hash = out;
  return Status::Ok();
}

bool VerifyPassword(const std::string& hash, const std::string& password) {
  InitSodium();
  // crypto_pwhash_STRBYTES counts the terminating zero, so a hash string has at most one character
  // less.
  if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  // Salt and cost limits are read from the hash itself, so hashes made with other limits still
  // verify.
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void SpendVerificationTime(const std::string& password) {
  static const std::string dummy = [] {
    std::string h;
    HashPassword("varnik-no-such-account", &h);
    return h;
  }();
  VerifyPassword(dummy, password);
}

std::string NewToken() {
  InitSodium();
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // Two digits for each byte and a terminating zero: 32 * 2 + 1 = 65.
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

}  // namespace varnik::server
