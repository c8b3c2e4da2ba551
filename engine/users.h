// Password storage for database users: salted PBKDF2-HMAC-SHA256.
#pragma once

#include "engine/kdb.h"

#include <string_view>

namespace kdb {

struct PasswordHash {
    Blob salt;
    Blob hash;
    int iterations = 0;
};

PasswordHash hashPassword(std::string_view password);
bool verifyPassword(std::string_view password, const PasswordHash& stored);

} // namespace kdb
