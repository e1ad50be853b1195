// Password hashing: argon2id through libsodium's crypto_pwhash_str with the
// interactive limits (about 60 ms and 64 MiB per call). Only the hash string
// is ever stored; passwords are never logged or kept.
#pragma once

#include <string>

#include "core/Status.h"

namespace varnik::server {

Status HashPassword(const std::string& password, std::string* hash);
// True when password matches hash. A malformed hash never matches.
bool VerifyPassword(const std::string& hash, const std::string& password);
// Spends the time of one verification, so that a login with an unknown user
// name takes as long as one with a wrong password.
void SpendVerificationTime(const std::string& password);
// A fresh random session token: 32 random bytes as 64 hex digits.
std::string NewToken();

}  // namespace varnik::server
