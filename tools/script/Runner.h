// Running a script as the command-line host does: the host configured as
// one kind of host, the companion and the plugin loaded, the script parsed
// and run, its errors reported in a person's terms, and the reference
// ledger checked afterwards on request.
#pragma once

#include "Diagnostics.h"
#include "Interpreter.h"

#include <host/Host.h>

#include <iosfwd>
#include <optional>
#include <string>

namespace script {

struct HostSettings {
  std::optional<double> version = host::Config{}.version;  // --host-version
  bool console = false;                                    // --console: a console application
  bool olderSystem = false;                                // --older-system: no newer-system library
  bool noCompanion = false;                                // --no-companion
  bool checkReferences = false;                            // --check-references
};

// Configures the host and loads what the settings ask for from `libDir`.
// False, with the reason written to `err`, when something cannot be loaded.
bool StartHost(const HostSettings& settings, const std::string& libDir, std::ostream& err);

// Parses and runs the script. Gives the exit code: the Quit code, 0 at the
// end of the script, 1 for a syntax error, an error of the script or an
// exception no Try caught (each written to `err`). With checkReferences, the
// ledger's report follows, and a leak or fault makes a 0 a 1.
int RunSource(const Source& source, const RunOptions& options, bool checkReferences, std::ostream& out,
              std::ostream& err);

// The ledger's report on the values made since `since`: a line saying all
// were given back (true), or what is still alive and each fault (false).
bool ReportReferences(const host::Ledger::Mark& since, std::ostream& err);

// Prints every registered class (or the one named) with its members as
// their declarations. 1 for an unknown class name.
int ListClasses(const std::string& className, std::ostream& out, std::ostream& err);

}  // namespace script
