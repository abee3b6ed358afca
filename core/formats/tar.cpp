#include "core/formats/tar.h"

#include "core/base/memory_advice.h"


#include <algorithm>
#include <cstring>

namespace quen::formats {
namespace {

// ustar header field offsets and widths.
constexpr std::size_t kNameOff = 0, kNameLen = 100;
constexpr std::size_t kModeOff = 100;
constexpr std::size_t kSizeOff = 124, kSizeLen = 12;
constexpr std::size_t kMtimeOff = 136, kMtimeLen = 12;
constexpr std::size_t kSumOff = 148, kSumLen = 8;
constexpr std::size_t kTypeOff = 156;
constexpr std::size_t kMagicOff = 257;
constexpr std::size_t kVersionOff = 263;
constexpr std::size_t kPrefixOff = 345, kPrefixLen = 155;

constexpr std::uint64_t kMaxSize = 077777777777ULL;  // 11 octal digits
constexpr std::string_view kLongLinkName = "././@LongLink";
constexpr std::size_t kReadBuffer = 16 * 1024;

std::uint64_t padded(std::uint64_t n) { return (n + kTarBlock - 1) / kTarBlock * kTarBlock; }

// Writes `value` as width-1 zero-padded octal digits and a NUL.
void put_octal(std::uint8_t* field, std::size_t width, std::uint64_t value) {
  field[width - 1] = 0;
  for (std::size_t i = width - 1; i-- > 0;) {
    field[i] = static_cast<std::uint8_t>('0' + (value & 7));
    value >>= 3;
  }
}

// Where a path too long for the name field splits into prefix "/" name: the
// last "/" that leaves a prefix of at most 155 bytes and a non-empty name of
// at most 100 bytes; npos when there is none. Taking the longest prefix is
// enough: an earlier "/" only makes the name longer.
std::size_t ustar_split(std::string_view path) {
  std::size_t i = std::min(path.size() - 1, kPrefixLen);
  for (; i > 0; --i) {
    if (path[i] != '/') continue;
    std::size_t rest = path.size() - i - 1;
    if (rest == 0) continue;
    return rest <= kNameLen ? i : std::string_view::npos;
  }
  return std::string_view::npos;
}

void put_header(std::uint8_t* h, std::string_view name, std::string_view prefix, std::uint64_t size, char type) {
  std::memset(h, 0, kTarBlock);
  std::memcpy(h + kNameOff, name.data(), name.size());
  std::memcpy(h + kModeOff, "0000600", 8);
  put_octal(h + kSizeOff, kSizeLen, size);
  put_octal(h + kMtimeOff, kMtimeLen, 0);
  h[kTypeOff] = static_cast<std::uint8_t>(type);
  std::memcpy(h + kMagicOff, "ustar", 6);
  h[kVersionOff] = '0';
  h[kVersionOff + 1] = '0';
  if (!prefix.empty()) std::memcpy(h + kPrefixOff, prefix.data(), prefix.size());
  std::memset(h + kSumOff, ' ', kSumLen);
  unsigned sum = 0;
  for (std::size_t i = 0; i < kTarBlock; ++i) sum += h[i];
  put_octal(h + kSumOff, 7, sum);  // six digits and a NUL, then the space already there
}

// Appends bytes by copying them in: unlike resize, nothing is zeroed first,
// so every byte of the output is written once.
void append(base::SecureBytes& out, const std::uint8_t* bytes, std::size_t n) {
  out.insert(out.end(), bytes, bytes + n);
}

void append_zeros(base::SecureBytes& out, std::size_t n) { out.insert(out.end(), n, std::uint8_t{0}); }

// Appends a header block and then `data` padded with zeros to whole blocks.
void append_entry(base::SecureBytes& out, std::string_view name, std::string_view prefix, char type,
                  std::span<const std::uint8_t> data) {
  std::uint8_t h[kTarBlock];
  put_header(h, name, prefix, data.size(), type);
  append(out, h, kTarBlock);
  base::wipe(h, sizeof h);  // it names a vault file
  if (!data.empty()) append(out, data.data(), data.size());
  append_zeros(out, padded(data.size()) - data.size());
}

void advise_huge_pages(const base::SecureBytes& out) { base::advise_huge_pages(const_cast<std::uint8_t*>(out.data()), out.capacity()); }

bool all_zero(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

// An octal number field as tar writers make them: optional leading spaces,
// at least one octal digit, then only NULs or spaces to the field's end.
std::optional<std::uint64_t> parse_octal(const std::uint8_t* field, std::size_t width) {
  std::size_t i = 0;
  while (i < width && field[i] == ' ') ++i;
  std::size_t first = i;
  std::uint64_t value = 0;
  for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
    if (value > (UINT64_MAX >> 3)) return std::nullopt;
    value = value << 3 | static_cast<std::uint64_t>(field[i] - '0');
  }
  if (i == first) return std::nullopt;
  for (; i < width; ++i)
    if (field[i] != 0 && field[i] != ' ') return std::nullopt;
  return value;
}

// The stored checksum must equal the sum of the header's bytes with the
// checksum field counted as spaces, as unsigned bytes or (as some old
// writers did) as signed ones.
bool checksum_ok(const std::uint8_t* h) {
  auto stored = parse_octal(h + kSumOff, kSumLen);
  if (!stored) return false;
  // The whole block is summed in one plain loop (which the compiler makes
  // wide), then the checksum field is counted as spaces instead. A block's
  // sums fit 32 bits.
  std::uint32_t unsigned_sum = 0;
  std::int32_t signed_sum = 0;
  for (std::size_t i = 0; i < kTarBlock; ++i) {
    unsigned_sum += h[i];
    signed_sum += static_cast<std::int8_t>(h[i]);
  }
  for (std::size_t i = kSumOff; i < kSumOff + kSumLen; ++i) {
    unsigned_sum = unsigned_sum - h[i] + ' ';
    signed_sum = signed_sum - static_cast<std::int8_t>(h[i]) + ' ';
  }
  return *stored == unsigned_sum || static_cast<std::int64_t>(*stored) == signed_sum;
}

std::string field_text(const std::uint8_t* field, std::size_t width) {
  const auto* end = static_cast<const std::uint8_t*>(std::memchr(field, 0, width));
  std::size_t n = end ? static_cast<std::size_t>(end - field) : width;
  return std::string(reinterpret_cast<const char*>(field), n);
}

// The path a header names by itself: the POSIX prefix (when the magic says
// ustar) and the name field.
std::string header_path(const std::uint8_t* h) {
  std::string name = field_text(h + kNameOff, kNameLen);
  if (std::memcmp(h + kMagicOff, "ustar", 6) == 0) {
    std::string prefix = field_text(h + kPrefixOff, kPrefixLen);
    if (!prefix.empty()) return prefix + "/" + name;
  }
  return name;
}

// The keys of a pax extended header that the reader applies to its entry.
struct PaxValues {
  std::optional<std::string> path;
  std::optional<std::uint64_t> size;
};

// The "path" and "size" values of a pax extended header's records
// ("<len> key=value\n"). Malformed records, and a size that is not a decimal
// number, fail.
base::Expected<PaxValues, std::string> pax_values(std::string_view data) {
  static constexpr std::string_view kMalformed = "an extended header of the archive is malformed";
  std::optional<std::string> path;
  std::optional<std::uint64_t> size;
  std::size_t pos = 0;
  while (pos < data.size()) {
    std::size_t i = pos;
    std::uint64_t len = 0;
    for (; i < data.size() && data[i] >= '0' && data[i] <= '9'; ++i) {
      len = len * 10 + static_cast<std::uint64_t>(data[i] - '0');
      if (len > data.size()) return base::fail(std::string(kMalformed));
    }
    if (i == pos || i >= data.size() || data[i] != ' ') return base::fail(std::string(kMalformed));
    if (len < i - pos + 2 || len > data.size() - pos) return base::fail(std::string(kMalformed));
    std::string_view record = data.substr(i + 1, pos + len - (i + 1));  // key=value\n
    if (record.empty() || record.back() != '\n') return base::fail(std::string(kMalformed));
    record.remove_suffix(1);
    std::size_t eq = record.find('=');
    if (eq == std::string_view::npos) return base::fail(std::string(kMalformed));
    if (record.substr(0, eq) == "path") {
      // An empty value takes the key back: the header's own name applies.
      std::string_view value = record.substr(eq + 1);
      path = value.empty() ? std::nullopt : std::optional<std::string>(std::string(value));
    } else if (record.substr(0, eq) == "size") {
      std::string_view value = record.substr(eq + 1);
      if (value.empty()) {
        size.reset();  // the header's own size field applies
      } else {
        std::uint64_t n = 0;
        for (char c : value) {
          if (c < '0' || c > '9' || n > (UINT64_MAX - 9) / 10) return base::fail(std::string(kMalformed));
          n = n * 10 + static_cast<std::uint64_t>(c - '0');
        }
        size = n;
      }
    }
    pos += len;
  }
  return PaxValues{std::move(path), size};
}

}  // namespace

std::size_t tar_entry_size(std::string_view path, std::size_t size) {
  std::size_t total = kTarBlock + padded(size);
  if (path.size() > kNameLen && ustar_split(path) == std::string_view::npos)
    total += kTarBlock + padded(path.size() + 1);
  return total;
}

base::Expected<void, std::string> TarWriter::add_file(std::string_view path, std::span<const std::uint8_t> bytes) {
  if (path.empty()) return base::fail(std::string("an archive entry has an empty path"));
  if (path.find('\0') != std::string_view::npos)
    return base::fail(std::string("an archive entry path holds a NUL byte"));
  if (bytes.size() > kMaxSize) return base::fail(std::string("a file is too large for the archive"));

  std::string_view name = path, prefix;
  if (path.size() > kNameLen) {
    std::size_t slash = ustar_split(path);
    if (slash != std::string_view::npos) {
      prefix = path.substr(0, slash);
      name = path.substr(slash + 1);
    } else {
      // GNU long name: the full path and a NUL as the data of an "L" entry;
      // the real header keeps the first 100 bytes for readers without it.
      std::uint8_t h[kTarBlock];
      put_header(h, kLongLinkName, {}, path.size() + 1, 'L');
      append(out_, h, kTarBlock);
      append(out_, reinterpret_cast<const std::uint8_t*>(path.data()), path.size());
      append_zeros(out_, padded(path.size() + 1) - path.size());  // the NUL and the padding
      name = path.substr(0, kNameLen);
    }
  }
  append_entry(out_, name, prefix, '0', bytes);
  return {};
}

void TarWriter::finish() { append_zeros(out_, kTarEndSize); }

base::Result<base::SecureBytes> tar_of_entries(std::span<const TarItem> entries) {
  std::size_t total = kTarEndSize;
  for (const auto& e : entries) total += tar_entry_size(e.path, e.bytes.size());
  base::SecureBytes out;
  out.reserve(total);
  advise_huge_pages(out);
  TarWriter writer(out);
  for (const auto& e : entries) {
    auto added = writer.add_file(e.path, e.bytes);
    if (!added) return base::fail(base::encryption_error(added.error()));
  }
  writer.finish();
  return out;
}

// ---------------------------------------------------------------------------

namespace {
constexpr std::string_view kCutEntry = "the archive ends in the middle of an entry";
}

TarReader::TarReader(base::ByteReader& in) : in_(in), buf_(kReadBuffer) {}

base::Expected<std::size_t, std::string> TarReader::fill(std::uint8_t* dst, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    if (pos_ < len_) {
      std::size_t k = std::min(n - got, len_ - pos_);
      std::memcpy(dst + got, buf_.data() + pos_, k);
      pos_ += k;
      got += k;
      continue;
    }
    if (eof_) break;
    std::size_t want = n - got;
    // Large reads go straight into the destination, small ones through the buffer.
    std::span<std::uint8_t> target = want >= buf_.size() ? std::span<std::uint8_t>(dst + got, want)
                                                         : std::span<std::uint8_t>(buf_);
    auto r = in_.read(target);
    if (!r) return base::fail(std::move(r.error()));
    if (*r > target.size()) return base::fail(std::string("the stream gave more bytes than asked for"));
    if (*r == 0) {
      eof_ = true;
      break;
    }
    if (target.data() == buf_.data()) {
      pos_ = 0;
      len_ = *r;
    } else {
      got += *r;
    }
  }
  return got;
}

