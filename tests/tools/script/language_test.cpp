// The interpreter's own table: small scripts, each with what it prints or
// the message it stops with. Each statement, operator and helper, and each
// kind of error a person can make. The host's ledger must balance after
// every script: the interpreter gives back every reference it took.
#include "script_cases.h"

#include <host/testing/HostTest.h>

#include <gtest/gtest.h>

namespace {

// Runs small scripts in process and compares what they print, the message they stop with and their
// exit code. Each row of the four tables below becomes a test of its own through the one
// parameterised test, with RunScript giving all scripts the source name t.xojo_script, so that
// name heads the expected messages. The err and rc fields default to no message and 0, so a row
// with just three strings expects a silent success. Cases that do not fit a row follow under
// aliases of the same host fixture: scripts that hold a NUL or are built at run time, and the
// report of values still alive since a ledger mark.
struct Case {
  // Becomes the last part of the test's name through CaseName, so it must be made of letters,
  // digits and underscores and be unique within its table.
  const char* name;
  // A plain C string, so a script in a row ends at its first NUL. A script that contains one has
  // to be passed as a std::string with its length, as the control character test further down
  // does.
  const char* script;
  const char* out;       // the whole standard output
  const char* err = "";  // the whole message ("" for none)
  int rc = 0;
};

// The expected output settles rules the scripts leave open. -7.9 put into an Integer becomes -7,
// so the fraction is dropped toward zero. Dim b(2) makes three elements, 0 to 2: with b(2) = 5,
// Remove 0 leaves 0, 5 and Insert 0, 9 makes 9, 0, 5, so IndexOf(5) is 2. A For over a variable
// declared earlier leaves it one step past the limit, hence 4 after 1 To 3. In ExitAndContinue the
// loop skips 2 and leaves at 4, which prints 1 and 3; the second 3 is n.
const Case kStatements[] = {
    {"DimAndVar",
     "Dim a As Integer = 2\nVar b As Double = 1.5\nDim c, d As String\nc = \"x\"\nPrint a, b, c + d\n",
     "2 1.5 x\n"},
    {"DefaultValues",
     "Dim i As Integer\nDim d As Double\nDim b As Boolean\nDim s As String\nDim v As Variant\n"
     "Print i, d, b, \"[\" + s + \"]\", v Is Nil\n",
     "0 0 False [] True\n"},
    {"IntegerTakesTheWholePart", "Dim i As Integer = 7.9\nDim j As Integer = -7.9\nPrint i, j\n", "7 -7\n"},
    {"ArraysAppendIndexUbound",
     "Dim a() As String\na.Append \"x\"\na.Add(\"y\")\na(0) = \"z\"\nPrint Ubound(a), a(0), a(1), a.Count\n"
     "Dim b(2) As Integer\nb(2) = 5\nPrint b.Ubound, b(2)\nb.Remove 0\nb.Insert 0, 9\nPrint b(0), b(1), "
     "b.IndexOf(5)\n",
     "1 z y 2\n2 5\n9 0 2\n"},
    {"ArraysAreShared", "Dim a() As Integer\nDim b() As Integer = a\nb.Append 1\nPrint Ubound(a)\n", "0\n"},
    {"IfElseIfElse",
     "For i As Integer = 1 To 4\n  If i = 1 Then\n    Print \"one\"\n  ElseIf i = 2 Then\n    Print \"two\"\n"
     "  ElseIf i = 3 Then\n    Print \"three\"\n  Else\n    Print \"many\"\n  End If\nNext\n",
     "one\ntwo\nthree\nmany\n"},
    {"OneLineIf",
     "Dim x As Integer = 3\nIf x > 2 Then Print \"big\" Else Print \"small\"\nIf x > 5 Then Print \"huge\"\n",
     "big\n"},
    {"ForStepUpAndDown",
     "For i As Integer = 1 To 10 Step 4\n  Print i\nNext i\nFor j As Integer = 3 To 1 Step -1\n"
     "  Print j\nNext\nFor k As Integer = 1 To 0\n  Print \"never\"\nNext\n",
     "1\n5\n9\n3\n2\n1\n"},
    {"ForWithDoubleStep", "For x As Double = 0 To 1 Step 0.25\n  Print x\nNext\n", "0\n0.25\n0.5\n0.75\n1\n"},
    {"ForOverADeclaredVariable", "Dim i As Integer\nFor i = 1 To 3\nNext\nPrint i\n", "4\n"},
    {"ForEach",
     "Dim a() As String\na.Append \"p\"\na.Append \"q\"\nFor Each s As String In a\n  Print s\nNext\n",
     "p\nq\n"},
    {"WhileWend", "Dim n As Integer = 3\nWhile n > 0\n  Print n\n  n = n - 1\nWend\n", "3\n2\n1\n"},
    {"DoLoopUntilRunsOnce", "Dim n As Integer = 10\nDo\n  n = n + 1\nLoop Until n > 5\nPrint n\n", "11\n"},
    {"DoWhileAndDoUntil",
     "Dim n As Integer\nDo While n < 3\n  n = n + 1\nLoop\nDo Until n = 0\n  n = n - 1\nLoop\nPrint n\n",
     "0\n"},
    {"ExitAndContinue",
     "For i As Integer = 1 To 10\n  If i = 2 Then Continue\n  If i = 4 Then Exit\n  Print i\nNext\n"
     "Dim n As Integer\nDo\n  n = n + 1\n  While True\n    Exit While\n  Wend\n  If n = 3 Then Exit "
     "Do\nLoop\nPrint n\n",
     "1\n3\n3\n"},
    {"ExitForFromAnInnerLoop",
     "For i As Integer = 1 To 3\n  Dim j As Integer\n  While True\n    j = j + 1\n    If j = 2 Then Exit "
     "For\n  Wend\nNext\n"
     "Print \"out\"\n",
     "out\n"},
    {"SelectCaseNumbers",
     "For i As Integer = 1 To 5\n  Select Case i\n  Case 1\n    Print \"one\"\n  Case 2, 3\n    Print \"two "
     "or three\"\n"
     "  Case Is > 4\n    Print \"big\"\n  Case Else\n    Print \"other\"\n  End Select\nNext\n",
     "one\ntwo or three\ntwo or three\nother\nbig\n"},
    {"SelectCaseRangesAndStrings",
     "Select Case 7\nCase 1 To 5\n  Print \"low\"\nCase 6 To 9\n  Print \"high\"\nEnd Select\n"
     "Select Case \"Beta\"\nCase \"alpha\"\n  Print \"a\"\nCase \"BETA\"\n  Print \"b\"\nCase Else\n  Print "
     "\"?\"\nEnd Select\n",
     "high\nb\n"},
    {"TryCatchFinally",
     "Try\n  Raise New NilObjectException(\"gone\")\n  Print \"not here\"\nCatch e As OutOfBoundsException\n "
     " Print \"wrong\"\n"
     "Catch e As RuntimeException\n  Print \"caught \" + e.Message\nFinally\n  Print \"finally\"\nEnd Try\n",
     "caught gone\nfinally\n"},
    {"CatchWithoutAType",
     "Try\n  Raise New RuntimeException(\"x\", 7)\nCatch err\n  Print err.ErrorNumber\nEnd Try\n", "7\n"},
    {"FinallyRunsWhenTheExceptionGoesOn",
     "Try\n  Try\n    Raise New OutOfBoundsException(\"deep\")\n  Catch e As NilObjectException\n    Print "
     "\"no\"\n"
     "  Finally\n    Print \"inner finally\"\n  End Try\nCatch e As OutOfBoundsException\n  Print \"outer \" "
     "+ e.Message\nEnd Try\n",
     "inner finally\nouter deep\n"},
    {"RaiseAnExceptionMadeEarlier",
     "Dim e As New InvalidArgumentException\ne.Message = \"made\"\nTry\n  Raise e\nCatch x As "
     "InvalidArgumentException\n"
     "  Print x.Message, x Is e\nEnd Try\n",
     "made True\n"},
    {"SubsAndFunctions",
     "Function Add(a As Integer, b As Integer = 10) As Integer\n  Return a + b\nEnd Function\n"
     "Sub Greet(name As String)\n  Print \"hi \" + name\n  Return\n  Print \"never\"\nEnd Sub\n"
     "Print Add(1, 2), Add(5)\nGreet \"you\"\nGreet(\"me\")\n",
     "3 15\nhi you\nhi me\n"},
    {"RecursionAndByRef",
     "Function Fact(n As Integer) As Integer\n  If n <= 1 Then Return 1\n  Return n * Fact(n - 1)\nEnd "
     "Function\n"
     "Sub Bump(ByRef v As Integer)\n  v = v + 1\nEnd Sub\nDim x As Integer = 1\nBump x\nPrint Fact(10), x\n",
     "3628800 2\n"},
    {"FunctionsSeeTheMainCodesVariables",
     "Dim total As Integer\nSub Add(v As Integer)\n  total = total + v\nEnd Sub\nAdd 2\nAdd 3\nPrint total\n",
     "5\n"},
    {"BlockVariablesEndWithTheirBlock",
     "If True Then\n  Dim x As Integer = 1\nEnd If\nDim x As String = \"again\"\nPrint x\n", "again\n"},
    {"CallDiscardsTheResult",
     "Function F() As Integer\n  Print \"ran\"\n  Return 1\nEnd Function\nCall F()\n", "ran\n"},
    {"Comments", "// a comment\n' another\nRem and another\nPrint 1 ' after\nPrint 2 // after\n", "1\n2\n"},
    {"LineContinuation", "Dim s As String = \"a\" + _\n  \"b\"\nPrint s\n", "ab\n"},
    {"PrintWithoutArguments", "Print\nPrint \"x\"\n", "\nx\n"},
    {"Quit", "Print \"before\"\nQuit 3\nPrint \"after\"\n", "before\n", "", 3},
    {"QuitWithoutACode", "Quit\n", ""},
};

const Case kOperators[] = {
    {"Arithmetic", "Print 7 + 2, 7 - 2, 7 * 2, 7 / 2, 7 \\ 2, 7 Mod 2, -7 \\ 2, -7 Mod 2\n",
     "9 5 14 3.5 3 1 -3 -1\n"},
    {"MixedNumbers", "Print 1 + 0.5, 2 * 1.5, 6.9 \\ 2, 10 / 4\n", "1.5 3 3 2.5\n"},
    {"Precedence", "Print 1 + 2 * 3, (1 + 2) * 3, -2 * 3, 2 - -1, 10 - 4 - 3\n", "7 9 -6 3 3\n"},
    {"Comparisons", "Print 1 < 2, 2 <= 2, 3 > 4, 4 >= 5, 1 = 1.0, 1 <> 2\n",
     "True True False False True True\n"},
    {"StringsCompareWithoutCase", "Print \"abc\" = \"ABC\", \"a\" < \"B\", \"b\" > \"A\", \"x\" <> \"y\"\n",
     "True True True True\n"},
    {"Logic", "Print True And False, True Or False, Not True, True Xor True, 6 And 3, 6 Or 3, Not 0\n",
     "False True False False 2 7 -1\n"},
    {"AndOrStopEarly",
     "Function Loud() As Boolean\n  Print \"evaluated\"\n  Return True\nEnd Function\nPrint False And "
     "Loud(), True Or Loud()\n",
     "False True\n"},
    {"Concatenation", "Print \"a\" & 1 & True & 0.5, \"x\" + \"y\"\n", "a1True0.5 xy\n"},
    {"IsAndIsA",
     "Dim a As New Dictionary\nDim b As Dictionary = a\nDim c As New Dictionary\nDim e As New "
     "NilObjectException\n"
     "Print a Is b, a Is c, c Is Nil, e IsA RuntimeException, a IsA RuntimeException\n",
     "True False False True False\n"},
    {"Literals", "Print &hFF, &b101, &o17, 1.5e3, .25, \"q\"\"q\", True, False, Nil Is Nil\n",
     "255 5 15 1500 0.25 q\"q True False True\n"},
    {"IntegersWrapAround", "Dim big As Integer = &h7FFFFFFFFFFFFFFF\nPrint big + 1 < 0\n", "True\n"},
};

// String positions start at 1 and count characters, not bytes: the é of héllo takes two bytes in
// UTF-8, yet Len is 5, Mid(s, 2, 3) is éll, and "LL" is found at 3 because InStr ignores case. Str
// keeps seven significant digits, so 1 / 3 prints as 0.3333333. A % in a Format pattern multiplies
// by 100, which turns 0.256 into 25.6%. Val reads the number a text starts with and gives 0 when
// there is none. Microseconds is compared with >= because two readings may be equal. An empty
// array has Ubound -1.
const Case kHelpers[] = {
    {"StrAsTheHostWritesIt",
     "Print Str(640.0), Str(0.5), Str(True), Str(False), Str(1 / 3), Str(-2.25), Str(1e10), Str(42)\n",
     "640 0.5 True False 0.3333333 -2.25 1e+10 42\n"},
    {"Val", "Print Val(\"12.5kg\"), Val(\"abc\"), Val(\" -3\"), Val(\"&h10\")\n", "12.5 0 -3 16\n"},
    {"Format",
     "Print Format(1234.5, \"#,##0.00\"), Format(0.256, \"0.0%\"), Format(3, \"000\"), Format(-2.5, "
     "\"#.#\")\n",
     "1,234.50 25.6% 003 -2.5\n"},
    {"TextFunctions",
     "Dim s As String = \"héllo\"\nPrint Len(s), Left(s, 2), Mid(s, 2, 3), Mid(s, 4), Right(s, 2), InStr(s, "
     "\"LL\")\n"
     "Print Uppercase(\"abc\"), Lowercase(\"ABC\"), \"[\" + Trim(\"  x \") + \"]\", Chr(65) + EndOfLine + "
     "Chr(&hE9)\n",
     "5 hé éll lo lo 3\nABC abc [x] A\né\n"},
    {"Numbers",
     "Print Abs(-3), Abs(-2.5), Round(2.5), Floor(2.7), Ceil(2.1), Sqrt(16), Max(2, 3), Min(2.5, 1)\n",
     "3 2.5 3 2 3 4 3 1\n"},
    {"MemoryBlock", "Dim m As New MemoryBlock(16)\nPrint m.Size\n", "16\n"},
    {"Microseconds", "Dim t As Double = System.Microseconds\nPrint System.Microseconds >= t\n", "True\n"},
    {"ArgsWhenThereAreNone", "Print Ubound(Args())\n", "-1\n"},
};

// Errors: where they are, what they are, and what was probably meant.
const Case kErrors[] = {
    {"SyntaxErrorShowsTheLine", "Dim x As Integer\nIf x = 1\n  Print x\nEnd If\n", "",
     "t.xojo_script:2:9: syntax error: expected \"Then\" after the condition, found the end of the line\n"
     "    If x = 1\n            ^\n",
     1},
    {"UnclosedBlock", "For i As Integer = 1 To 2\n  Print i\n", "",
     "t.xojo_script:1:1: syntax error: \"For\" is never closed (expected \"Next\")\n    For i As Integer = 1 "
     "To 2\n    ^\n",
     1},
    {"StrayEnd", "Print 1\nEnd If\n", "",
     "t.xojo_script:2:5: syntax error: \"End If\" without a matching \"If\"\n    End If\n        ^\n", 1},
    {"UnclosedString", "Print \"abc\n", "",
     "t.xojo_script:1:7: syntax error: this string has no closing quote\n    Print \"abc\n          ^\n", 1},
    {"ReservedWordAsAName", "Dim next As Integer\n", "",
     "t.xojo_script:1:5: syntax error: \"next\" is a reserved word and cannot be a variable name\n"
     "    Dim next As Integer\n        ^\n",
     1},
    {"UnknownVariableNearMatch", "Dim count As Integer\ncuont = 2\n", "",
     "t.xojo_script:2:1: error: unknown variable cuont (did you mean count?); declare it with Dim first\n"
     "    cuont = 2\n    ^\n",
     1},
    {"UnknownFunctionNearMatch", "Print Lenn(\"x\")\n", "",
     "t.xojo_script:1:7: error: unknown name Lenn (did you mean Len, Left?)\n    Print Lenn(\"x\")\n         "
     " ^\n",
     1},
    {"UnknownTypeNearMatch", "Dim d As Dictionery\n", "",
     "t.xojo_script:1:5: error: unknown type Dictionery (did you mean Dictionary?)\n    Dim d As "
     "Dictionery\n        ^\n",
     1},
    {"UnknownMemberNearMatch", "Dim d As New Dictionary\nPrint d.Cuont\n", "",
     "t.xojo_script:2:9: error: Dictionary has no member Cuont (did you mean Count?)\n    Print d.Cuont\n    "
     "        ^\n",
     1},
    {"InstanceMemberOfAClass", "Print Dictionary.Count\n", "",
     "t.xojo_script:1:18: error: Count is a member of each Dictionary object, not of the class; call it on "
     "an "
     "object\n    Print Dictionary.Count\n                     ^\n",
     1},
    {"TypeMismatchInAssignment", "Dim x As Integer\nx = \"five\"\n", "",
     "t.xojo_script:2:1: error: type mismatch: x is Integer, and this is a String\n    x = \"five\"\n    ^\n",
     1},
    {"TypeMismatchInAnOperator", "Print 1 + \"a\"\n", "",
     "t.xojo_script:1:9: error: type mismatch: + cannot combine an Integer and a String\n    Print 1 + "
     "\"a\"\n            ^\n",
     1},
    {"ConditionMustBeBoolean", "If 1 Then Print 2\n", "",
     "t.xojo_script:1:4: error: type mismatch: the condition of If must be a Boolean, not an Integer\n"
     "    If 1 Then Print 2\n       ^\n",
     1},
    {"HostTypeMismatchNamesTheOverloads", "Dim d As New Dictionary\nPrint d.HasKey(1, 2)\n", "",
     "t.xojo_script:2:9: error: Dictionary.HasKey: no overload takes (Integer 1, Integer 2)\n"
     "  \"HasKey(key As Variant) As Boolean\": takes 1 arguments, not 2\n    Print d.HasKey(1, 2)\n          "
     "  ^\n",
     1},
    {"UncaughtException", "Print \"start\"\nRaise New KeyNotFoundException(\"no such key\")\n", "start\n",
     "t.xojo_script:2:1: uncaught KeyNotFoundException: no such key\n    Raise New KeyNotFoundException(\"no "
     "such key\")\n    ^\n",
     1},
    {"MemberOfNil", "Dim d As Dictionary\nPrint d.Count\n", "",
     "t.xojo_script:2:9: uncaught NilObjectException: This object is Nil, so it has no Count\n    Print "
     "d.Count\n            ^\n",
     1},
    {"IndexOutOfBounds", "Dim a(1) As Integer\nPrint a(2)\n", "",
     "t.xojo_script:2:7: uncaught OutOfBoundsException: Index 2 is outside the array (Ubound 1)\n    Print "
     "a(2)\n          ^\n",
     1},
    {"DivisionByZero", "Dim z As Integer\nPrint 1 \\ z\n", "",
     "t.xojo_script:2:9: uncaught RuntimeException: Division by zero\n    Print 1 \\ z\n            ^\n", 1},
    {"EndlessRecursion", "Sub Again()\n  Again\nEnd Sub\nAgain\n", "",
     "t.xojo_script:2:3: error: calls nest more than 150 deep (endless recursion?)\n      Again\n      ^\n"
     "  called from t.xojo_script:2 (149 times)\n  called from t.xojo_script:4\n",
     1},
    {"ContinueOutsideALoop", "Print 1\nIf True Then\n  Continue For\nEnd If\nPrint 2\n", "1\n",
     "t.xojo_script:3:3: error: \"Continue For\" outside a matching loop\n      Continue For\n      ^\n", 1},
    {"ErrorsInsideASubNameTheirCallers",
     "Sub Inner(d As Dictionary)\n  Print d.Count\nEnd Sub\nSub Outer()\n  Inner Nil\nEnd Sub\nOuter\n", "",
     "t.xojo_script:2:11: uncaught NilObjectException: This object is Nil, so it has no Count\n      Print "
     "d.Count\n"
     "              ^\n  called from t.xojo_script:5\n  called from t.xojo_script:7\n",
     1},
    {"RaiseNeedsAnException", "Raise 5\n", "",
     "t.xojo_script:1:7: error: Raise needs an exception object, not an Integer\n    Raise 5\n          ^\n",
     1},
};

// HostTest supplies the host and WithParamInterface adds GetParam(), which TEST_P needs.
// GoogleTest makes a new fixture object for each row, so rows do not share its members.
class ScriptLanguage : public host::testing::HostTest, public ::testing::WithParamInterface<Case> {};

// The checks are EXPECT and not ASSERT, so a row that fails shows its output, message and exit
// code together; the message often explains why the output is short.
TEST_P(ScriptLanguage, PrintsWhatItShould) {
  const Case& c = GetParam();
  // No arguments are passed, and the row ArgsWhenThereAreNone depends on that: its Ubound(Args())
  // must be -1.
  const ScriptRun r = RunScript(c.script);
  EXPECT_EQ(r.out, c.out);
  // The whole message is compared, with the quoted source line and the caret under it. The quote
  // is indented by four spaces, so the caret has four spaces plus the column less one before it:
  // column 9 in SyntaxErrorShowsTheLine puts 12 spaces there. Any change to the wording or the
  // layout of messages has to be carried into the tables.
  EXPECT_EQ(r.err, c.err);
  // A script that runs to its end or meets a bare Quit gives 0, Quit 3 gives 3, and a syntax
  // error, a runtime error or an uncaught exception gives 1.
  EXPECT_EQ(r.rc, c.rc);
}

// Without this function GoogleTest would number the rows. With it a test reads
// Statements/ScriptLanguage.PrintsWhatItShould/DimAndVar, which can be used to run that one row
// and stays the same when rows are added above it.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// A table is run by its line here; a new table needs a line of its own, or its rows compile
// without being tested. The prefix keeps the names apart, so two tables may use the same row name.
INSTANTIATE_TEST_SUITE_P(Statements, ScriptLanguage, ::testing::ValuesIn(kStatements), CaseName);
INSTANTIATE_TEST_SUITE_P(Operators, ScriptLanguage, ::testing::ValuesIn(kOperators), CaseName);
INSTANTIATE_TEST_SUITE_P(Helpers, ScriptLanguage, ::testing::ValuesIn(kHelpers), CaseName);
INSTANTIATE_TEST_SUITE_P(Errors, ScriptLanguage, ::testing::ValuesIn(kErrors), CaseName);

}  // namespace

