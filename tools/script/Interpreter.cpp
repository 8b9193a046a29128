/*
 * Runs a parsed script by walking its statements. run opens the first frame and passes the main
 * statements to exec, which sends each to the code for its kind; nested blocks come back to exec
 * through execBlock. Every step returns a Flow: Normal goes on to the next statement, while Exit,
 * Continue and Return climb until something such as a loop takes them. Errors, raised exceptions
 * and Quit travel as C++ exceptions instead. Variables sit under lowercase names in the scopes of
 * the newest frame, so scopes and frames must be closed in the reverse of the order they were
 * opened.
 */
#include "Interpreter.h"

#include <cctype>
#include <ostream>
#include <utility>

namespace script {

// A block's own variables live until the block ends, on every path out.
class Interpreter::ScopeGuard {
 public:
  // Both ends act on whichever frame is newest at that moment, so a frame added during the guard's
  // life must be gone again before the guard is.
  explicit ScopeGuard(Interpreter& in) : in_(in) { in_.frames_.back().scopes.emplace_back(); }
  ~ScopeGuard() { in_.frames_.back().scopes.pop_back(); }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

 private:
  Interpreter& in_;
};

// host, source, program and out are kept by reference and functions_ points into program, so all
// four must outlive the interpreter. Lowercase keys make "Foo" and "foo" the same name.
Interpreter::Interpreter(host::Host& host, const Source& source, const Program& program, RunOptions options,
                         std::ostream& out)
    : host_(host), source_(source), program_(program), options_(std::move(options)), out_(out) {
  for (const auto& f : program_.functions) {
    const std::string key = Lowercase(f->name);
    if (functions_.count(key)) throw ScriptError(f->pos, "\"" + f->name + "\" is defined twice");
    if (Builtins().count(key))
      throw ScriptError(f->pos, "\"" + f->name + "\" is the name of a built-in function");
    functions_[key] = f.get();
  }
}

Interpreter::~Interpreter() = default;

void Interpreter::run() {
  frames_.clear();
  frames_.emplace_back();
  frames_.back().scopes.emplace_back();
  // The main code's variables live in the outermost scope, which Subs and
  // Functions see too. Return or Exit at the top level ends the script.
  for (const auto& s : program_.main) {
    const Flow flow = exec(*s);
    // An Exit that names a loop, or any Continue, got here because no loop took it. A plain Exit
    // has an empty word and goes on to the break below.
    if (flow.kind == Flow::Continue || (flow.kind == Flow::Exit && !flow.word.empty()))
      throw ScriptError(statementPos_, OutsideLoop(flow));
    if (flow.kind != Flow::Normal) break;
  }
}

Interpreter::Flow Interpreter::execBlock(const Block& block) {
  ScopeGuard scope(*this);
  for (const auto& s : block) {
    Flow f = exec(*s);
    // The first Flow other than Normal skips the rest of the block and goes up unchanged.
    if (f.kind != Flow::Normal) return f;
  }
  return {};
}

Interpreter::Flow Interpreter::exec(const Stmt& s) {
  statementPos_ = s.pos;
  if (callDepth_ == 0) topStatementPos_ = s.pos;
  switch (s.kind) {
    case StmtKind::Dim:
      execDim(s);
      return {};
    case StmtKind::Assign:
      assign(*s.target, eval(*s.value));
      return {};
    case StmtKind::Call: {
      const Expr& e = *s.value;
      if (e.kind == ExprKind::Member)
        evalMember(e, nullptr, e.pos);
      else
        eval(e);
      return {};
    }
    case StmtKind::If:
      return execIf(s);
    case StmtKind::For:
      return execFor(s);
    case StmtKind::ForEach:
      return execForEach(s);
    case StmtKind::While:
    case StmtKind::Do:
      return execLoop(s);
    case StmtKind::Select:
      return execSelect(s);
    case StmtKind::Try:
      return execTry(s);
    case StmtKind::Exit:
      // Both forms become Return, so no loop on the way takes them: loops ask EndsLoop only about
      // Exit and Continue.
      if (s.word == "sub" || s.word == "function") {
        if (!frames_.back().function)
          throw ScriptError(s.pos, "\"Exit " + s.word + "\" outside a Sub or Function");
        return {Flow::Return, {}};
      }
      return {Flow::Exit, s.word};
    case StmtKind::Continue:
      return {Flow::Continue, s.word};
    case StmtKind::Raise: {
      Value e = eval(*s.value);
      if (e.kind() != Value::Kind::Object || !host_.isA(e.asObject(), "RuntimeException"))
        throw ScriptError(s.value->pos, "Raise needs an exception object, not " + describe(e));
      throw ScriptRaise{e.asObject(), s.pos};
    }
    case StmtKind::Print:
      execPrint(s);
      return {};
    case StmtKind::Quit: {
      int code = 0;
      if (s.value) {
        Value v = eval(*s.value);
        if (v.kind() != Value::Kind::Integer)
          throw ScriptError(s.value->pos, "Quit takes an Integer exit code, not " + describe(v));
        code = static_cast<int>(v.asInteger());
      }
      throw ScriptQuit{code};
    }
    case StmtKind::Return: {
      // frames_ is a deque, so this reference holds even if evaluating the value adds frames at
      // the end and removes them again.
      Frame& frame = frames_.back();
      if (frame.function && frame.function->result) {
        if (!s.value)
          throw ScriptError(s.pos, "the Function " + frame.function->name + " must return " +
                                       frame.function->result->spelled());
        frame.result = coerce(eval(*s.value), *frame.function->result,
                              "the result of " + frame.function->name, s.value->pos);
      } else if (s.value) {
        throw ScriptError(s.value->pos,
                          frame.function ? "a Sub returns no value" : "the main code returns no value");
      }
      return {Flow::Return, {}};
    }
  }
  return {};
}

void Interpreter::execDim(const Stmt& s) {
  for (const DimItem& item : s.items) {
    checkType(item.type, item.pos);
    Value v = DefaultValue(item.type);
    if (item.upperBound) {
      const Value bound = eval(*item.upperBound);
      // The bound is the last index, not the count: 2 gives items 0, 1 and 2, and -1 gives an
      // empty array. Bounds above 100000000 are refused before the loop below starts to fill
      // memory.
      if (bound.kind() != Value::Kind::Integer || bound.asInteger() < -1 || bound.asInteger() > 100000000)
        throw ScriptError(item.upperBound->pos, "an array's bound must be an Integer from -1 up");
      TypeRef element = item.type;
      element.isArray = false;
      for (std::int64_t i = 0; i <= bound.asInteger(); ++i)
        v.asArray()->items.push_back(DefaultValue(element));
    }
    // An initial value replaces the default, a filled array included. It is evaluated before
    // declare, so in an inner block Dim x As Integer = x + 1 with an outer x of 4 reads that 4 and
    // makes the new x 5.
    if (item.initial) v = coerce(eval(*item.initial), item.type, item.name, item.initial->pos);
    declare(item.name, item.type, std::move(v), item.pos);
  }
}

void Interpreter::execPrint(const Stmt& s) {
  std::string line;
  for (std::size_t i = 0; i < s.arguments.size(); ++i) {
    if (i) line += ' ';
    line += text(eval(*s.arguments[i]), "Print", s.arguments[i]->pos);
  }
  out_ << line << '\n';
  out_.flush();
}

// Conditions are evaluated in order and only up to the first true one. Else has a block but no
// condition: with two conditions and three blocks, blocks[2] is the Else.
Interpreter::Flow Interpreter::execIf(const Stmt& s) {
  for (std::size_t i = 0; i < s.conditions.size(); ++i)
    if (truth(eval(*s.conditions[i]), "the condition of If", s.conditions[i]->pos))
      return execBlock(s.blocks[i]);
  if (s.blocks.size() > s.conditions.size()) return execBlock(s.blocks.back());
  return {};
}

std::string Interpreter::OutsideLoop(const Flow& flow) {
  std::string word = flow.word;
  if (!word.empty()) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
  return "\"" + std::string(flow.kind == Flow::Exit ? "Exit" : "Continue") +
         (word.empty() ? "" : " " + word) + "\" outside a matching loop";
}

// True when the Exit or Continue in `flow` is for this loop (and is used up).
bool Interpreter::EndsLoop(Flow& flow, const char* kind) {
  // A word for another kind is left for an outer loop: Exit For inside a While makes the While
  // return the flow, and the For around it stops.
  return flow.word.empty() || flow.word == kind;
}

Interpreter::Flow Interpreter::execFor(const Stmt& s) {
  // This scope holds a variable declared by the loop for all its passes, while execBlock gives the
  // body a fresh scope on each pass.
  ScopeGuard scope(*this);
  const Value start = eval(*s.value);
  if (s.declaresVariable) {
    checkType(s.type, s.pos);
    declare(s.variable, s.type, coerce(start, s.type, s.variable, s.value->pos), s.pos);
  }
  Variable* v = findVariable(s.variable);
  if (!v)
    throw ScriptError(s.pos, "unknown variable " + s.variable + DidYouMean(s.variable, visibleNames()) +
                                 "; declare it with Dim or write For " + s.variable + " As Integer");
  const TypeClass tc = ClassifyType(v->type.name);
  if (v->type.isArray || (tc != TypeClass::Integer && tc != TypeClass::Double))
    throw ScriptError(s.pos,
                      "the loop variable " + s.variable + " must be a number, not " + v->type.spelled());
  if (!s.declaresVariable) v->value = coerce(start, v->type, s.variable, s.value->pos);
  // Limit and step are evaluated once, after the variable has its start value: For i = 1 To i + 5
  // gets the limit 6, and later changes to i do not move it.
  const Value limit = eval(*s.to);
  const Value step = s.step ? eval(*s.step) : Value::integer(1);
  if (!limit.isNumber())
    throw ScriptError(s.to->pos, "the limit of For must be a number, not " + describe(limit));
  if (!step.isNumber())
    throw ScriptError(s.step->pos, "the Step of For must be a number, not " + describe(step));
  if (step.asDouble() == 0) throw ScriptError(s.step->pos, "a Step of 0 never ends the loop");
  const bool up = step.asDouble() > 0;
  for (;;) {
    // The body may Dim variables and so move the scope's storage: look again.
    Variable* var = findVariable(s.variable);
    // The limit itself is included, and a start already past it gives no pass. For i = 1 To 3 runs
    // with 1, 2 and 3, then leaves i at 4.
    const double current = var->value.asDouble();
    if (up ? current > limit.asDouble() : current < limit.asDouble()) break;
    Flow f = execBlock(s.blocks[0]);
    if (f.kind == Flow::Exit && EndsLoop(f, "for")) break;
    // A Continue becomes Normal here so that the step below is still added.
    if (f.kind == Flow::Continue && EndsLoop(f, "for")) f = {};
    if (f.kind != Flow::Normal) return f;
    var = findVariable(s.variable);
    if (var->value.kind() == Value::Kind::Integer && step.kind() == Value::Kind::Integer) {
      // The sum is made unsigned because signed overflow is undefined in C++. If it wraps, it
      // lands on the wrong side of the old value: 9223372036854775807 plus 1 comes out negative,
      // not larger, so the loop ends with the variable unchanged. A negative step is caught the
      // same way.
      const std::int64_t next = static_cast<std::int64_t>(static_cast<std::uint64_t>(var->value.asInteger()) +
                                                          static_cast<std::uint64_t>(step.asInteger()));
      // Past the largest Integer the loop is over rather than wrapping round.
      if ((step.asInteger() > 0) != (next > var->value.asInteger())) break;
      var->value = Value::integer(next);
    } else {
      var->value = coerce(Value::real(var->value.asDouble() + step.asDouble()), var->type, s.variable, s.pos);
    }
  }
  return {};
}

Interpreter::Flow Interpreter::execForEach(const Stmt& s) {
  ScopeGuard scope(*this);
  const Value collection = eval(*s.value);
  if (collection.kind() != Value::Kind::Array)
    throw ScriptError(s.value->pos, "For Each needs an array, not " + describe(collection));
  TypeRef type = s.type;
  if (s.declaresVariable) {
    checkType(type, s.pos);
    declare(s.variable, type, DefaultValue(type), s.pos);
  } else {
    Variable* v = findVariable(s.variable);
    if (!v)
      throw ScriptError(s.pos, "unknown variable " + s.variable + DidYouMean(s.variable, visibleNames()));
    type = v->type;
  }
  // This pointer keeps the array alive if the body assigns something else to the script's
  // variable. The size is read again on each pass, so items added to this array by the body are
  // visited too.
  const std::shared_ptr<ArrayData> array = collection.asArray();
  for (std::size_t i = 0; i < array->items.size(); ++i) {
    findVariable(s.variable)->value = coerce(array->items[i], type, s.variable, s.pos);
    Flow f = execBlock(s.blocks[0]);
    if (f.kind == Flow::Exit && EndsLoop(f, "for")) break;
    if (f.kind == Flow::Continue && EndsLoop(f, "for")) f = {};
    if (f.kind != Flow::Normal) return f;
  }
  return {};
}

Interpreter::Flow Interpreter::execLoop(const Stmt& s) {
  const char* kind = s.kind == StmtKind::While ? "while" : "do";
  const Expr* condition = s.conditions.empty() ? nullptr : s.conditions[0].get();
  // While, Do While and Do Until test first; Loop While and Loop Until after the body.
  const bool atTop = s.kind == StmtKind::While || s.word == "while" || s.word == "until";
  const bool until = s.word == "until" || s.word == "loopuntil";
  // Without a condition the loop runs until a Flow or an exception leaves it.
  auto keepGoing = [&]() {
    if (!condition) return true;
    const bool v = truth(eval(*condition), "the loop's condition", condition->pos);
    return until ? !v : v;
  };
  for (;;) {
    if (atTop && !keepGoing()) break;
    Flow f = execBlock(s.blocks[0]);
    if (f.kind == Flow::Exit && EndsLoop(f, kind)) break;
    if (f.kind == Flow::Continue && EndsLoop(f, kind)) f = {};
    if (f.kind != Flow::Normal) return f;
    if (!atTop && !keepGoing()) break;
  }
  return {};
}

Interpreter::Flow Interpreter::execSelect(const Stmt& s) {
  const Value subject = eval(*s.value);
  for (const CaseClause& c : s.cases) {
    // A case without tests matches at once, so it serves as the Else and hides any cases after it.
    bool matched = c.tests.empty();
    for (const CaseTest& t : c.tests) {
      if (matched) break;
      const Value low = eval(*t.low);
      if (t.high) {
        const Value high = eval(*t.high);
        // Both ends belong to the range: Case 1 To 5 takes 5, as 5 >= 1 and 5 <= 5.
        matched =
            compare(subject, low, ">=", t.low->pos) >= 0 && compare(subject, high, "<=", t.high->pos) <= 0;
      } else if (t.comparison.empty() || t.comparison == "=") {
        matched = equal(subject, low, t.low->pos);
      } else if (t.comparison == "<>") {
        matched = !equal(subject, low, t.low->pos);
      } else {
        const int order = compare(subject, low, t.comparison, t.low->pos);
        matched = t.comparison == "<"    ? order < 0
                  : t.comparison == ">"  ? order > 0
                  : t.comparison == "<=" ? order <= 0
                                         : order >= 0;
      }
    }
    if (matched) return execBlock(c.body);
  }
  return {};
}

// Finally has to run before a raised exception moves on, so the exception is parked in pending and
// thrown again at the end. Only ScriptRaise is caught: ScriptError and ScriptQuit pass straight
// through, without Catch or Finally.
Interpreter::Flow Interpreter::execTry(const Stmt& s) {
  Flow flow;
  std::exception_ptr pending;
  try {
    flow = execBlock(s.blocks[0]);
  } catch (const ScriptRaise& raised) {
    const CatchClause* handler = nullptr;
    // The first clause that fits wins, so a Catch without a class takes whatever the clauses
    // before it left. A class name is looked up only when an exception reaches its clause.
    for (const CatchClause& c : s.catches) {
      if (!c.className.empty()) {
        if (!classNamed(c.className)) throw ScriptError(c.pos, "unknown exception class " + c.className);
        if (!host_.isA(raised.exception, c.className)) continue;
      }
      handler = &c;
      break;
    }
    if (!handler) {
      pending = std::current_exception();
    } else {
      // An exception raised by the handler replaces the one it handled, and still waits for
      // Finally.
      try {
        ScopeGuard scope(*this);
        if (!handler->variable.empty())
          declare(handler->variable,
                  {handler->className.empty() ? "RuntimeException" : handler->className, false},
                  Value::object(raised.exception), handler->pos);
        flow = execBlock(handler->body);
      } catch (const ScriptRaise&) {
        pending = std::current_exception();
      }
    }
  }
  if (s.hasFinally) {
    // An exception raised in here leaves at once, and pending is lost with it.
    Flow f = execBlock(s.blocks[1]);
    // Leaving Finally by Return or Exit drops what was on its way out.
    if (f.kind != Flow::Normal) {
      flow = f;
      pending = nullptr;
    }
  }
  if (pending) std::rethrow_exception(pending);
  return flow;
}

// --- variables ---

const Interpreter::Variable* Interpreter::findVariable(const std::string& name) const {
  const std::string key = Lowercase(name);
  const Frame& frame = frames_.back();
  // Innermost scope first, so an inner variable hides an outer one of the same name. The frames of
  // callers in between are not searched.
  for (auto it = frame.scopes.rbegin(); it != frame.scopes.rend(); ++it) {
    auto found = it->find(key);
    if (found != it->end()) return &found->second;
  }
  // Subs and Functions see the main code's outermost variables.
  if (frames_.size() > 1 && !frames_.front().scopes.empty()) {
    const Scope& globals = frames_.front().scopes.front();
    auto found = globals.find(key);
    if (found != globals.end()) return &found->second;
  }
  return nullptr;
}

Interpreter::Variable* Interpreter::findVariable(const std::string& name) {
  return const_cast<Variable*>(std::as_const(*this).findVariable(name));
}

void Interpreter::declare(const std::string& name, const TypeRef& type, Value value, Pos pos) {
  const std::string key = Lowercase(name);
  Scope& scope = frames_.back().scopes.back();
  // Only the innermost scope is checked, so a block may reuse an outer name, but "X" beside "x" is
  // refused. Names of Subs and Functions are refused in every scope.
  if (scope.count(key)) throw ScriptError(pos, "the variable " + name + " is already declared here");
  if (functions_.count(key))
    throw ScriptError(pos, "\"" + name + "\" is already the name of a Sub or Function");
  scope[key] = Variable{type, std::move(value)};
}

// Covers the same scopes as findVariable, plus functions and built-ins, so a change to one belongs
// in the other. Variables appear in lowercase because only their keys are kept.
std::vector<std::string> Interpreter::visibleNames() const {
  std::vector<std::string> names;
  auto addScope = [&](const Scope& scope) {
    for (const auto& [key, v] : scope)
      names.push_back(key);
  };
  for (const Scope& scope : frames_.back().scopes)
    addScope(scope);
  if (frames_.size() > 1 && !frames_.front().scopes.empty()) addScope(frames_.front().scopes.front());
  for (const auto& f : program_.functions)
    names.push_back(f->name);
  for (const std::string& name : BuiltinNames())
    names.push_back(name);
  return names;
}

void Interpreter::checkType(const TypeRef& type, Pos pos) const {
  // Only class names need the host's word; the array mark plays no part in this check.
  if (ClassifyType(type.name) != TypeClass::Class) return;
  if (classNamed(type.name)) return;
  std::vector<std::string> names = {"Integer", "Double", "Boolean", "String", "Variant"};
  for (const host::ClassInfo* c : host_.classes())
    names.push_back(c->name);
  throw ScriptError(pos, "unknown type " + type.name + DidYouMean(type.name, names));
}

}  // namespace script
