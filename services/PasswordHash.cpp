#include "services/PasswordHash.h"

#include <crypt.h>

#include <cstring>
#include <memory>

namespace ctb {
namespace {

// crypt_data is large (about 32 KiB): keep it off the stack and wipe it afterwards.
struct CryptScratch {
  CryptScratch() : data(std::make_unique<crypt_data>()) { std::memset(data.get(), 0, sizeof(crypt_data)); }
  ~CryptScratch() { explicit_bzero(data.get(), sizeof(crypt_data)); }
  std::unique_ptr<crypt_data> data;
};

bool IsFailureToken(const char* result) { return result == nullptr || result[0] == '*'; }

}  // namespace

std::string HashPassword(const std::string& password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // No prefix and no random bytes: libxcrypt picks its default method and reads the
  // system's random source itself.
  if (crypt_gensalt_rn(nullptr, 0, nullptr, 0, salt, sizeof salt) == nullptr) return {};
  CryptScratch scratch;
  const char* hash = crypt_r(password.c_str(), salt, scratch.data.get());
  if (IsFailureToken(hash)) return {};
  return hash;
}

bool VerifyPassword(const std::string& password, const std::string& storedHash) {
  if (storedHash.empty() || storedHash[0] != '$') return false;
  CryptScratch scratch;
  const char* hash = crypt_r(password.c_str(), storedHash.c_str(), scratch.data.get());
  if (IsFailureToken(hash)) return false;
  size_t n = std::strlen(hash);
  if (n != storedHash.size()) return false;
  unsigned char diff = 0;  // compare in constant time
  for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(hash[i] ^ storedHash[i]);
  return diff == 0;
}

}  // namespace ctb
