// Runs a parsed script against the host: variables and their scopes, the
// statements, expressions and operators, the script's own Subs and
// Functions, members of host classes (through the host's calls by name,
// which choose overloads, fill in defaults and report exceptions), and the
// host helpers (ReadFile, Str, ...).
#pragma once

#include "Ast.h"
#include "Diagnostics.h"
#include "Values.h"

#include <host/Host.h>

#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace script {

// A host exception on its way up the script; Try/Catch stops it.
struct ScriptRaise {
  host::Value exception;
  Pos pos;
  std::vector<Pos> callers;  // as ScriptError's
};

// Quit [code].
struct ScriptQuit {
  int code = 0;
};

struct RunOptions {
  std::vector<std::string> args;  // Args(): what follows the script's name
  std::string manifestPath;       // when set, WriteFile notes each file it writes here
  std::string scriptFolder;       // ScriptFolder(): the folder that holds the script
};

class Interpreter {
 public:
  // A host helper: the interpreter, the arguments, where it was called.
  using Builtin = Value (*)(Interpreter&, std::vector<Value>&, Pos);

  Interpreter(host::Host& host, const Source& source, const Program& program, RunOptions options,
              std::ostream& out);
  ~Interpreter();

  // Runs the main code. Throws ScriptError, ScriptRaise (uncaught) or ScriptQuit.
  void run();

  host::Host& host() { return host_; }
  std::ostream& out() { return out_; }
  const RunOptions& options() const { return options_; }
  const Source& source() const { return source_; }
  // The statement being run, for messages and the manifest.
  Pos statementPos() const { return statementPos_; }
  // The statement of the script's own level that is running: what made a
  // result, when the work is done inside a Sub it called.
  Pos topStatementPos() const { return topStatementPos_; }

  // Raises a host exception of the class with the message, at pos.
  [[noreturn]] void raise(const std::string& className, const std::string& message, Pos pos);
  // Host values to script values and back.
  Value fromHost(const host::Value& v);
  host::Value toHost(const Value& v, Pos pos);
  // The value converted for a variable, parameter or element of the type;
  // a ScriptError naming `what` when it does not fit.
  Value coerce(const Value& v, const TypeRef& type, const std::string& what, Pos pos);
  // The class name of an object value ("" for others).
  std::string className(const Value& v) const;
  std::string describe(const Value& v) const;
  // Str of a number, Boolean or String; a ScriptError for anything else.
  std::string text(const Value& v, const std::string& what, Pos pos) const;

 private:
  struct Flow {
    enum Kind { Normal, Exit, Continue, Return } kind = Normal;
    std::string word;
  };
  struct Variable {
    TypeRef type;
    Value value;
  };
  using Scope = std::unordered_map<std::string, Variable>;
  struct Frame {
    std::deque<Scope> scopes;  // a deque: a variable stays where it is while others are added
    const Function* function = nullptr;
    Value result;
  };
  class ScopeGuard;

  // Statements and variables (Interpreter.cpp); conversions are in Conversions.cpp.
  Flow execBlock(const Block& block);
  Flow exec(const Stmt& s);
  Flow execIf(const Stmt& s);
  Flow execFor(const Stmt& s);
  Flow execForEach(const Stmt& s);
  Flow execLoop(const Stmt& s);
  Flow execSelect(const Stmt& s);
  Flow execTry(const Stmt& s);
  void execDim(const Stmt& s);
  void execPrint(const Stmt& s);
  static bool EndsLoop(Flow& flow, const char* kind);
  // "\"Exit For\" outside a matching loop", for an Exit or Continue that no loop took.
  static std::string OutsideLoop(const Flow& flow);

  // Variables.
  Variable* findVariable(const std::string& name);
  const Variable* findVariable(const std::string& name) const;
  void declare(const std::string& name, const TypeRef& type, Value value, Pos pos);
  std::vector<std::string> visibleNames() const;
  void checkType(const TypeRef& type, Pos pos) const;

  // Expressions (Expressions.cpp).
  Value eval(const Expr& e);
  Value evalName(const Expr& e);
  Value evalCall(const Expr& e);
  Value evalUnary(const Expr& e);
  Value evalBinary(const Expr& e);
  std::vector<Value> evalArgs(const Expr& call, std::size_t first = 1);
  void assign(const Expr& target, const Value& value);
  bool truth(const Value& v, const std::string& what, Pos pos) const;
  Value element(const Value& array, const std::vector<Value>& index, Pos pos);
  std::size_t checkedIndex(const ArrayData& a, const Value& index, Pos pos);
  int compare(const Value& a, const Value& b, const std::string& op, Pos pos);
  bool equal(const Value& a, const Value& b, Pos pos);

  // Script functions (Expressions.cpp).
  const Function* findFunction(const std::string& name) const;
  Value callFunction(const Function& f, const Expr* call, std::vector<Value> args, Pos pos);

  // Members of host objects and classes (Members.cpp).
  // `call`, when given, is the call whose arguments `args` are: the declared
  // types of the variables it passes help choose an overload.
  Value evalMember(const Expr& member, const std::vector<Value>* args, Pos pos, const Expr* call = nullptr);
  Value arrayMember(const Value& array, const std::string& name, const std::vector<Value>* args, Pos pos);
  Value sharedMember(const host::ClassInfo& cls, const std::string& name, const std::vector<Value>* args,
                     Pos pos, const std::vector<TypeRef>& declared);
  Value objectMember(const Value& object, const std::string& name, const std::vector<Value>* args, Pos pos,
                     const std::vector<TypeRef>& declared);
  // The declared types of the variables a call passes (from its operand
  // `first`); empty names for other arguments.
  std::vector<TypeRef> declaredTypes(const Expr* call, const std::vector<Value>* args, std::size_t first = 1);
  void assignMember(const Expr& target, const std::vector<Value>* args, const Value& value);
  Value construct(const Expr& e);
  const host::ClassInfo* classNamed(const std::string& name) const;
  Value result(const host::CallResult& r, Pos pos);
  std::vector<host::Value> hostArgs(const std::vector<Value>& args, Pos pos);
  bool isClassName(const Expr& e) const;

  // Helpers (Builtins.cpp).
  // By lowercase name ("readfile", "system.microseconds").
  static const std::map<std::string, Builtin>& Builtins();
  // As they are spelt, for near matches ("ReadFile").
  static const std::vector<std::string>& BuiltinNames();

  host::Host& host_;
  const Source& source_;
  const Program& program_;
  RunOptions options_;
  std::ostream& out_;
  std::deque<Frame> frames_;
  std::unordered_map<std::string, const Function*> functions_;
  Pos statementPos_;
  Pos topStatementPos_;
  int callDepth_ = 0;
};

}  // namespace script