base::Expected<void, std::string> TarReader::read_exact(std::uint8_t* dst, std::size_t n) {
  auto got = fill(dst, n);
  if (!got) return base::fail(std::move(got.error()));
  if (*got < n) return base::fail(std::string(kCutEntry));
  return {};
}

base::Expected<void, std::string> TarReader::skip(std::uint64_t n) {
  while (n > 0) {
    if (pos_ == len_) {
      if (eof_) return base::fail(std::string(kCutEntry));
      auto r = in_.read(buf_);
      if (!r) return base::fail(std::move(r.error()));
      if (*r > buf_.size()) return base::fail(std::string("the stream gave more bytes than asked for"));
      if (*r == 0) {
        eof_ = true;
        continue;
      }
      pos_ = 0;
      len_ = *r;
    }
    std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, len_ - pos_));
    pos_ += k;
    n -= k;
  }
  return {};
}

base::Expected<void, std::string> TarReader::drain() {
  pos_ = len_ = 0;
  while (!eof_) {
    auto r = in_.read(buf_);
    if (!r) return base::fail(std::move(r.error()));
    if (*r == 0) eof_ = true;
  }
  return {};
}

base::Expected<void, std::string> TarReader::finish_entry() {
  std::uint64_t rest = remaining_ + padding_;
  remaining_ = padding_ = 0;
  return skip(rest);
}

