// The host functions a script can call by name: text (Str, Val, Format, Len,
// Left, Mid, ...), numbers, Ubound, files (ReadFile, WriteFile,
// GetFolderItem), Args and System.Microseconds.
#include "Interpreter.h"

#include "TextFunctions.h"

#include <sys/stat.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace script {

namespace {

using Args = std::vector<Value>;

// Each helper calls this first, which is what lets it index its arguments afterwards. Both bounds
// are inclusive: Mid with one argument reports "Mid takes 2 to 3 argument(s), not 1". Wrong counts
// and types throw ScriptError, while failures that depend on files, memory or array bounds go
// through Interpreter::raise with an exception class name.
void Count(const Args& a, std::size_t min, std::size_t max, const char* name, Pos pos) {
  if (a.size() < min || a.size() > max) {
    const std::string n =
        min == max ? std::to_string(min) : std::to_string(min) + " to " + std::to_string(max);
    throw ScriptError(pos,
                      std::string(name) + " takes " + n + " argument(s), not " + std::to_string(a.size()));
  }
}

// Nothing is converted: a number is refused until the script turns it into text with Str. The
// result refers to the text held by the argument, so it must not outlive the argument list.
// Messages count arguments from 1, though i starts at 0.
const std::string& StringArg(Interpreter& in, const Args& a, std::size_t i, const char* name, Pos pos) {
  if (a[i].kind() != Value::Kind::String)
    throw ScriptError(pos, "type mismatch: argument " + std::to_string(i + 1) + " of " + name +
                               " must be a String, not " + in.describe(a[i]));
  return a[i].asString();
}

// Integers are accepted and widened to double, so those beyond 2^53 in magnitude may be rounded.
double NumberArg(Interpreter& in, const Args& a, std::size_t i, const char* name, Pos pos) {
  if (!a[i].isNumber())
    throw ScriptError(pos, "type mismatch: argument " + std::to_string(i + 1) + " of " + name +
                               " must be a number, not " + in.describe(a[i]));
  return a[i].asDouble();
}

// A Real is refused even when it has a whole value such as 2.0, so no helper rounds a position or
// count silently.
std::int64_t IntegerArg(Interpreter& in, const Args& a, std::size_t i, const char* name, Pos pos) {
  if (a[i].kind() != Value::Kind::Integer)
    throw ScriptError(pos, "type mismatch: argument " + std::to_string(i + 1) + " of " + name +
                               " must be an Integer, not " + in.describe(a[i]));
  return a[i].asInteger();
}

// Keeps a negative count from turning into a huge unsigned one: -1 would otherwise become
// 18446744073709551615, while here it means no characters.
std::size_t NonNegative(std::int64_t v) {
  return v < 0 ? 0 : static_cast<std::size_t>(v);
}

// --- text ---
Value Str(Interpreter& in, Args& a, Pos pos) {
  Count(a, 1, 1, "Str", pos);
  return Value::string(in.text(a[0], "Str", pos));
}
Value Val(Interpreter& in, Args& a, Pos pos) {
  Count(a, 1, 1, "Val", pos);
  // The result is a Real even for text such as "12".
  return Value::real(ParseVal(StringArg(in, a, 0, "Val", pos)));
}
Value Format(Interpreter& in, Args& a, Pos pos) {
  Count(a, 2, 2, "Format", pos);
  return Value::string(FormatNumber(NumberArg(in, a, 0, "Format", pos), StringArg(in, a, 1, "Format", pos)));
}
Value Len(Interpreter& in, Args& a, Pos pos) {
  Count(a, 1, 1, "Len", pos);
  return Value::integer(static_cast<std::int64_t>(CharacterCount(StringArg(in, a, 0, "Len", pos))));
}
Value Left(Interpreter& in, Args& a, Pos pos) {
  Count(a, 2, 2, "Left", pos);
  return Value::string(
      Characters(StringArg(in, a, 0, "Left", pos), 0, NonNegative(IntegerArg(in, a, 1, "Left", pos))));
}
Value Right(Interpreter& in, Args& a, Pos pos) {
  Count(a, 2, 2, "Right", pos);
  const std::string& s = StringArg(in, a, 0, "Right", pos);
  // The count is cut to the length of the text because the subtraction below is unsigned and would
  // wrap. Right("abc", 5) gives n = 3 and starts at 0; Right("abcde", 2) starts at 3.
  const std::size_t n = std::min(NonNegative(IntegerArg(in, a, 1, "Right", pos)), CharacterCount(s));
  return Value::string(Characters(s, CharacterCount(s) - n, n));
}
Value Mid(Interpreter& in, Args& a, Pos pos) {
  Count(a, 2, 3, "Mid", pos);
  const std::string& s = StringArg(in, a, 0, "Mid", pos);
  const std::int64_t start = IntegerArg(in, a, 1, "Mid", pos);  // 1-based
  // Without a length the byte count stands in for "the rest", as a text never has more characters
  // than bytes.
  const std::size_t length = a.size() == 3 ? NonNegative(IntegerArg(in, a, 2, "Mid", pos)) : s.size();
  // A start below 1 gives an empty text, whatever the length, and keeps start - 1 from wrapping
  // below. Mid("hello", 2, 3) takes three characters from index 1, "ell".
  if (start < 1) return Value::string({});
  return Value::string(Characters(s, static_cast<std::size_t>(start - 1), length));
}
Value InStr(Interpreter& in, Args& a, Pos pos) {
  Count(a, 2, 3, "InStr", pos);
  // The optional start comes before the texts, so with three arguments both texts move up by one
  // place.
  const std::size_t first = a.size() == 3 ? 1 : 0;
  const std::int64_t start = a.size() == 3 ? IntegerArg(in, a, 0, "InStr", pos) : 1;
  // Both texts are lowered, which makes the search ignore case. Offsets from here on belong to the
  // lowered copy, and the final count uses that same copy.
  const std::string s = Lowercase(StringArg(in, a, first, "InStr", pos));
  const std::string find = Lowercase(StringArg(in, a, first + 1, "InStr", pos));
  // Character positions, 1-based; 0 when not found.
  std::size_t byteStart = 0;
  // Turns the character start into a byte offset by stepping over start - 1 characters. A start
  // below 1 searches from the beginning, and one past the end stops at the end of the text.
  for (std::int64_t c = 1; c < start && byteStart < s.size(); ++c) {
    ++byteStart;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so they are passed together with its
    // first byte.
    while (byteStart < s.size() && (static_cast<unsigned char>(s[byteStart]) & 0xC0) == 0x80)
      ++byteStart;
  }
  const std::size_t at = s.find(find, byteStart);
  // An empty search text counts as not found, although find would report a match at byteStart.
  if (at == std::string::npos || find.empty()) return Value::integer(0);
  // The position counts from the beginning of the text, not from start. InStr(3, "abcabc", "A")
  // skips two bytes, finds byte 3 and returns 4.
  return Value::integer(static_cast<std::int64_t>(CharacterCount(std::string_view(s).substr(0, at))) + 1);
}
Value Uppercase(Interpreter& in, Args& a, Pos pos) {
  Count(a, 1, 1, "Uppercase", pos);
  std::string s = StringArg(in, a, 0, "Uppercase", pos);
  // Works byte by byte, so in the plain C locale only a to z change and the bytes of longer UTF-8
  // characters stay as they are. The cast to unsigned char is needed because toupper is undefined
  // for negative values other than EOF.
  for (char& c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return Value::string(std::move(s));
}
// The function has its own name because Lowercase is the shared text helper, which InStr and the
// helper table below also call.
Value LowercaseFn(Interpreter& in, Args& a, Pos pos) {
  Count(a, 1, 1, "Lowercase", pos);
  return Value::string(Lowercase(StringArg(in, a, 0, "Lowercase", pos)));
}
Value Trim(Interpreter& in, Args& a, Pos pos) {
  Count(a, 1, 1, "Trim", pos);
  const std::string& s = StringArg(in, a, 0, "Trim", pos);
  const std::size_t b = s.find_first_not_of(" \t\r\n");
  // Empty or all-blank text has no first character to keep, and substr would throw on npos. For "
  // ab " b is 2, the last kept index is 3 and the length is 2.
  if (b == std::string::npos) return Value::string({});
  return Value::string(s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1));
}
Value Chr(Interpreter& in, Args& a, Pos pos) {
  Count(a, 1, 1, "Chr", pos);
  const std::int64_t c = IntegerArg(in, a, 0, "Chr", pos);
  if (c < 0 || c > 0x10FFFF) throw ScriptError(pos, "Chr takes a code point from 0 to &h10FFFF");
  std::string s;
  const auto u = static_cast<std::uint32_t>(c);
  // Encodes the code point as UTF-8 in one to four bytes, six bits to each byte after the first.
  // &hE9 becomes C3 A9, &h20AC becomes E2 82 AC and &h1F600 becomes F0 9F 98 80. Code point 0
  // gives a text of one zero byte, not an empty one.
  if (u < 0x80) {
    s += static_cast<char>(u);
  } else if (u < 0x800) {
    s += static_cast<char>(0xC0 | (u >> 6));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    s += static_cast<char>(0xE0 | (u >> 12));
    s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (u >> 18));
    s += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  }
  return Value::string(std::move(s));
}

