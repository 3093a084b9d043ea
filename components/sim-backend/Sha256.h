// SHA-256 and the salted, iterated password hash of the calibration store.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace simbackend {

using Digest = std::array<std::uint8_t, 32>;

Digest sha256(const void* data, std::size_t size);
inline Digest sha256(const std::string& s) { return sha256(s.data(), s.size()); }

std::string toHex(const std::uint8_t* data, std::size_t size);

// "sha256i$<iterations>$<salt hex>$<digest hex>" for a password and a fresh random salt.
std::string hashPassword(const std::string& password, unsigned iterations = 20000);

// True when `password` matches a text made by hashPassword (compared in constant time).
bool verifyPassword(const std::string& password, const std::string& stored);

}  // namespace simbackend
