/*
 * Turns the host's record of the open settings file into listing text: a header line, then one
 * line per query.
 */
#include "settings_listing.h"

#include "host/console_services.h"
#include "util/strings.h"

namespace hst {

std::string describeSettingsFile(std::string* error) {
  const host::SettingsFile file = host::settingsFile();
  *error = file.error;
  // The error is stored before this return, so it reaches the caller either way.
  if (!file.open) return "settings none\n";
  std::string out = "settings " + file.path + (file.readOnly ? " (read-only)" : " (writable)") +
                    (file.damaged ? " (damaged)" : "") + "\n";
  for (const host::SettingsFile::Query& query : file.queries)
    out += std::to_string(query.id) + " " + util::quotedText(query.name) +
           " tags=" + std::to_string(query.tags) + "\n";
  return out;
}

}  // namespace hst