Value EndOfLine(Interpreter&, Args& a, Pos pos) {
  Count(a, 0, 0, "EndOfLine", pos);
  return Value::string("\n");
}

// --- numbers ---
template <double (*F)(double)>
Value Math(Interpreter& in, Args& a, Pos pos) {
  // Floor, Ceil, Round and Sqrt share this body through the template argument, which carries no
  // name, hence the general wording in messages. The result is built as a Real, so Floor(2.7)
  // cannot serve directly where IntegerArg is used.
  Count(a, 1, 1, "this function", pos);
  return Value::real(F(NumberArg(in, a, 0, "this function", pos)));
}
// The four small wrappers give Math a plain double(double) function to point to; the standard ones
// are overloaded.
double Floor(double d) {
  return std::floor(d);
}
double Ceil(double d) {
  return std::ceil(d);
}
// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
double Round(double d) {
  return std::round(d);
}
// A negative number gives NaN rather than an exception.
double Sqrt(double d) {
  return std::sqrt(d);
}
Value Abs(Interpreter& in, Args& a, Pos pos) {
  Count(a, 1, 1, "Abs", pos);
  // Integers stay Integers except for the smallest one, whose magnitude does not fit in 64 bits;
  // negating it would overflow, so it goes on to the Real result.
  if (a[0].kind() == Value::Kind::Integer && a[0].asInteger() != INT64_MIN)
    return Value::integer(a[0].asInteger() < 0 ? -a[0].asInteger() : a[0].asInteger());
  return Value::real(std::fabs(NumberArg(in, a, 0, "Abs", pos)));
}
template <bool kMax>
Value MinMax(Interpreter& in, Args& a, Pos pos) {
  Count(a, 2, 2, kMax ? "Max" : "Min", pos);
  // Reading both as numbers first also rejects other types before the kinds are compared.
  const double x = NumberArg(in, a, 0, "Max", pos), y = NumberArg(in, a, 1, "Max", pos);
  // Two Integers are compared as Integers and one of them is returned unchanged, which keeps
  // values beyond 2^53 exact. With a Real among them the result is a Real, so Max(2, 1.5) gives
  // 2.0.
  if (a[0].kind() == Value::Kind::Integer && a[1].kind() == Value::Kind::Integer)
    return (kMax ? a[0].asInteger() >= a[1].asInteger() : a[0].asInteger() <= a[1].asInteger()) ? a[0] : a[1];
  return Value::real(kMax ? std::max(x, y) : std::min(x, y));
}
Value Ubound(Interpreter& in, Args& a, Pos pos) {
  Count(a, 1, 1, "Ubound", pos);
  if (a[0].kind() != Value::Kind::Array)
    throw ScriptError(pos, "Ubound takes an array, not " + in.describe(a[0]));
  // The size is made signed before subtracting, so an empty array gives -1 and not a huge number.
  // Three items give 2.
  return Value::integer(static_cast<std::int64_t>(a[0].asArray()->items.size()) - 1);
}

