// The parsed form of a script: expressions, statements and the Subs and
// Functions it defines. Names keep their spelling; lookups ignore case.
#pragma once

#include "Diagnostics.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace script {

// A type as declared: "Integer", "NSImageQRX", "String()" (an array).
struct TypeRef {
  std::string name;
  bool isArray = false;
  std::string spelled() const { return isArray ? name + "()" : name; }
};

enum class ExprKind {
  Integer,  // integer
  Real,     // real
  String,   // text
  Boolean,  // integer (0 or 1)
  Nil,
  Name,    // text: a variable, a Sub or Function, a helper, a class
  Member,  // operands[0].text
  Call,    // operands[0](operands[1...]): a call, or an array element
  Unary,   // text (operator) operands[0]
  Binary,  // operands[0] text operands[1]
  New,     // New text(operands...)
  IsA,     // operands[0] IsA text
};

struct Expr {
  ExprKind kind = ExprKind::Nil;
  Pos pos;
  std::string text;
  std::int64_t integer = 0;
  double real = 0;
  std::vector<std::unique_ptr<Expr>> operands;
};
using ExprPtr = std::unique_ptr<Expr>;

struct Stmt;
using Block = std::vector<std::unique_ptr<Stmt>>;

struct DimItem {
  std::string name;
  Pos pos;
  TypeRef type;
  ExprPtr upperBound;  // Dim a(5) As Integer
  ExprPtr initial;     // "= expr", or the New expression of "As New Class(args)"
};

// One "Case" line: values, ranges ("1 To 5") and comparisons ("Is > 5").
struct CaseTest {
  std::string comparison;  // empty: equal (or a range when high is set)
  ExprPtr low;
  ExprPtr high;
};
struct CaseClause {
  Pos pos;
  std::vector<CaseTest> tests;  // none: Case Else
  Block body;
};

struct CatchClause {
  Pos pos;
  std::string variable;   // may be empty
  std::string className;  // empty: catches every exception
  Block body;
};

enum class StmtKind {
  Dim,      // items
  Assign,   // target = value
  Call,     // expr (a call, or a member that is called for its effect)
  If,       // conditions[i] -> blocks[i]; blocks.size() > conditions.size(): the last is Else
  For,      // variable (declared type), from, to, step
  ForEach,  // variable, type, collection
  While,    // condition
  Do,       // condition at the top (whileAtTop / untilAtTop) or the bottom
  Exit,     // word: "", "for", "while", "do", "sub", "function"
  Continue,
  Select,
  Try,
  Raise,
  Print,
  Quit,
  Return,
};

struct Stmt {
  StmtKind kind = StmtKind::Call;
  Pos pos;
  std::vector<DimItem> items;
  ExprPtr target;
  ExprPtr value;  // assigned value, Raise, Quit, Return, For's start, Select's subject
  ExprPtr to;
  ExprPtr step;
  std::vector<ExprPtr> conditions;  // If; Do/While: conditions[0]
  std::vector<ExprPtr> arguments;   // Print
  std::vector<Block> blocks;        // If; loops: blocks[0]; Try: blocks[0] body, blocks[1] Finally
  std::vector<CaseClause> cases;
  std::vector<CatchClause> catches;
  std::string variable;
  TypeRef type;
  bool declaresVariable = false;  // For i As Integer
  bool hasFinally = false;
  std::string word;  // Exit's kind; Do's condition: "while"/"until" at the top, "loopwhile"/"loopuntil"
};

struct Param {
  std::string name;
  TypeRef type;
  bool byRef = false;
  ExprPtr defaultValue;
};

struct Function {
  std::string name;
  Pos pos;
  std::vector<Param> params;
  std::optional<TypeRef> result;  // none: a Sub
  Block body;
};

struct Program {
  Block main;
  std::vector<std::unique_ptr<Function>> functions;
};

}  // namespace script
