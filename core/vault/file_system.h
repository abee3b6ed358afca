#pragma once
// The store's file access is the platform's one seam (platform/file_system.h);
// these names keep the store's code and tests short.
#include "platform/file_system.h"

namespace quen::vault {

using Path = std::filesystem::path;
using platform::FileSystem;
using platform::RealFileSystem;
using platform::is_not_found;
using platform::owned_bytes_reader;
using platform::WritableFile;
template <class T>
using FsResult = platform::IoResult<T>;
using FsStatus = platform::IoStatus;

}  // namespace quen::vault