// --- files and the host ---
Value ReadFile(Interpreter& in, Args& a, Pos pos) {
  Count(a, 1, 1, "ReadFile", pos);
  const std::string& path = StringArg(in, a, 0, "ReadFile", pos);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    in.raise("RuntimeException", "Cannot read " + path + ": " + std::strerror(errno), pos);
  // Opening a folder can succeed and then yield no bytes, which would pass for an empty file; a
  // pipe could block.
  if (!S_ISREG(st.st_mode))
    in.raise("RuntimeException", "Cannot read " + path + ": it is not a regular file", pos);
  std::ifstream file(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A file that exists but does not open reads as no bytes, so both the open state and read errors
  // are checked before the bytes are used.
  if (file.bad() || !file.is_open()) in.raise("RuntimeException", "Cannot read " + path, pos);
  host::ObjectRef block = in.host().memoryBlock(bytes);
  if (!block) in.raise("OutOfMemoryException", "There is not enough memory to read " + path, pos);
  return Value::object(host::Value(std::move(block)));
}

// Notes a written file for whoever shows the results: its absolute path,
// the script and the line of its own statement that wrote it (the call of
// the Sub that did, when one did).
void NoteOutput(Interpreter& in, const std::string& path) {
  if (in.options().manifestPath.empty()) return;
  std::error_code ec;
  // Normalising lets the results page, which compares these paths, see out/a.png and ./out/a.png
  // as one file.
  const std::filesystem::path full = std::filesystem::absolute(path, ec).lexically_normal();
  // Opened for appending, so lines from earlier writes and earlier scripts are kept.
  std::ofstream manifest(in.options().manifestPath, std::ios::app);
  manifest << (ec ? path : full.string()) << '\t' << in.source().path() << '\t' << in.topStatementPos().line
           << '\n';
}

Value WriteFile(Interpreter& in, Args& a, Pos pos) {
  Count(a, 2, 2, "WriteFile", pos);
  const std::string& path = StringArg(in, a, 0, "WriteFile", pos);
  // The data is gathered and its type checked before the file is opened, because opening
  // truncates: a call with nil or a wrong type leaves an existing file untouched.
  std::vector<std::uint8_t> bytes;
  if (a[1].kind() == Value::Kind::String) {
    // The bytes of the text are written as they are, without a terminator or a change of line
    // ends.
    bytes.assign(a[1].asString().begin(), a[1].asString().end());
  } else if (a[1].kind() == Value::Kind::Object && in.host().isA(a[1].asObject(), "MemoryBlock")) {
    bytes = in.host().bytes(a[1].asObject());
  } else if (a[1].isNil()) {
    in.raise("NilObjectException", "WriteFile was given no data for " + path, pos);
  } else {
    throw ScriptError(pos,
                      "type mismatch: WriteFile writes a MemoryBlock or a String, not " + in.describe(a[1]));
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) in.raise("RuntimeException", "Cannot write " + path + ": " + std::strerror(errno), pos);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so an error that shows only then, such as a full disk,
  // is caught by the check below. The manifest is told only after that check.
  file.close();
  if (!file) in.raise("RuntimeException", "Cannot write " + path, pos);
  NoteOutput(in, path);
  return {};
}

// The path is not tested for existence, so an item can be made for a file still to be written. A
// relative path is resolved against the current folder at the time of the call.
Value GetFolderItem(Interpreter& in, Args& a, Pos pos) {
  Count(a, 1, 1, "GetFolderItem", pos);
  const std::string& path = StringArg(in, a, 0, "GetFolderItem", pos);
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec).lexically_normal();
  return Value::object(host::Value(in.host().folderItem(ec ? path : full.string())));
}

