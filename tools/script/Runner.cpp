/*
 * Brings the host up and runs one script in it, turning how the script ended into an exit code and
 * a message. StartHost must have succeeded before RunSource if the script needs the plugin's
 * classes. RunSource marks the reference ledger, lets Run parse and interpret, and then reports on
 * what was made since that mark. Everything works on the one host that Host::get() returns, so its
 * settings and plugins last from one script to the next.
 */
#include "Runner.h"

#include "Lexer.h"
#include "Parser.h"

#include <dlfcn.h>

#include <ostream>

namespace script {

bool StartHost(const HostSettings& settings, const std::string& libDir, std::ostream& err) {
  host::Host& h = host::Host::get();
  host::Config config;
  config.version = settings.version;
  config.app = settings.console ? host::AppKind::Console : host::AppKind::Desktop;
  std::string why;
  if (!h.reset(config, &why)) {
    err << "qrx_host: cannot configure the host: " << why << '\n';
    return false;
  }
  // A newer system offers its library to every module loaded after it.
  if (!settings.olderSystem) {
    const std::string newer = libDir + "/libplatform_newer.so";
    // RTLD_GLOBAL makes its symbols visible to the plugins loaded below, so this has to come
    // before them. RTLD_NOW makes an unresolved symbol fail here and not at a later call.
    if (!dlopen(newer.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
      err << "qrx_host: cannot load " << newer << ": " << dlerror() << '\n';
      return false;
    }
  }
  std::vector<std::string> plugins;
  // The order of the list is the load order: the companion, when wanted, is in place before the
  // plugin.
  if (!settings.noCompanion) plugins.push_back("QRXCompanion.so");
  plugins.push_back("NSImageQRX.so");
  for (const std::string& file : plugins) {
    const host::LoadResult r = h.loadPlugin(libDir + "/" + file);
    if (!r.ok) {
      err << "qrx_host: cannot load " << file << ": " << r.error << '\n';
      return false;
    }
  }
  return true;
}

namespace {

std::string ExceptionMessage(host::Host& h, const ScriptRaise& raised) {
  const host::CallResult m = h.get(raised.exception, "Message");
  // A Message that cannot be read, raises in turn or is not a string counts as empty, and the
  // report then names the class alone.
  if (!m.ok() || m.raised() || m.value().kind() != host::Value::Kind::String) return {};
  return m.value().asString();
}

int Run(const Source& source, const RunOptions& options, std::ostream& out, std::ostream& err) {
  host::Host& h = host::Host::get();
  Program program;
  try {
    program = Parse(Tokenize(source.text()));
  } catch (const ScriptError& e) {
    err << source.describe(e.pos(), std::string("syntax error: ") + e.what()) << '\n';
    return 1;
  }
  // Where the failing statement was, for failures that carry no place.
  Pos at;
  try {
    Interpreter interpreter(h, source, program, options, out);
    try {
      interpreter.run();
      return 0;
    } catch (...) {
      // The interpreter is destroyed before the outer handlers run, so its position is copied
      // here. Flushing puts the script's own output ahead of the error message.
      at = interpreter.statementPos();
      out.flush();
      throw;
    }
  } catch (const ScriptQuit& q) {
    return q.code;
  } catch (const ScriptError& e) {
    err << source.describe(e.pos(), std::string("error: ") + e.what()) << CalledFrom(source, e.callers())
        << '\n';
  } catch (const ScriptRaise& raised) {
    const std::string message = ExceptionMessage(h, raised);
    err << source.describe(raised.pos, "uncaught " + h.className(raised.exception) +
                                           (message.empty() ? std::string() : ": " + message))
        << CalledFrom(source, raised.callers) << '\n';
  } catch (const std::bad_alloc&) {
    // bad_alloc is itself a std::exception, so its handler has to precede the general one.
    err << source.describe(at, "error: the script ran out of memory") << '\n';
  } catch (const std::exception& e) {
    err << source.describe(at, std::string("error: ") + e.what()) << '\n';
  }
  return 1;
}

}  // namespace

bool ReportReferences(const host::Ledger::Mark& since, std::ostream& err) {
  const host::Ledger& ledger = host::Host::get().ledger();
  const std::vector<std::string> leaks = ledger.leakedSince(since);
  const std::vector<std::string> faults = ledger.faultsSince(since);
  if (leaks.empty() && faults.empty()) {
    err << "references: every value the script made was given back\n";
    return true;
  }
  err << "references: " << leaks.size() << " value(s) left alive, " << faults.size() << " fault(s)\n";
  for (const std::string& l : leaks)
    err << "  alive: " << l << '\n';
  for (const std::string& f : faults)
    err << "  fault: " << f << '\n';
  return false;
}

int RunSource(const Source& source, const RunOptions& options, bool checkReferences, std::ostream& out,
              std::ostream& err) {
  // Taken before parsing; by the time of the report Run has returned and its interpreter is gone.
  const host::Ledger::Mark mark = host::Host::get().ledger().mark();
  const int rc = Run(source, options, out, err);
  out.flush();
  if (!checkReferences || ReportReferences(mark, err)) return rc;
  // A failed check only replaces success: a script that quit with 3 still gives 3.
  return rc == 0 ? 1 : rc;
}

}  // namespace script
