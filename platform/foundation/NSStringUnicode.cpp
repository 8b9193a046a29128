// Unicode normal forms (ICU normalizer2) and comparison of strings.
#include <Foundation/NSString.h>

#include "StringConversion.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <climits>

namespace platform {

// Brings UTF-16 text into one of the four Unicode normal forms and orders two strings. Normalize
// hands back its input unchanged when ICU cannot do the work, so its callers get no sign of
// failure. CompareText picks one of three comparisons from the options, and the NSString members
// wrap the results. Comparison does not normalize, so composed and decomposed spellings of a
// character can differ unless the caller converts both first.
std::u16string Normalize(std::u16string_view text, CFStringNormalizationForm form) {
  if (text.size() > INT32_MAX) return std::u16string(text);
  UErrorCode err = U_ZERO_ERROR;
  // ICU owns these shared instances, so they must not be closed here.
  const UNormalizer2* n = nullptr;
  switch (form) {
    case kCFStringNormalizationFormD:
      n = unorm2_getNFDInstance(&err);
      break;
    case kCFStringNormalizationFormKD:
      n = unorm2_getNFKDInstance(&err);
      break;
    case kCFStringNormalizationFormC:
      n = unorm2_getNFCInstance(&err);
      break;
    case kCFStringNormalizationFormKC:
      n = unorm2_getNFKCInstance(&err);
      break;
  }
  if (!n || U_FAILURE(err)) return std::u16string(text);
  const auto len = static_cast<int32_t>(text.size());
  // Decomposition grows text by a small factor; retry with the exact size if not enough.
  std::u16string out(text.size() * 3 + 16, u'\0');
  int32_t got = unorm2_normalize(n, text.data(), len, out.data(), static_cast<int32_t>(out.size()), &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    // ICU does nothing when handed a failed status, so it has to be cleared before the retry.
    // After an overflow got holds the length needed: three U+FDFA in form KD need 54 units,
    // against a first buffer of 25.
    err = U_ZERO_ERROR;
    out.resize(static_cast<std::size_t>(got));
    got = unorm2_normalize(n, text.data(), len, out.data(), got, &err);
  }
  if (U_FAILURE(err)) return std::u16string(text);
  out.resize(static_cast<std::size_t>(got));
  return out;
}

namespace {

int Sign(long v) {
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// ASCII digits only; digits of other scripts are compared as ordinary characters.
bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// Compares digit runs by value: leading zeros aside, the longer run is
// larger, then the first differing digit decides.
int CompareNumeric(std::u16string_view a, std::u16string_view b, bool fold) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      std::size_t ie = i, je = j;
      while (ie < a.size() && IsDigit(a[ie]))
        ++ie;
      while (je < b.size() && IsDigit(b[je]))
        ++je;
      std::size_t is = i, js = j;
      // Stops one short of the end so that a run of zeros keeps a digit: "000" becomes "0" and
      // "007" becomes "7".
      while (is + 1 < ie && a[is] == u'0')
        ++is;
      while (js + 1 < je && b[js] == u'0')
        ++js;
      // No number is built, so long runs cannot overflow. In "file10" against "file9" the lengths
      // 2 and 1 decide at once.
      if (ie - is != je - js) return ie - is < je - js ? -1 : 1;
      for (; is < ie; ++is, ++js)
        if (a[is] != b[js]) return a[is] < b[js] ? -1 : 1;
      // Equal values skip both whole runs, zeros included, so "a007" and "a7" compare as equal.
      i = ie;
      j = je;
      continue;
    }
    // Folds one unit to one character, so "ß" does not match "ss" here, as it does in the full
    // folding of u_strCaseCompare.
    const UChar32 x = fold ? u_foldCase(a[i], U_FOLD_CASE_DEFAULT) : a[i];
    const UChar32 y = fold ? u_foldCase(b[j], U_FOLD_CASE_DEFAULT) : b[j];
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  // At least one side is used up, so the string with text left over is the larger. The sizes
  // become signed first, since an unsigned difference would wrap.
  return Sign(static_cast<long>(a.size() - i) - static_cast<long>(b.size() - j));
}

}  // namespace

int CompareText(std::u16string_view a, std::u16string_view b, NSStringCompareOptions options) {
  const bool fold = options & NSCaseInsensitiveSearch;
  if (options & NSNumericSearch) return CompareNumeric(a, b, fold);
  if (fold && a.size() <= INT32_MAX && b.size() <= INT32_MAX) {
    UErrorCode err = U_ZERO_ERROR;
    const int32_t r = u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                       static_cast<int32_t>(b.size()), U_FOLD_CASE_DEFAULT, &err);
    if (U_SUCCESS(err)) return Sign(r);
  }
  // Plain order by UTF-16 unit, also used when the text is too long for ICU or ICU fails.
  const int r = a.compare(b);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

}  // namespace platform

NSString* NSString::decomposedStringWithCanonicalMapping() const {
  return fromUTF16(platform::Normalize(text_, kCFStringNormalizationFormD));
}
NSString* NSString::precomposedStringWithCanonicalMapping() const {
  return fromUTF16(platform::Normalize(text_, kCFStringNormalizationFormC));
}
NSString* NSString::decomposedStringWithCompatibilityMapping() const {
  return fromUTF16(platform::Normalize(text_, kCFStringNormalizationFormKD));
}
NSString* NSString::precomposedStringWithCompatibilityMapping() const {
  return fromUTF16(platform::Normalize(text_, kCFStringNormalizationFormKC));
}

NSComparisonResult NSString::compare(const NSString* other) const {
  return compare(other, 0);
}

NSComparisonResult NSString::compare(const NSString* other, NSStringCompareOptions options) const {
  // A string sorts after null, with or without options.
  if (!other) return NSOrderedDescending;
  // The cast relies on CompareText returning exactly -1, 0 or 1, the values of NSComparisonResult.
  return static_cast<NSComparisonResult>(platform::CompareText(text_, other->text_, options));
}

NSComparisonResult NSString::caseInsensitiveCompare(const NSString* other) const {
  return compare(other, NSCaseInsensitiveSearch);
}
