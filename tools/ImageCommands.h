// The fixed commands of the command-line host, kept beside the script
// runner: `info`, `convert` and `demo`, each driving NSImageQRX through the
// host as host code would.
#pragma once

#include <host/Host.h>

#include <string>
#include <vector>

namespace tools {

// 0 on success, 1 on failure (reported on standard error), 2 for arguments
// the command does not take.
int Info(host::Host& h, const std::string& path);
int Convert(host::Host& h, const std::vector<std::string>& args);
int Demo(host::Host& h, const std::string& folder);

}  // namespace tools