namespace {

using ScriptLimits = host::testing::HostTest;

// A control character (a NUL here) is named by its code, not written out.
TEST_F(ScriptLimits, AControlCharacterIsNamedByItsCode) {
  // The length is given because a std::string made from the bare literal would end at the NUL and
  // leave "Print 1", a valid script. Ten bytes reach past the NUL to the 2. "Print 1" fills
  // columns 1 to 7, so the NUL is at column 8, where the message must point.
  const ScriptRun r = RunScript(std::string("Print 1\0 2\n", 10));
  EXPECT_EQ(r.rc, 1);
  // Compares the first line of the message and leaves open how the source line that holds the NUL
  // is quoted below it.
  EXPECT_TRUE(r.err.starts_with("t.xojo_script:1:8: syntax error: unexpected character (code 0)\n")) << r.err;
}

// Nesting that would run the runner's own stack out is refused with a
// message, in expressions and in blocks alike.
TEST_F(ScriptLimits, DeepNestingIsASyntaxErrorNotACrash) {
  // The brackets balance, so depth is the one thing wrong with this script.
  const std::string expression = "Print " + std::string(5000, '(') + "1" + std::string(5000, ')') + "\n";
  // These blocks are never closed, yet the message expected is the one about nesting and not "is
  // never closed". The limit must therefore strike while blocks are being opened, before the
  // parser reaches the end of the text.
  std::string blocks;
  for (int i = 0; i < 5000; ++i)
    blocks += "If True Then\n";
  for (const std::string& script : {expression, blocks}) {
    const ScriptRun r = RunScript(script);
    EXPECT_EQ(r.rc, 1);
    // Searches for the wording alone, so the depth at which the parser gives up, and with it the
    // line and column reported, can change without touching this test.
    EXPECT_NE(r.err.find("syntax error: the script nests too deeply here"), std::string::npos) << r.err;
  }
}

}  // namespace

