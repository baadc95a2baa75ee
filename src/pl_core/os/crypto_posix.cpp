// Random bytes and PBKDF2 from OpenSSL's libcrypto.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

#include "pl_core/os/os.h"

namespace pl::os {

void random_bytes(std::span<std::uint8_t> out) {
  if (out.size() > INT_MAX || RAND_bytes(out.data(), int(out.size())) != 1)
    throw std::runtime_error("RAND_bytes failed");
}

std::vector<std::uint8_t> pbkdf2_sha256(std::string_view password,
                                        std::span<const std::uint8_t> salt, unsigned iterations,
                                        std::size_t length) {
  std::vector<std::uint8_t> key(length);
  if (password.size() > INT_MAX || salt.size() > INT_MAX || length > INT_MAX ||
      iterations > INT_MAX ||
      PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), salt.data(), int(salt.size()),
                        int(iterations), EVP_sha256(), int(length), key.data()) != 1)
    throw std::runtime_error("PKCS5_PBKDF2_HMAC failed");
  return key;
}

}  // namespace pl::os
