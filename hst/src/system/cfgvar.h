// Configuration variables: the host's named settings (CX_PICKATTR, CX_HST, ...), read by plug-ins through
// hstSystem_getCfgVar and by the host's own families (file search paths) through the functions below.
//
// The table is filled from the process environment at first use: every variable whose name starts with "CX_".
// CX_HST defaults to the current working folder when the environment does not set it. The console and tests
// change the table with setCfgVar / unsetCfgVar; the environment itself is never written.
#pragma once

#include <string>

namespace hst::system {

// Defines `name` as `value` (an empty value is still defined), replacing an earlier value.
void setCfgVar(const std::string& name, const std::string& value);

// Removes `name`; afterwards it is undefined until set again or until resetCfgVars re-reads the environment.
void unsetCfgVar(const std::string& name);

// The value of `name` in *value (when value is not null). Returns false when it is undefined.
bool lookupCfgVar(const std::string& name, std::string* value);

// Forgets every change and re-reads the process environment (with the CX_HST default).
void resetCfgVars();

}  // namespace hst::system
