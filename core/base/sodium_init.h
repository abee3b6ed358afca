#pragma once
namespace quen::base {
// Initialises libsodium once per process (thread-safe); aborts if it cannot.
void ensure_sodium();
}  // namespace quen::base
