// Random bytes and PBKDF2 from the system's CNG (bcrypt.dll).
#include <climits>
#include <stdexcept>
#include <string>

#include "pl_core/os/os.h"
#include "pl_core/os/win32_util.h"  // before bcrypt.h, which needs the Windows types

#include <bcrypt.h>

namespace pl::os {

namespace {

inline void close_algorithm(BCRYPT_ALG_HANDLE h) {
  ::BCryptCloseAlgorithmProvider(h, 0);
}
using UniqueAlgorithm = base::Unique<BCRYPT_ALG_HANDLE, close_algorithm, 0>;

void check_bcrypt(NTSTATUS status, const char* call) {
  if (!BCRYPT_SUCCESS(status)) throw SystemError(call, std::uint32_t(status));
}

}  // namespace

void random_bytes(std::span<std::uint8_t> out) {
  if (out.size() > ULONG_MAX) throw std::length_error("random_bytes");
  check_bcrypt(
      ::BCryptGenRandom(nullptr, out.data(), ULONG(out.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG),
      "BCryptGenRandom");
}

std::vector<std::uint8_t> pbkdf2_sha256(std::string_view password,
                                        std::span<const std::uint8_t> salt, unsigned iterations,
                                        std::size_t length) {
  if (password.size() > ULONG_MAX || salt.size() > ULONG_MAX || length > ULONG_MAX)
    throw std::length_error("pbkdf2_sha256");
  UniqueAlgorithm alg;
  check_bcrypt(::BCryptOpenAlgorithmProvider(alg.put(), BCRYPT_SHA256_ALGORITHM, nullptr,
                                             BCRYPT_ALG_HANDLE_HMAC_FLAG),
               "BCryptOpenAlgorithmProvider");
  // The API takes non-const buffers it does not write; an empty one still needs an address.
  std::string pw(password);
  std::vector<std::uint8_t> salt_copy(salt.begin(), salt.end());
  std::uint8_t none = 0;
  std::vector<std::uint8_t> key(length);
  check_bcrypt(
      ::BCryptDeriveKeyPBKDF2(alg.get(), pw.empty() ? &none : reinterpret_cast<PUCHAR>(pw.data()),
                              ULONG(pw.size()), salt_copy.empty() ? &none : salt_copy.data(),
                              ULONG(salt_copy.size()), iterations, key.empty() ? &none : key.data(),
                              ULONG(key.size()), 0),
      "BCryptDeriveKeyPBKDF2");
  return key;
}

}  // namespace pl::os