namespace {

using ReferenceReport = host::testing::HostTest;

// What --check-references prints: a value still alive is named, and the
// report says so by its result (which makes the exit code non-zero).
TEST_F(ReferenceReport, NamesWhatIsLeftAlive) {
  // Taken before the test makes its own value, and used for all three reports, so they differ just
  // by what is alive at the time.
  const host::Ledger::Mark mark = host().ledger().mark();
  std::ostringstream clean;
  EXPECT_TRUE(script::ReportReferences(mark, clean));
  EXPECT_EQ(clean.str(), "references: every value the script made was given back\n");
  {
    // This variable holds the reference that keeps the block alive, and the closing brace releases
    // it. The report must be made inside these braces to find it.
    host::ObjectRef kept = host().memoryBlock(std::size_t{4});
    // A stream of its own, since text left from the first report would make the starts_with below
    // fail.
    std::ostringstream leaky;
    EXPECT_FALSE(script::ReportReferences(mark, leaky));
    // A value left alive is counted apart from faults: one value and no fault is still enough for
    // a false result.
    EXPECT_TRUE(leaky.str().starts_with("references: 1 value(s) left alive, 0 fault(s)\n  alive: "))
        << leaky.str();
    EXPECT_NE(leaky.str().find("MemoryBlock"), std::string::npos) << leaky.str();
  }
  // The same mark must report success again once the value is released, which shows that a failed
  // report leaves nothing behind that would spoil a later one.
  std::ostringstream after;
  EXPECT_TRUE(script::ReportReferences(mark, after));
}

}  // namespace