Value ArgsFn(Interpreter& in, Args& a, Pos pos) {
  Count(a, 0, 1, "Args", pos);
  // A new array is filled on each call, so a script that changes the one it received does not
  // alter what the next call returns.
  auto array = std::make_shared<ArrayData>();
  array->element = {"String", false};
  for (const std::string& arg : in.options().args)
    array->items.push_back(Value::string(arg));
  if (a.empty()) return Value::array(std::move(array));
  // Args(i): one argument, as an element of the array.
  const std::int64_t i = IntegerArg(in, a, 0, "Args", pos);
  // The sign is tested before the cast, which would turn -1 into a huge index. With arguments x
  // and y, Args(1) is y and Args(2) raises.
  if (i < 0 || static_cast<std::size_t>(i) >= array->items.size())
    in.raise("OutOfBoundsException",
             "Args(" + std::to_string(i) + "): the script was given " + std::to_string(array->items.size()) +
                 " argument(s)",
             pos);
  return array->items[static_cast<std::size_t>(i)];
}

// The script's own folder, so that a script can find the files beside it.
Value ScriptFolder(Interpreter& in, Args& a, Pos pos) {
  Count(a, 0, 0, "ScriptFolder", pos);
  // Empty when the script came from standard input, where the current folder is the nearest
  // substitute.
  if (!in.options().scriptFolder.empty()) return Value::string(in.options().scriptFolder);
  std::error_code ec;
  return Value::string(std::filesystem::current_path(ec).string());
}

