/*
 * Joins the recorded list with a look at the disk, place by place. Whether a place can be reached
 * is asked once and handed to its sets, so they all follow the same answer, and the size is
 * measured only then. Nothing is written or kept between calls.
 */
#include "core/backup/backup_status.h"

#include "core/backup/backup_paths.h"

namespace quen::backup {
namespace {

namespace fs = std::filesystem;

}  // namespace

std::optional<std::string> last_passed_test(const std::vector<SetRecord>& sets) {
  std::optional<std::string> last;
  for (const SetRecord& set : sets) {
    // Compares text, which follows time as long as the times share one UTC form: "2026-02-03T…" is
    // greater than "2026-02-01T…".
    if (set.passed && (!last || set.tested > *last)) last = set.tested;
  }
  return last;
}

SetStatus set_with_presence(const SetRecord& set, const fs::path& folder, bool reachable,
                            platform::FileSystem& file_system) {
  bool present = true;
  // The name is checked before the join, so "../outside" never reaches the disk.
  if (reachable) present = is_one_component(set.name) && file_system.is_folder(folder / set.name);
  return SetStatus{set.name, set.made, set.tested, set.passed, set.problems, present};
}

std::uint64_t folder_size(const fs::path& folder, platform::FileSystem& file_system) {
  std::uint64_t total = 0;
  std::vector<fs::path> to_visit{folder};
  while (!to_visit.empty()) {
    const fs::path next = std::move(to_visit.back());
    to_visit.pop_back();
    auto entries = file_system.list_entries(next);
    if (!entries) continue;
    for (const platform::FolderEntry& entry : *entries) {
      // A link is not of kind folder, so one pointing back up cannot make the walk endless.
      if (entry.kind == platform::EntryKind::folder) {
        to_visit.push_back(next / entry.name);
      } else {
        total += entry.size;
      }
    }
  }
  return total;
}

PlaceStatus place_status(const Place& place, platform::FileSystem& file_system) {
  const fs::path folder(place.folder);
  PlaceStatus status;
  status.folder = place.folder;
  status.reachable = file_system.is_folder(folder);
  status.last_tested = last_passed_test(place.sets);
  for (const SetRecord& set : place.sets) {
    status.sets.push_back(set_with_presence(set, folder, status.reachable, file_system));
  }
  if (status.reachable) status.size = folder_size(folder, file_system);
  return status;
}

BackupStatus backup_places_status(const List& list, platform::FileSystem& file_system) {
  BackupStatus status;
  for (const Place& place : list.places) {
    PlaceStatus p = place_status(place, file_system);
    bool good = false;
    // One good set is enough, and three in one place still add one copy.
    for (const SetStatus& set : p.sets) good = good || (set.present && set.passed);
    if (good) ++status.copies;
    status.places.push_back(std::move(p));
  }
  return status;
}

}  // namespace quen::backup
