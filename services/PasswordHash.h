// Salted password hashes for the user catalogue (libxcrypt: the system's preferred method,
// yescrypt on current distributions). A password is never kept or shown in the clear.
#pragma once
#include <string>

namespace ctb {

// A new salted hash of `password`; empty when hashing failed.
std::string HashPassword(const std::string& password);

// True when `password` matches `storedHash`; an empty or malformed hash never matches.
bool VerifyPassword(const std::string& password, const std::string& storedHash);

}  // namespace ctb
