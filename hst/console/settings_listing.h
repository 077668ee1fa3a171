// The console's QUERIES listing: the settings file that the plug-in has open (the handle in its published
// mode record) and the saved queries in it.
#pragma once

#include <string>

namespace hst {

// "settings <path> (read-only)|(writable)" or "settings none", then one line per saved query in the order of
// their resource ids: `<id> "<name>" tags=<number of tag criteria>`.
std::string describeSettingsFile();

}  // namespace hst