base::Expected<std::size_t, std::string> TarReader::read_content(std::span<std::uint8_t> out) {
  if (failed_) return base::fail(*failed_);
  std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), remaining_));
  if (n == 0) return std::size_t{0};
  auto r = read_exact(out.data(), n);
  if (!r) {
    failed_ = r.error();
    return base::fail(std::move(r.error()));
  }
  remaining_ -= n;
  return n;
}

base::Expected<std::optional<TarFile>, std::string> TarReader::next() {
  auto header = next_header();
  if (!header) return base::fail(std::move(header.error()));
  if (!*header) return std::optional<TarFile>();
  // Contents into a buffer that grows only as bytes arrive, so a size field
  // that lies cannot make it allocate more than the stream holds.
  TarFile file{std::move((*header)->path), {}};
  constexpr std::uint64_t kFirstChunk = 64 * 1024;
  const std::uint64_t size = (*header)->size;
  while (file.bytes.size() < size) {
    std::uint64_t have = file.bytes.size();
    std::uint64_t next_size = std::min<std::uint64_t>(size, std::max<std::uint64_t>(kFirstChunk, 2 * have));
    file.bytes.resize(static_cast<std::size_t>(next_size));
    auto r = read_content(std::span<std::uint8_t>(file.bytes.data() + have, static_cast<std::size_t>(next_size - have)));
    if (!r) return base::fail(std::move(r.error()));
  }
  return std::optional<TarFile>(std::move(file));
}

