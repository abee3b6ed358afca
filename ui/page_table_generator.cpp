// Build step: reads the page build's output folder, refuses it unless it is
// exactly what the page table expects, and writes the compressed blob and the
// table source. Usage: page_table_generator <output folder> <blob> <source>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "ui/page_build/page_build.h"
#include "ui/page_build/page_table.h"

namespace {

int refuse(const std::string& message) {
  std::fprintf(stderr, "page_table_generator: %s\n", message.c_str());
  return 1;
}

// Writes beside the final name, then renames, so an interrupted build never
// leaves a half-written output that looks up to date.
quen::platform::IoStatus replace_file(const quen::platform::Path& path, std::span<const std::uint8_t> bytes) {
  const quen::platform::Path temporary = path.string() + ".tmp";
  auto written = quen::platform::write_file_durably(temporary, bytes);
  if (!written) return written;
  return quen::platform::rename_file(temporary, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return refuse("usage: page_table_generator <output folder> <blob> <source>");
  const quen::platform::Path folder = argv[1];
  const quen::platform::Path blob_path = argv[2];
  const quen::platform::Path source_path = argv[3];

  auto files = quen::page_build::read_output_folder(folder);
  if (!files) return refuse(files.error());
  auto build = quen::page_build::check_build(std::move(*files));
  if (!build) return refuse(folder.string() + ": " + build.error());
  auto table = quen::page_build::make_page_table(*build, blob_path.string());
  if (!table) return refuse(table.error());

  if (auto written = replace_file(blob_path, table->blob); !written)
    return refuse("cannot write " + blob_path.string() + ": " + written.error().message());
  const std::string_view source = table->source;
  const std::span<const std::uint8_t> source_bytes(reinterpret_cast<const std::uint8_t*>(source.data()), source.size());
  if (auto written = replace_file(source_path, source_bytes); !written)
    return refuse("cannot write " + source_path.string() + ": " + written.error().message());
  return 0;
}
