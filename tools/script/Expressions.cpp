// Expressions and operators, names and calls, and the script's own Subs and
// Functions.
#include "Interpreter.h"

#include "TextFunctions.h"

#include <cmath>

namespace script {

namespace {

// Calls deeper than this stop the script instead of the runner's stack.
constexpr int kMaxCallDepth = 150;

// Integer arithmetic is done unsigned, where overflow is defined, and comes back through here. The
// largest Integer plus 1 thus becomes the smallest one.
std::int64_t Wrap(std::uint64_t v) {
  return static_cast<std::int64_t>(v);
}

int CompareText(const std::string& a, const std::string& b) {
  // The host compares text without regard to case.
  const std::string x = Lowercase(a), y = Lowercase(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

// Walks the tree recursively and hands each kind with rules of its own to a method. A member
// without parentheses goes to evalMember with no argument list at all, which differs from an empty
// one.
Value Interpreter::eval(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Integer:
      return Value::integer(e.integer);
    case ExprKind::Real:
      return Value::real(e.real);
    case ExprKind::String:
      return Value::string(e.text);
    case ExprKind::Boolean:
      return Value::boolean(e.integer != 0);
    case ExprKind::Nil:
      return {};
    case ExprKind::Name:
      return evalName(e);
    case ExprKind::Member:
      return evalMember(e, nullptr, e.pos);
    case ExprKind::Call:
      return evalCall(e);
    case ExprKind::Unary:
      return evalUnary(e);
    case ExprKind::Binary:
      return evalBinary(e);
    case ExprKind::New:
      return construct(e);
    case ExprKind::IsA: {
      // The class name is checked even when the value is Nil, so a misspelt class is an error and
      // not a quiet False. For a known class, Nil and values that are not objects give False.
      const Value v = eval(*e.operands[0]);
      if (!classNamed(e.text)) throw ScriptError(e.pos, "unknown class " + e.text);
      return Value::boolean(v.kind() == Value::Kind::Object && host_.isA(v.asObject(), e.text));
    }
  }
  return {};
}

// The order of the lookups decides what a name means: a variable hides a function of the script,
// which hides a built-in. A class is looked up last, only to word the error better.
Value Interpreter::evalName(const Expr& e) {
  if (Variable* v = findVariable(e.text)) return v->value;
  // A function named without parentheses is called with no arguments. There is no call expression
  // to pass, so nothing is written back for ByRef parameters.
  if (const Function* f = findFunction(e.text)) return callFunction(*f, nullptr, {}, e.pos);
  auto builtin = Builtins().find(Lowercase(e.text));
  if (builtin != Builtins().end()) {
    std::vector<Value> none;
    return builtin->second(*this, none, e.pos);
  }
  if (classNamed(e.text))
    throw ScriptError(e.pos, e.text + " is a class; use New " + e.text + " or one of its shared members");
  throw ScriptError(e.pos, "unknown name " + e.text + DidYouMean(e.text, visibleNames()));
}

// Arguments are evaluated from left to right. `first` lets the caller step over operands that are
// not arguments, such as the callee of a Call.
std::vector<Value> Interpreter::evalArgs(const Expr& call, std::size_t first) {
  std::vector<Value> args;
  for (std::size_t i = first; i < call.operands.size(); ++i)
    args.push_back(eval(*call.operands[i]));
  return args;
}

// The same parentheses mean a member call, an array index, a function call or a cast, depending on
// the callee. Names are looked up in the same order as in evalName, and the two must stay in step.
Value Interpreter::evalCall(const Expr& e) {
  const Expr& callee = *e.operands[0];
  if (callee.kind == ExprKind::Member) {
    std::vector<Value> args = evalArgs(e);
    return evalMember(callee, &args, e.pos, &e);
  }
  if (callee.kind == ExprKind::Name) {
    if (Variable* v = findVariable(callee.text)) {
      // A copy is taken because the index may call a function that assigns to this very variable;
      // the element still comes from the value it held before.
      const Value target = v->value;
      return element(target, evalArgs(e), e.pos);
    }
    // The expression goes along with the values so that callFunction can find the variables behind
    // ByRef arguments.
    if (const Function* f = findFunction(callee.text)) return callFunction(*f, &e, evalArgs(e), e.pos);
    auto builtin = Builtins().find(Lowercase(callee.text));
    if (builtin != Builtins().end()) {
      std::vector<Value> args = evalArgs(e);
      return builtin->second(*this, args, e.pos);
    }
    // ClassName(object): the object seen as that class, when it is one.
    if (classNamed(callee.text)) {
      // Two operands are the class name and the one object.
      if (e.operands.size() != 2) throw ScriptError(e.pos, "a cast to " + callee.text + " takes one object");
      const Value v = eval(*e.operands[1]);
      // Nil can be cast to any class and stays Nil.
      if (v.isNil()) return v;
      if (v.kind() != Value::Kind::Object || !host_.isA(v.asObject(), callee.text))
        raise("IllegalCastException", describe(v) + " is not a " + callee.text, e.pos);
      return v;
    }
    // Each lookup that could succeed in evalName has failed above, so this call ends in its error.
    return evalName(callee);  // reports the unknown name
  }
  // Args()(0), f(x)(1): the element of an array that a call gave.
  const Value target = eval(callee);
  return element(target, evalArgs(e), e.pos);
}

// Turns an index into a position that is valid for items. A Double is refused even when it is
// whole: a(1.0) is an error.
std::size_t Interpreter::checkedIndex(const ArrayData& a, const Value& index, Pos pos) {
  if (index.kind() != Value::Kind::Integer)
    throw ScriptError(pos, "an array index must be an Integer, not " + describe(index));
  // The sign is tested before the cast, which would turn -1 into a huge number. In the message the
  // size is made signed before 1 is taken off, so an empty array reports Ubound -1.
  if (index.asInteger() < 0 || static_cast<std::uint64_t>(index.asInteger()) >= a.items.size())
    raise("OutOfBoundsException",
          "Index " + std::to_string(index.asInteger()) + " is outside the array (Ubound " +
              std::to_string(static_cast<std::int64_t>(a.items.size()) - 1) + ")",
          pos);
  return static_cast<std::size_t>(index.asInteger());
}

Value Interpreter::element(const Value& array, const std::vector<Value>& index, Pos pos) {
  if (array.kind() != Value::Kind::Array)
    throw ScriptError(pos,
                      "this is " + describe(array) + ", not an array or a function, so it takes no (...)");
  if (index.size() != 1) throw ScriptError(pos, "an array takes one index");
  return array.asArray()->items[checkedIndex(*array.asArray(), index[0], pos)];
}

// There is no notion of a true number or text: 1 is a type error here, not True.
bool Interpreter::truth(const Value& v, const std::string& what, Pos pos) const {
  if (v.kind() != Value::Kind::Boolean)
    throw ScriptError(pos, "type mismatch: " + what + " must be a Boolean, not " + describe(v));
  return v.asBool();
}

Value Interpreter::evalUnary(const Expr& e) {
  const Value v = eval(*e.operands[0]);
  if (e.text == "not") {
    if (v.kind() == Value::Kind::Boolean) return Value::boolean(!v.asBool());
    // Not on an Integer flips every bit: Not 0 is -1 and Not 5 is -6.
    if (v.kind() == Value::Kind::Integer) return Value::integer(~v.asInteger());
    throw ScriptError(e.pos, "type mismatch: Not takes a Boolean or an Integer, not " + describe(v));
  }
  if (!v.isNumber())
    throw ScriptError(e.pos, "type mismatch: " + e.text + " takes a number, not " + describe(v));
  if (e.text == "+") return v;
  // Subtracting from 0 in unsigned arithmetic avoids the overflow of negating the smallest
  // Integer, which comes out unchanged.
  if (v.kind() == Value::Kind::Integer)
    return Value::integer(Wrap(0 - static_cast<std::uint64_t>(v.asInteger())));
  return Value::real(-v.asDouble());
}

// The order of the checks matters: Nil and objects come first, then Booleans, then arrays, and
// what is left goes to compare. Each step may assume that the kinds before it are gone.
bool Interpreter::equal(const Value& a, const Value& b, Pos pos) {
  using K = Value::Kind;
  if (a.isNil() || b.isNil() || a.kind() == K::Object || b.kind() == K::Object) {
    // Objects are equal when they are the same object, whatever they contain. Nil equals Nil and
    // differs from every object; comparing either with a number, text, Boolean or array is an
    // error.
    if ((a.isNil() || a.kind() == K::Object) && (b.isNil() || b.kind() == K::Object))
      return a.isNil() == b.isNil() && (a.isNil() || a.asObject().object() == b.asObject().object());
    throw ScriptError(pos, "type mismatch: " + describe(a) + " cannot be compared with " + describe(b));
  }
  if (a.kind() == K::Boolean || b.kind() == K::Boolean) {
    if (a.kind() != b.kind())
      throw ScriptError(pos, "type mismatch: " + describe(a) + " cannot be compared with " + describe(b));
    return a.asBool() == b.asBool();
  }
  // Two arrays are equal only when they are one and the same array. An array beside text or a
  // number is unequal, not an error.
  if (a.kind() == K::Array || b.kind() == K::Array) return a.kind() == b.kind() && a.asArray() == b.asArray();
  return compare(a, b, "=", pos) == 0;
}

// Gives -1, 0 or 1 for two texts or two numbers and throws for other pairs. `op` is needed only
// for the message.
int Interpreter::compare(const Value& a, const Value& b, const std::string& op, Pos pos) {
  using K = Value::Kind;
  if (a.kind() == K::String && b.kind() == K::String) return CompareText(a.asString(), b.asString());
  // Two Integers are compared as they are, because a Double cannot tell neighbours above 2^53
  // apart. Only a mixed pair goes through Double.
  if (a.kind() == K::Integer && b.kind() == K::Integer)
    return a.asInteger() < b.asInteger() ? -1 : a.asInteger() > b.asInteger() ? 1 : 0;
  if (a.isNumber() && b.isNumber()) {
    const double x = a.asDouble(), y = b.asDouble();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  throw ScriptError(pos, "type mismatch: " + op + " cannot compare " + describe(a) + " with " + describe(b));
}

// Runs from the special cases to plain arithmetic, and each test relies on the ones before it
// having returned. The left side is evaluated first, and the right side possibly not at all.
Value Interpreter::evalBinary(const Expr& e) {
  using K = Value::Kind;
  const std::string& op = e.text;
  const Value a = eval(*e.operands[0]);
  // And and Or on Booleans stop as soon as the answer is known.
  if ((op == "and" || op == "or") && a.kind() == K::Boolean) {
    // The right side is skipped with its side effects and errors, so a test for Nil can guard a
    // member access after And.
    if (op == "and" && !a.asBool()) return Value::boolean(false);
    if (op == "or" && a.asBool()) return Value::boolean(true);
    const Value b = eval(*e.operands[1]);
    return Value::boolean(
        truth(b, "the right side of " + std::string(op == "and" ? "And" : "Or"), e.operands[1]->pos));
  }
  const Value b = eval(*e.operands[1]);
  auto mismatch = [&]() {
    return ScriptError(e.pos,
                       "type mismatch: " + op + " cannot combine " + describe(a) + " and " + describe(b));
  };
  if (op == "and" || op == "or" || op == "xor") {
    // Only Xor gets here with two Booleans, since And and Or with a Boolean on the left have
    // returned above. For Booleans, being unequal is exactly Xor.
    if (a.kind() == K::Boolean && b.kind() == K::Boolean) return Value::boolean(a.asBool() != b.asBool());
    if (a.kind() != K::Integer || b.kind() != K::Integer) throw mismatch();
    // On Integers the words work bit by bit: 6 And 3 is 2, 6 Or 3 is 7, 6 Xor 3 is 5. Both sides
    // are evaluated in this case.
    const std::int64_t x = a.asInteger(), y = b.asInteger();
    return Value::integer(op == "and" ? (x & y) : op == "or" ? (x | y) : (x ^ y));
  }
  // & turns both sides into text, so 1 & 2 is "12", while + joins only when both sides are
  // Strings.
  if (op == "&") return Value::string(text(a, "&", e.operands[0]->pos) + text(b, "&", e.operands[1]->pos));
  if (op == "is") {
    // Is takes only objects and Nil. Text and numbers are refused before equal could compare them
    // by value.
    if ((!a.isNil() && a.kind() != K::Object) || (!b.isNil() && b.kind() != K::Object)) throw mismatch();
    return Value::boolean(equal(a, b, e.pos));
  }
  if (op == "=") return Value::boolean(equal(a, b, e.pos));
  if (op == "<>") return Value::boolean(!equal(a, b, e.pos));
  if (op == "<" || op == ">" || op == "<=" || op == ">=") {
    const int c = compare(a, b, op, e.pos);
    return Value::boolean(op == "<" ? c < 0 : op == ">" ? c > 0 : op == "<=" ? c <= 0 : c >= 0);
  }
  if (op == "+" && a.kind() == K::String && b.kind() == K::String)
    return Value::string(a.asString() + b.asString());
  if (!a.isNumber() || !b.isNumber()) throw mismatch();
  const bool integers = a.kind() == K::Integer && b.kind() == K::Integer;
  // Division with / gives a Double even for two Integers: 7 / 2 is 3.5.
  if (op == "/") return Value::real(a.asDouble() / b.asDouble());
  if (op == "\\" || op == "mod") {
    // Both sides are taken as Integers, as the host does.
    const Value x = coerce(a, {"Integer", false}, "the left side of " + op, e.operands[0]->pos);
    const Value y = coerce(b, {"Integer", false}, "the right side of " + op, e.operands[1]->pos);
    if (y.asInteger() == 0) raise("RuntimeException", "Division by zero", e.pos);
    if (x.asInteger() == INT64_MIN && y.asInteger() == -1)
      return Value::integer(op == "mod" ? 0 : INT64_MIN);  // the one quotient that does not fit
    return Value::integer(op == "mod" ? x.asInteger() % y.asInteger() : x.asInteger() / y.asInteger());
  }
  // Two Integers stay Integers and wrap around on overflow. One Double on either side moves the
  // whole operation to Double below.
  if (integers) {
    const std::uint64_t x = static_cast<std::uint64_t>(a.asInteger()),
                        y = static_cast<std::uint64_t>(b.asInteger());
    if (op == "+") return Value::integer(Wrap(x + y));
    if (op == "-") return Value::integer(Wrap(x - y));
    if (op == "*") return Value::integer(Wrap(x * y));
  }
  if (op == "+") return Value::real(a.asDouble() + b.asDouble());
  if (op == "-") return Value::real(a.asDouble() - b.asDouble());
  if (op == "*") return Value::real(a.asDouble() * b.asDouble());
  throw mismatch();
}

// Stores into a variable, a member or an array element. Callers pass a value already evaluated, so
// the right side has run before any index on the left does.
void Interpreter::assign(const Expr& target, const Value& value) {
  if (target.kind == ExprKind::Name) {
    Variable* v = findVariable(target.text);
    if (!v)
      throw ScriptError(target.pos, "unknown variable " + target.text +
                                        DidYouMean(target.text, visibleNames()) +
                                        "; declare it with Dim first");
    // The variable's declared type decides what is stored: 2.7 into an Integer gives 2. If the
    // value does not fit, coerce throws and the old value stays.
    v->value = coerce(value, v->type, target.text, target.pos);
    return;
  }
  if (target.kind == ExprKind::Member) {
    assignMember(target, nullptr, value);
    return;
  }
  // a(i) = value, or obj.Member(args) = value.
  const Expr& callee = *target.operands[0];
  if (callee.kind == ExprKind::Member) {
    std::vector<Value> args = evalArgs(target);
    assignMember(callee, &args, value);
    return;
  }
  // The value is a handle to shared array data, so the write below shows up in every variable that
  // holds the same array.
  const Value array = eval(callee);
  if (array.kind() != Value::Kind::Array)
    throw ScriptError(target.pos,
                      "this is " + describe(array) + ", not an array, so it cannot be assigned with (...)");
  const std::vector<Value> index = evalArgs(target);
  if (index.size() != 1) throw ScriptError(target.pos, "an array takes one index");
  ArrayData& a = *array.asArray();
  const std::size_t i = checkedIndex(a, index[0], target.pos);
  // Checked against the array's own element type, which may be narrower than that of the variable
  // it was reached through.
  a.items[i] = coerce(value, a.element, "an element of this array", target.pos);
}

// The keys of functions_ have to be in lower case for this lookup to find them.
const Function* Interpreter::findFunction(const std::string& name) const {
  auto it = functions_.find(Lowercase(name));
  return it == functions_.end() ? nullptr : it->second;
}

// Runs a Sub or Function in four steps: check the arguments, convert them, run the body in a new
// frame, then hand ByRef values back. `call` is null when there are no argument expressions to
// write back to.
Value Interpreter::callFunction(const Function& f, const Expr* call, std::vector<Value> args, Pos pos) {
  if (args.size() > f.params.size())
    throw ScriptError(pos, f.name + " takes " + std::to_string(f.params.size()) + " argument(s), not " +
                               std::to_string(args.size()));
  // Up to 150 calls may be open at once; the next one stops with an error that the script's author
  // can read.
  if (callDepth_ >= kMaxCallDepth)
    throw ScriptError(pos,
                      "calls nest more than " + std::to_string(kMaxCallDepth) + " deep (endless recursion?)");
  // All missing arguments are found before any default is evaluated, so a refused call has no side
  // effects from its defaults.
  for (std::size_t i = args.size(); i < f.params.size(); ++i)
    if (!f.params[i].defaultValue)
      throw ScriptError(pos, f.name + ": the parameter " + f.params[i].name + " needs an argument");
  // Values are converted while the caller's frame is still on top, so default expressions are
  // evaluated there and not among the new parameters.
  std::vector<Value> values;
  for (std::size_t i = 0; i < f.params.size(); ++i) {
    const Param& p = f.params[i];
    const Value v = i < args.size() ? args[i] : eval(*p.defaultValue);
    values.push_back(coerce(v, p.type, "the parameter " + p.name + " of " + f.name, pos));
  }
  // The destructor takes the frame and the count back on every way out, including an exception
  // that a Try further up in the script may handle.
  struct Depth {
    explicit Depth(Interpreter& in) : in_(in) {
      ++in_.callDepth_;
      in_.frames_.emplace_back();
    }
    ~Depth() {
      in_.frames_.pop_back();
      --in_.callDepth_;
    }
    Interpreter& in_;
  };
  // Running the body moves statementPos_ along its own statements. It is put back afterwards so
  // that later errors point at the caller's line.
  const Pos callerStatement = statementPos_;
  std::vector<Value> byRef;
  Value result;
  {
    Depth depth(*this);
    Frame& frame = frames_.back();
    frame.function = &f;
    frame.scopes.emplace_back();
    // A Function that ends without setting a result gives the default of its declared type.
    if (f.result) frame.result = DefaultValue(*f.result);
    for (std::size_t i = 0; i < f.params.size(); ++i)
      declare(f.params[i].name, f.params[i].type, std::move(values[i]),
              f.params[i].name.empty() ? pos : f.pos);
    Flow flow;
    try {
      flow = execBlock(f.body);
    } catch (ScriptError& e) {
      e.addCaller(pos);
      throw;
    } catch (ScriptRaise& r) {
      r.callers.push_back(pos);
      throw;
    }
    // A plain Exit outside any loop leaves the Sub, as the host has it.
    if ((flow.kind == Flow::Exit && !flow.word.empty()) || flow.kind == Flow::Continue)
      throw ScriptError(statementPos_, OutsideLoop(flow));
    // The result and the ByRef values must be copied out here: the closing brace removes the frame
    // and its variables.
    result = frame.result;
    // Other parameters get an empty Value as a filler, so that byRef[i] still belongs to parameter
    // i.
    for (std::size_t i = 0; i < f.params.size(); ++i)
      byRef.push_back(f.params[i].byRef ? findVariable(f.params[i].name)->value : Value());
  }
  statementPos_ = callerStatement;
  // ByRef parameters give their last value back to the variable passed.
  if (call)
    for (std::size_t i = 0; i < args.size(); ++i)
      if (f.params[i].byRef) {
        // Operand 0 of a call is the callee, so argument i is operand i + 1.
        const Expr& arg = *call->operands[i + 1];
        // Only something that can be assigned to gets the value back. For F(x + 1) or F(5) the
        // changed parameter is dropped without an error.
        if (arg.kind == ExprKind::Name || arg.kind == ExprKind::Member || arg.kind == ExprKind::Call)
          assign(arg, byRef[i]);
      }
  return result;
}

}  // namespace script
