#pragma once

#include <string>
#include <string_view>

// The SHA-256 digest of bytes as 64 lower-case hex digits: a test plan's fingerprint in every run
// stored and on every certificate, so that a run names the exact file it followed.
std::string Sha256Hex(std::string_view bytes);
