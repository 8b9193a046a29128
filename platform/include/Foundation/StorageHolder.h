// What NSArray, NSDictionary and NSSet share: each owns the storage that its
// Core Foundation twin (CFArray, CFDictionary, CFSet) works on directly.
#pragma once

#include <memory>

namespace platform {

struct ArrayStorage;
struct HashStorage;

// A base beside NSObject (not a class of the object runtime), so the class
// hierarchy stays Cocoa's.
template <class Storage>
class StorageHolder {
 public:
  // For the Core Foundation calls: the stored values and their callbacks.
  Storage& storage() const { return *storage_; }

 protected:
  explicit StorageHolder(std::unique_ptr<Storage> storage) : storage_(std::move(storage)) {}

 private:
  std::unique_ptr<Storage> storage_;
};

}  // namespace platform
