/*
 * Hashes and checks database user passwords with PBKDF2 over HMAC-SHA256 through OpenSSL.
 * hashPassword draws a fresh random salt and keeps the iteration count beside the hash, so
 * verifyPassword can rerun the same derivation from the stored record and compare the two results.
 */
#include "engine/users.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace kdb {

namespace {

constexpr int kIterations = 100000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

Blob derive(std::string_view password, const Blob& salt, int iterations) {
    Blob out(kHashBytes);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), kHashBytes,
                          out.data()) != 1)
        throw oraError(ora::Internal, "internal error code, arguments: [password hashing]");
    return out;
}

} // namespace

PasswordHash hashPassword(std::string_view password) {
    PasswordHash h;
    h.salt.resize(kSaltBytes);
    if (RAND_bytes(h.salt.data(), kSaltBytes) != 1)
        throw oraError(ora::Internal, "internal error code, arguments: [random salt]");
    h.iterations = kIterations;
    h.hash = derive(password, h.salt, h.iterations);
    return h;
}

bool verifyPassword(std::string_view password, const PasswordHash& stored) {
    // A non-positive count or a hash of the wrong length fails at once, which also keeps the
    // fixed-length compare below within the stored hash.
    if (stored.iterations <= 0 || stored.hash.size() != kHashBytes)
        return false;
    Blob candidate = derive(password, stored.salt, stored.iterations);
    return CRYPTO_memcmp(candidate.data(), stored.hash.data(), kHashBytes) == 0;
}

} // namespace kdb
