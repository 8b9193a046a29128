// Calling registered functions: C arguments through libffi, member lookup
// by name and arguments or by declaration, and the frame around a call from
// C++ code that reports the exception the callee raised.
#pragma once

#include "calls/Types.h"

#include <host/Classes.h>
#include <host/Host.h>

#include <deque>
#include <functional>
#include <string_view>
#include <vector>

namespace host {

// The C arguments of one call, in order.
class CArgs {
 public:
  void addPointer(void* p);
  void addWord(std::intptr_t w);
  void add(const Value& v, const HostType& t);
  // A ByRef parameter: the callee gets the address of the value's slot.
  // Numbers, booleans, colours and pointers only.
  void addByRef(const Value& v, const HostType& t);
  // The ByRef values after the call, in order.
  std::vector<Value> byRefValues() const;
  // Calls fn and converts its result.
  Value call(REALproc fn, const HostType& result);

 private:
  std::vector<CType> types_;
  std::vector<Slot> slots_;
  // The values passed, kept alive until the call is over (defaults are made
  // for the call), and boxed temporaries.
  std::vector<Value> held_;
  std::vector<Value> temps_;
  std::deque<std::pair<Slot, HostType>> byRef_;  // stable addresses
};

// Property lookup along the class chain, case-insensitive; the variant
// properties ("Type", "StringValue", ...) answer for every object.
// `declaring` receives the class whose instance data the property is in.
const PropertyInfo* FindProperty(const ClassInfo* cls, std::string_view name, const ClassInfo** declaring);
const PropertyInfo* FindSharedProperty(const ClassInfo* cls, std::string_view name);

// A member's parameter types, resolved.
std::vector<HostType> ParameterTypes(const Declaration& d);
HostType ResultType(const Declaration& d);

// Chooses among candidate methods by the arguments (an assigned value, if
// any, must fit the Assigns parameter or the setter's value). Throws
// host::Error naming every candidate and why it did not fit.
const MethodInfo* ChooseOverload(const std::vector<const MethodInfo*>& candidates, std::string_view what,
                                 const std::vector<Value>& args, const Value* assigned);

// Candidates by name or by whole declaration: methods of the chain, most
// derived first (shared ones for `shared`).
std::vector<const MethodInfo*> Candidates(const ClassInfo* cls, std::string_view member, bool shared,
                                          bool assigning);

// Calls a method (self null for a shared one) with arguments that fit,
// filling in defaults. With `assigned`, calls the assigning form.
// `byRef` receives the values of ByRef parameters after the call.
Value CallMethod(REALobject self, const MethodInfo& m, const std::vector<Value>& args, const Value* assigned,
                 std::vector<Value>* byRef = nullptr);
Value ReadProperty(REALobject self, const ClassInfo* declaring, const PropertyInfo& p);
void WriteProperty(REALobject self, const ClassInfo* declaring, const PropertyInfo& p, const Value& v);
Value ReadSharedProperty(const PropertyInfo& p);
void WriteSharedProperty(const PropertyInfo& p, const Value& v);

// The exception being handled, described for a message: "a C++ exception
// (what it says)", "a native exception (NSInvalidArgumentException: reason)".
std::string DescribeCurrentException();

// Runs a call from C++ code: the exception raised on the way is reported
// with the result; host::Error and C++ exceptions escaping the callee become
// the call's error.
CallResult RunCall(const std::function<Value()>& body);

}  // namespace host