Value Microseconds(Interpreter&, Args& a, Pos pos) {
  Count(a, 0, 0, "System.Microseconds", pos);
  // The steady clock does not jump when the system time is set, but its starting point is
  // unspecified, so only differences between two readings mean something.
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return Value::real(static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
}
Value Ticks(Interpreter&, Args& a, Pos pos) {
  Count(a, 0, 0, "System.Ticks", pos);
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  // A tick is a sixtieth of a second. Multiplying before dividing keeps the part below a second:
  // 250 ms gives 15, whereas dividing first would give 0.
  return Value::integer(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() * 60 / 1000);
}

}  // namespace

namespace {

// Builtins and BuiltinNames are both built from rows of this type, so a new helper needs its
// function and one row.
struct Row {
  const char* name;
  Interpreter::Builtin function;
};

}  // namespace

// One row per helper, spelt as scripts usually write it.
static const Row kHelpers[] = {
    {"Str", &Str},
    {"Val", &Val},
    {"Format", &Format},
    {"Len", &Len},
    {"Left", &Left},
    {"Right", &Right},
    {"Mid", &Mid},
    {"InStr", &InStr},
    {"Uppercase", &Uppercase},
    {"Lowercase", &LowercaseFn},
    {"Trim", &Trim},
    {"Chr", &Chr},
    {"EndOfLine", &EndOfLine},
    {"Abs", &Abs},
    {"Floor", &Math<&Floor>},
    {"Ceil", &Math<&Ceil>},
    {"Round", &Math<&Round>},
    {"Sqrt", &Math<&Sqrt>},
    {"Max", &MinMax<true>},
    {"Min", &MinMax<false>},
    {"Ubound", &Ubound},
    {"ReadFile", &ReadFile},
    {"WriteFile", &WriteFile},
    {"GetFolderItem", &GetFolderItem},
    {"Args", &ArgsFn},
    {"ScriptFolder", &ScriptFolder},
    {"System.Microseconds", &Microseconds},
    {"System.Ticks", &Ticks},
};

// Built once, on the first call. Keys are lowercase because names ignore case, so a lookup has to
// lower its name too; System.Ticks is stored whole as "system.ticks".
const std::map<std::string, Interpreter::Builtin>& Interpreter::Builtins() {
  static const std::map<std::string, Builtin> table = [] {
    std::map<std::string, Builtin> t;
    for (const Row& row : kHelpers)
      t[Lowercase(row.name)] = row.function;
    return t;
  }();
  return table;
}

// Keeps the spelling and order of the rows, unlike the map above, and leaves out the names that
// start with "System.".
const std::vector<std::string>& Interpreter::BuiltinNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const Row& row : kHelpers)
      if (!std::string_view(row.name).starts_with("System.")) n.push_back(row.name);
    return n;
  }();
  return names;
}

}  // namespace script
