// The console's QUERIES listing: the settings file that the plug-in has open (the handle in its published
// mode record) and the saved queries in it.
#pragma once

#include <string>

namespace hst {

// "settings <path> (read-only)|(writable)" or "settings none", then one line per saved query in the order of
// their resource ids: `<id> "<name>" tags=<number of tag criteria>`. When the file cannot be read, the
// listing stops at the query it could not read and *error reads "<path>: <place>: <what>" (the place is the
// saved queries as a whole, or one query or its tag criteria by resource id); otherwise *error is empty.
std::string describeSettingsFile(std::string* error);

}  // namespace hst
