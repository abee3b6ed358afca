#pragma once
// The age file encryption format, version 1, on OpenSSL libcrypto: Bech32 key
// texts, the header with its X25519 and scrypt stanzas and its MAC, and the
// chunked ChaCha20-Poly1305 payload. Only the binary form: no ASCII armor.
// Parsing is strict: anything that is not in its one canonical form is
// refused. This header gathers the parts, each in its own file.
#include "core/codes/age_error.h"
#include "core/codes/age_header.h"
#include "core/codes/age_keys.h"
#include "core/codes/age_stream.h"
#include "core/codes/age_writer.h"
#include "core/codes/base64.h"
#include "core/codes/bech32.h"
#include "core/codes/primitives.h"
