// Start-up and class registration.
#include <plugin/Registration.h>

#include <cstdlib>
#include <cstring>

#include <support/Ref.h>

// Starts the plugin and hands class definitions to the host in the layout its version reads.
// InitializePluginFrame has to run first: it stores the resolver, reads rbversion and derives
// CurrentREALControlVersion from it. FixConsoleFlags adjusts the flags by that version, and
// MyREALRegisterClass either registers the definition in place or, for version 9, has
// RegisterLegacyLayout rewrite it with shortened copies of its record arrays. Those copies stay
// allocated after a success and are freed after a failure.
std::int32_t CurrentREALControlVersion = 9;

namespace {

// A replacement must return memory that std::free accepts, since that is how the blocks are given
// back, or null for failure.
RegistrationAllocator gAllocate = &std::calloc;

// Record sizes, in words, of the version-9 layout.
constexpr std::size_t kLegacyClassWords = 25;
constexpr std::size_t kLegacyPropertyWords = 10;
constexpr std::size_t kLegacyMethodWords = 4;
constexpr std::size_t kLegacyConstantWords = 3;
constexpr std::size_t kLegacyWord11SourceWords = 4;
constexpr std::size_t kLegacyWord11Words = 2;

REALword* Words(void* p) {
  return static_cast<REALword*>(p);
}

void FixFlagsWord(REALword& flags, bool newHost) {
  // The shift brings bits 18 and 19 down to bits 2 and 3, so 0x40000 adds 0x4. This has to come
  // before the mask below, which may clear the bits it reads.
  if (newHost && (flags & (kREALConsoleSafeMarker | kREALMarker8))) flags |= (flags >> 16) & 0xC;
  flags &= ~REALword(kREALMarkerMask);
}

template <class Record>
void FixFlagsArray(Record* records, REALword count, bool newHost) {
  // Read as signed, a count with its top bit set is taken as empty and not as a huge loop.
  if (!records || static_cast<std::intptr_t>(count) <= 0) return;
  for (REALword i = 0; i < count; ++i)
    FixFlagsWord(records[i].flags, newHost);
}

// The allocations of one version-9 rewrite: given back unless the definition
// now points at them.
class LegacyBlocks {
 public:
  LegacyBlocks() = default;
  LegacyBlocks(const LegacyBlocks&) = delete;
  LegacyBlocks& operator=(const LegacyBlocks&) = delete;
  ~LegacyBlocks() {
    if (kept_) return;
    for (std::size_t i = 0; i < count_; ++i)
      std::free(blocks_[i]);
  }
  // Keeps a block given for `count` records (none needed for a count of 0);
  // a missing one marks the rewrite as failed.
  REALword* take(void* block, bool needed) {
    if (!block) {
      if (needed) failed_ = true;
      return nullptr;
    }
    blocks_[count_++] = block;
    return Words(block);
  }
  bool failed() const { return failed_; }
  void keep() { kept_ = true; }

