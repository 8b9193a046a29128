// The script runner's lexer and parser under libFuzzer: any text gives a
// program or a ScriptError whose message can be shown, never a crash or an
// exhausted stack.
#include <script/Diagnostics.h>
#include <script/Lexer.h>
#include <script/Parser.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;  // scripts are small; long inputs only slow the search
  const script::Source source("fuzz.xojo_script", std::string(reinterpret_cast<const char*>(data), size));
  try {
    script::Parse(script::Tokenize(source.text()));
  } catch (const script::ScriptError& e) {
    (void)source.describe(e.pos(), e.what());
  }
  return 0;
}
