// The page's files (hst/console/page/), compiled in by CMake so that the program serves them as they are:
// no build step, nothing fetched when the page runs.
#pragma once

namespace hst::page {

extern const char kIndexHtml[];
extern const char kPageJs[];
extern const char kPageCss[];

}  // namespace hst::page