 private:
  // Six slots match the six arrays of one rewrite: properties, methods, constants, shared
  // properties, shared methods and the records of word 11. take() does not check the limit, so
  // another array needs another slot.
  void* blocks_[6] = {};
  std::size_t count_ = 0;
  bool failed_ = false;
  bool kept_ = false;
};

// Each record of `sourceWords` words cut to its first `words`, in a new
// zero-filled block; null when there are none or the memory cannot be had.
void* CopyRecordPrefixes(const void* source, REALword count, std::size_t sourceWords, std::size_t words) {
  if (!source || count == 0) return nullptr;
  void* out = gAllocate(count, words * sizeof(REALword));
  if (!out) return nullptr;
  const REALword* in = static_cast<const REALword*>(source);
  // A method record of 6 words keeps its first 4: record 1 is read from word 6 and written to word
  // 4.
  for (REALword i = 0; i < count; ++i)
    std::memcpy(Words(out) + i * words, in + i * sourceWords, words * sizeof(REALword));
  return out;
}

REALword* ShortenRecords(LegacyBlocks& blocks, const void* source, REALword count, std::size_t sourceWords,
                         std::size_t words) {
  return blocks.take(CopyRecordPrefixes(source, count, sourceWords, words), source && count);
}

// Rewrites the first 25 words of the definition into the version-9 layout.
bool RegisterLegacyLayout(REALclassDefinition* definition) {
  // The definition is read as a plain array of words, so the indexes below depend on the place of
  // each field in REALclassDefinition.
  REALword* def = Words(definition);
  LegacyBlocks blocks;
  // The temporary block is not kept: it is freed once copied over the definition.
  REALword* legacy = Words(gAllocate(kLegacyClassWords, sizeof(REALword)));
  if (!legacy) return false;
  const support::ScopeExit freeLegacy([legacy] { std::free(legacy); });

  legacy[0] = static_cast<REALword>(CurrentREALControlVersion);
  std::memcpy(legacy + 1, def + 1, 6 * sizeof(REALword));
  legacy[7] =
      reinterpret_cast<REALword>(blocks.take(FixProperties(definition->properties, definition->propertyCount),
                                             definition->properties && definition->propertyCount));
  legacy[8] = definition->propertyCount;
  legacy[9] = reinterpret_cast<REALword>(
      ShortenRecords(blocks, definition->methods, definition->methodCount, 6, kLegacyMethodWords));
  legacy[10] = definition->methodCount;
  REALword* word11 = nullptr;
  if (def[11] && def[12])
    word11 = ShortenRecords(blocks, reinterpret_cast<const void*>(def[11]), def[12], kLegacyWord11SourceWords,
                            kLegacyWord11Words);
  legacy[11] = reinterpret_cast<REALword>(word11);
  legacy[12] = def[12];
  std::memcpy(legacy + 13, def + 13, 3 * sizeof(REALword));
  legacy[16] = 0;
  legacy[17] = 0;
  legacy[18] = reinterpret_cast<REALword>(
      ShortenRecords(blocks, definition->constants, definition->constantCount, 5, kLegacyConstantWords));
  legacy[19] = definition->constantCount;
  legacy[20] = definition->classFlags;
  legacy[21] = reinterpret_cast<REALword>(
      blocks.take(FixProperties(definition->sharedProperties, definition->sharedPropertyCount),
                  definition->sharedProperties && definition->sharedPropertyCount));
  legacy[22] = definition->sharedPropertyCount;
  legacy[23] = reinterpret_cast<REALword>(ShortenRecords(
      blocks, definition->sharedMethods, definition->sharedMethodCount, 6, kLegacyMethodWords));
  legacy[24] = definition->sharedMethodCount;
  // Nothing in the definition has been changed up to here, so a failure leaves it as it was, and
  // the destructor of blocks frees the copies already made.
  if (blocks.failed()) return false;

  // Each source record of word 11 learns where its copy went.
  if (word11) {
    auto* source = reinterpret_cast<REALword*>(def[11]);
    // Word 1 of source record i gets the address of copy i: for i = 1, source word 5 is set to
    // word11 + 2. The copies were made earlier and keep the old word 1.
    for (REALword i = 0; i < def[12]; ++i)
      source[i * kLegacyWord11SourceWords + 1] = reinterpret_cast<REALword>(word11 + i * kLegacyWord11Words);
  }
  // From here on the definition's arrays hold shorter records, so code that walks them with the
  // full record types would step too far.
  std::memcpy(def, legacy, kLegacyClassWords * sizeof(REALword));
  REALRegisterClass(definition);
  // The host keeps using the shortened arrays; only the temporary block goes.
  blocks.keep();
  return true;
}

}  // namespace

// The limits are tested from the highest down, so the first match is the newest layout the host
// reads. A version equal to a limit already gets that layout.
std::int32_t ControlVersionForHost(double version) {
  if (version >= kRBVersionLayout13) return 13;
  if (version >= kRBVersionLayout12) return 12;
  if (version >= kRBVersionLayout11) return 11;
  if (version >= kRBVersionStringData) return 10;
  return 9;
}

void InitializePluginFrame(REALResolver resolver) {
  // Must come first, because both lookups below go through it.
  gResolver = resolver;
  if (auto getVersion = reinterpret_cast<double (*)()>(REALLookUpEntryPoint("REALGetRBVersion")))
    rbversion = getVersion();
  CurrentREALControlVersion = ControlVersionForHost(rbversion);
  if (auto announce = reinterpret_cast<void (*)(std::int32_t)>(REALLookUpEntryPoint("RegisterPluginVersion")))
    announce(CurrentREALControlVersion);
}

// Has to run before MyREALRegisterClass: on a version-9 host that call leaves shortened records
// behind, and the loops here step by the full record size.
void FixConsoleFlags(REALclassDefinition* definition) {
  if (!definition) return;
  const bool newHost = rbversion >= kRBVersionMemberMarkers;
  FixFlagsWord(definition->classFlags, newHost);
  FixFlagsArray(definition->methods, definition->methodCount, newHost);
  FixFlagsArray(definition->sharedMethods, definition->sharedMethodCount, newHost);
  FixFlagsArray(definition->properties, definition->propertyCount, newHost);
  FixFlagsArray(definition->sharedProperties, definition->sharedPropertyCount, newHost);
}

bool MyREALRegisterClass(REALclassDefinition* definition) {
  if (!definition) return false;
  // Rounds up to a multiple of 16: 20 becomes 32, and 32 stays 32. This is done before the layout
  // is chosen, so it holds for both paths.
  definition->dataSize = (definition->dataSize + 15) & ~REALword(15);
  if (CurrentREALControlVersion > 9) {
    definition->version = static_cast<REALword>(CurrentREALControlVersion);
    REALRegisterClass(definition);
    return true;
  }
  return RegisterLegacyLayout(definition);
}

// Properties of 12 words are cut to 10 in a block the caller has to free. Null means either no
// properties or no memory, so the caller tells them apart by the pointer and count it passed in.
void* FixProperties(const REALproperty* properties, REALword count) {
  return CopyRecordPrefixes(properties, count, 12, kLegacyPropertyWords);
}

void SetRegistrationAllocatorForTesting(RegistrationAllocator allocator) {
  gAllocate = allocator ? allocator : &std::calloc;
}
