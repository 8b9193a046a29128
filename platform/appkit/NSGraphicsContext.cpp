// NSGraphicsContext: a Core Graphics context with AppKit's settings, the
// per-thread current context and the per-thread stack that the class-level
// save and restore keep.
#include <AppKit/NSGraphicsContext.h>

#include <vector>

// Pairs a Core Graphics context with AppKit's drawing settings and records, for each thread, which
// context is current. The class-level save pushes the current context and saves its graphics
// state; the matching restore pops it, restores that state and makes it current again. The
// instance methods act on the wrapped port directly and do not touch the thread's stack.
OBJC_CLASS_IMPL(NSGraphicsContext)

namespace {

// References are strong, so a context stays alive while it is current or waits on the stack.
struct ThreadContexts {
  NSRef<NSGraphicsContext> current;
  std::vector<NSRef<NSGraphicsContext>> saved;  // nil entries: no context was current
};

ThreadContexts& Contexts() {
  thread_local ThreadContexts contexts;
  return contexts;
}

}  // namespace

NSGraphicsContext::~NSGraphicsContext() = default;

NSGraphicsContext* NSGraphicsContext::graphicsContextWithGraphicsPort(CGContextRef port, bool flipped,
                                                                      NSObject* owner) {
  // Without a port there is nothing to wrap, so callers must expect nil.
  if (!port) return nullptr;
  NSGraphicsContext* c = alloc();
  c->port_ = NSRef<CGContext>::retain(port);
  c->owner_ = NSRef<NSObject>::retain(owner);
  c->flipped_ = flipped;
  return c->autorelease();
}

NSGraphicsContext* NSGraphicsContext::currentContext() {
  return Contexts().current.get();
}

void NSGraphicsContext::setCurrentContext(NSGraphicsContext* context) {
  // Nil is allowed and leaves the thread without a current context. The stack is not changed.
  Contexts().current = NSRef<NSGraphicsContext>::retain(context);
}

void NSGraphicsContext::classSaveGraphicsState() {
  ThreadContexts& t = Contexts();
  if (t.current) t.current->saveGraphicsState();
  // Pushed even when nil, so that each restore still meets the entry of its own save.
  t.saved.push_back(t.current);
}

void NSGraphicsContext::classRestoreGraphicsState() {
  ThreadContexts& t = Contexts();
  if (t.saved.empty()) return;
  NSRef<NSGraphicsContext> context = std::move(t.saved.back());
  t.saved.pop_back();
  // The state goes back on the context that was saved, not on the one current now. Save with A,
  // switch to B, restore: A's state is restored, A is current again and B's state is left alone.
  if (context) context->restoreGraphicsState();
  t.current = std::move(context);
}

void NSGraphicsContext::saveGraphicsState() {
  CGContextSaveGState(port_.get());
}
void NSGraphicsContext::restoreGraphicsState() {
  CGContextRestoreGState(port_.get());
}
void NSGraphicsContext::flushGraphics() {
  CGContextFlush(port_.get());
}

// AppKit's interpolation numbers are Core Graphics' qualities.
void NSGraphicsContext::setImageInterpolation(NSImageInterpolation interpolation) {
  // Medium is the largest valid number, 4, with high at 3; anything above it falls back to the
  // default before the cast.
  if (interpolation > NSImageInterpolationMedium) interpolation = NSImageInterpolationDefault;
  CGContextSetInterpolationQuality(port_.get(), CGInterpolationQuality(interpolation));
}

NSImageInterpolation NSGraphicsContext::imageInterpolation() const {
  return NSImageInterpolation(CGContextGetInterpolationQuality(port_.get()));
}

void NSGraphicsContext::setCompositingOperation(NSCompositingOperation op) {
  QRXContextSetCompositingOperation(port_.get(), NSInteger(op));
}

NSCompositingOperation NSGraphicsContext::compositingOperation() const {
  return NSCompositingOperation(QRXContextGetCompositingOperation(port_.get()));
}

void NSGraphicsContext::setShouldAntialias(bool antialias) {
  antialias_ = antialias;
  CGContextSetShouldAntialias(port_.get(), antialias);
}
