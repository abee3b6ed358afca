#pragma once
// Codes, keys and encryption of the vault: the CodeKey with its text forms,
// the PAPER groups, the recipients file with its two rewrites for a
// daily-code change, the thin layer over the age format that every vault
// encryption and decryption goes through, the password rule and file
// (`unlock.age`), and the atomic write of a data-folder file. This header
// gathers the parts, each in its own file.
#include "core/codes/age.h"
#include "core/codes/atomic_write.h"
#include "core/codes/code_key.h"
#include "core/codes/encryption.h"
#include "core/codes/paper_code.h"
#include "core/codes/password_file.h"
#include "core/codes/recipients_file.h"
#include "core/codes/result.h"
