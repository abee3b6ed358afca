/*
 * Turns a requested path into a page file and its headers. serve_page_file strips and decodes the
 * path, tries a fixed series of keys that ends with the start page, and takes the bytes of the
 * first key the table contains. HTML bytes are then passed through utf8_lossy and given a policy
 * header, and content_type looks at the final bytes before it falls back on the extension.
 */
#include "app/shell/serve_page_file.h"

#include <algorithm>
#include <cctype>
#include <span>

#include "core/base/utf8_lossy.h"

namespace quen::shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX becomes its byte; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound keeps both digits inside the text, so the "%4" at the end of "%zz%4" stays as it
    // is.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      // Skipping the digits means a text is decoded only once: "%2E" gives "." (2 x 16 + 14 = 46),
      // while "%252E" gives "%2E".
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool starts_with_ignoring_case(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  if (bytes.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(bytes[i]) != std::tolower(static_cast<unsigned char>(prefix[i]))) return false;
  return true;
}

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                                                     [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::string content_type(std::span<const std::uint8_t> bytes, std::string_view path) {
  // The signature comes first because the start page is also served for paths like
  // "/assets/nope.js", whose extension would give the wrong type.
  if (starts_with_ignoring_case(bytes, "<!doctype html")) return "text/html";
  if (starts_with(bytes, "wOF2") || starts_with(bytes, "wOFF")) return "application/font-woff";
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  if (ext == ".js") return "text/javascript";
  if (ext == ".css") return "text/css";
  if (ext == ".svg") return "image/svg+xml";
  return "text/html";  // .html, any other extension and none
}

}  // namespace

std::optional<PageResponse> serve_page_file(const Context& context, std::string_view requested_path) {
  // Only one slash goes, and before decoding, so an encoded slash at the end survives this step.
  if (requested_path.ends_with('/')) requested_path.remove_suffix(1);
  std::string path = base::utf8_lossy(percent_decode(requested_path));
  if (path.empty()) path = "index.html";
  else if (path.front() == '/') path.erase(0, 1);

  const PageFileTable& table = context.page_files;
  std::string key;
  // "/index" finds "/index.html" through the second candidate; an unknown path reaches the last.
  for (const std::string& candidate : {"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                       std::string("/index.html")}) {
    if (table.contains(candidate)) {
      key = candidate;
      break;
    }
  }
  if (key.empty()) return std::nullopt;

  PageResponse response;
  response.key = key;
  // The key passed contains above, so lookup has a value here.
  response.bytes = std::move(*table.lookup(key));
  if (key.ends_with(".html")) {
    const std::string text = base::utf8_lossy(
        std::string_view(reinterpret_cast<const char*>(response.bytes.data()), response.bytes.size()));
    response.bytes.assign(text.begin(), text.end());
    const auto hashes = table.page_hashes(key);
    response.content_security_policy = context.policy.header(hashes ? *hashes : std::vector<std::string>{});
  }
  response.content_type = content_type(response.bytes, path);
  return response;
}

}  // namespace quen::shell