base::Expected<std::optional<TarReader::Header>, std::string> TarReader::next_header() {
  if (failed_) return base::fail(*failed_);
  if (done_) return std::optional<Header>();
  auto failure = [this](std::string text) -> base::Expected<std::optional<Header>, std::string> {
    failed_ = text;
    return base::fail(std::move(text));
  };
  if (auto finished = finish_entry(); !finished) return failure(std::move(finished.error()));

  // Contents of a long-name or extended header into a buffer that grows
  // only as bytes arrive.
  auto read_data = [this](std::uint64_t size, base::SecureBytes& data) -> base::Expected<void, std::string> {
    constexpr std::uint64_t kFirstChunk = 64 * 1024;
    while (data.size() < size) {
      std::uint64_t have = data.size();
      std::uint64_t next_size = std::min<std::uint64_t>(size, std::max<std::uint64_t>(kFirstChunk, 2 * have));
      data.resize(static_cast<std::size_t>(next_size));
      auto r = read_exact(data.data() + have, static_cast<std::size_t>(next_size - have));
      if (!r) return r;
    }
    return skip(padded(size) - size);
  };

  std::optional<std::string> long_name;
  std::optional<PaxValues> pax;  // set once a pax header was seen
  base::SecureBytes header(kTarBlock);
  while (true) {
    auto got = fill(header.data(), kTarBlock);
    if (!got) return failure(std::move(got.error()));
    if (*got == 0) return failure("the archive ends without its end marker");
    if (*got < kTarBlock) return failure("the archive ends in the middle of a header");

    if (all_zero(header.data(), kTarBlock)) {
      auto second = fill(header.data(), kTarBlock);
      if (!second) return failure(std::move(second.error()));
      if (*second < kTarBlock) return failure("the archive's end marker is cut short");
      if (!all_zero(header.data(), kTarBlock)) return failure("the archive holds a lone zero block");
      if (long_name || pax) return failure("a long-name or extended header of the archive has no entry after it");
      auto drained = drain();
      if (!drained) return failure(std::move(drained.error()));
      done_ = true;
      return std::optional<Header>();
    }

    const std::uint8_t* h = header.data();
    if (!checksum_ok(h)) return failure("an archive header has a wrong checksum");
    auto size = parse_octal(h + kSizeOff, kSizeLen);
    if (!size) return failure("an archive header has a size that is not an octal number");
    char type = static_cast<char>(h[kTypeOff]);
    // A pax "size" overrides the header's size field of the entry it belongs to.
    if (type != 'x' && type != 'L' && type != 'K' && pax && pax->size) size = *pax->size;

    if (type == 'K') {
      // A GNU long link target: it belongs to the same entry as a long name
      // before it, which stays pending.
      auto r = skip(padded(*size));
      if (!r) return failure(std::move(r.error()));
      continue;
    }

    if (type == 'L' || type == 'x') {
      if (type == 'L' ? long_name.has_value() : pax.has_value())
        return failure("an archive entry has two headers of the same kind");
      base::SecureBytes data;
      auto r = read_data(*size, data);
      if (!r) return failure(std::move(r.error()));
      std::string_view text = base::as_text(data);
      if (type == 'L') {
        long_name = std::string(text.substr(0, text.find('\0')));
      } else {
        auto p = pax_values(text);
        if (!p) return failure(std::move(p.error()));
        pax = std::move(*p);
      }
      continue;
    }

    if (type == '0' || type == '\0') {
      Header entry;
      if (pax && pax->path) entry.path = std::move(*pax->path);
      else if (long_name) entry.path = std::move(*long_name);
      else entry.path = header_path(h);
      entry.size = *size;
      remaining_ = *size;
      padding_ = padded(*size) - *size;
      return std::optional<Header>(std::move(entry));
    }

    // Folders, links, devices, global headers and the rest: skipped with
    // whatever long name or extended header belonged to them.
    auto r = skip(padded(*size));
    if (!r) return failure(std::move(r.error()));
    long_name.reset();
    pax.reset();
  }
}

}  // namespace quen::formats
