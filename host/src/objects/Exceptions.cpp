// The exception classes (RuntimeException with Message and ErrorNumber, and
// its subclasses) and the exception pending on each host thread.
#include "objects/Exceptions.h"

#include "objects/HostClasses.h"
#include "runtime/EntryPoints.h"
#include "runtime/State.h"
#include "values/Strings.h"

namespace host {

namespace {

// Keeps a host exception's message and error number in its instance data, and at most one pending
// exception per thread. Host code raises by class name: an object is built, given its message and
// handed to the same checks that plugins reach through the entry point. Taking the pending
// exception empties the thread's slot and passes on the reference held there. The classes must be
// registered before anything is raised, because finding the state and testing for an exception
// both rest on the registered base class.
struct ExceptionState {
  StringRef message;
  std::intptr_t errorNumber = 0;
};
using Exception = HostState<ExceptionState>;

REALstring GetMessage(REALobject o, std::intptr_t) {
  ExceptionState* e = Exception::Of(o);
  if (!e || !e->message) return nullptr;
  // The caller gets a reference of its own; the exception keeps the one in its state.
  LockString(e->message.get());
  return e->message.get();
}

void SetMessage(REALobject o, std::intptr_t, REALstring s) {
  if (ExceptionState* e = Exception::Of(o)) e->message = StringRef::retain(s);
}

std::intptr_t GetErrorNumber(REALobject o, std::intptr_t) {
  ExceptionState* e = Exception::Of(o);
  return e ? e->errorNumber : 0;
}

void SetErrorNumber(REALobject o, std::intptr_t, std::intptr_t n) {
  if (ExceptionState* e = Exception::Of(o)) e->errorNumber = n;
}

// Message and Reason share one getter and setter, so writing either changes both.
abi::REALproperty gProperties[] = {
    PropertyRecord("Message", "String", Proc(&GetMessage), Proc(&SetMessage)),
    PropertyRecord("Reason", "String", Proc(&GetMessage), Proc(&SetMessage)),
    PropertyRecord("ErrorNumber", "Integer", Proc(&GetErrorNumber), Proc(&SetErrorNumber)),
};

abi::REALclassDefinition gRuntimeException =
    ClassRecord("RuntimeException", nullptr, Exception::kDataSize, &Exception::Construct,
                &Exception::Destruct, gProperties);

// The subclasses the host and its plugins raise.
constexpr const char* kSubclasses[] = {
    "NilObjectException",    "IllegalCastException",     "UnsupportedOperationException",
    "OutOfBoundsException",  "OutOfMemoryException",     "KeyNotFoundException",
    "TypeMismatchException", "InvalidArgumentException",
};

thread_local REALobject tPending = nullptr;

}  // namespace

void RegisterExceptionClasses() {
  // The base class comes first: the subclasses name it as their superclass, and its ClassInfo is
  // what Exception::Of and RaisePending test against.
  Exception::cls = RegisterHostClass(gRuntimeException);
  static abi::REALclassDefinition subclasses[std::size(kSubclasses)];
  for (std::size_t i = 0; i < std::size(kSubclasses); ++i) {
    subclasses[i] = ClassRecord(kSubclasses[i], "RuntimeException", 0, nullptr, nullptr);
    RegisterHostClass(subclasses[i]);
  }
}

void RaisePending(REALobject exception) {
  if (!exception) return;
  State& s = TheState();
  // Liveness is checked first, since the class test and its fault text read through the pointer.
  if (!IsLiveObject(exception)) {
    s.ledger.fault("RuntimeRaiseException: not a live object");
    return;
  }
  if (!IsA(exception, Exception::cls)) {
    s.ledger.fault("RuntimeRaiseException: a " + exception->cls->name + " object is not an exception");
    return;
  }
  if (tPending) return;  // the first exception raised is the one reported
  LockObject(exception);
  tPending = exception;
}

void RaiseHostException(std::string_view className, std::string_view message) {
  REALobject e = NewObject(className);
  if (!e) e = NewObject(Exception::cls);
  if (ExceptionState* state = Exception::Of(e))
    state->message = StringRef::adopt(NewString(message, kEncodingUTF8));
  RaisePending(e);
  // Gives back the reference from NewObject. RaisePending took its own if it kept the exception;
  // if another was already pending, nothing else holds this one.
  UnlockObject(e);
}

REALobject TakePendingException() {
  // Clearing the slot lets the thread record its next exception.
  return std::exchange(tPending, nullptr);
}

namespace entry {

void RaiseException(REALobject exception) {
  RaisePending(exception);
}

}  // namespace entry

}  // namespace host
