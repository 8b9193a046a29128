// URL syntax after RFC 3986: checking and splitting a URI reference,
// resolving it against a base, and percent escapes.
#pragma once

#include <Foundation/NSURL.h>

#include <string>
#include <string_view>

namespace urlsyntax {

using Reference = NSURL::Parts;

// Splits a URI reference into its parts; false when the text is not one
// (empty, a character that must be escaped, a bad escape, a bad port, a
// second '#', ...).
bool Parse(std::string_view text, Reference& out);
// The target of `ref` seen from `base` (RFC 3986 section 5.2).
Reference Resolve(const Reference& base, const Reference& ref);
std::string Compose(const Reference& ref);
std::string RemoveDotSegments(std::string_view path);

// A URL whose path is not hierarchical ("mailto:a@b"): it has a scheme, no
// authority, and a path that does not start with '/'.
bool IsOpaque(const Reference& ref);

struct Authority {
  bool hasUserInfo = false;
  std::string userInfo;
  std::string host;  // brackets of an IP literal removed
  bool hasPort = false;
  std::string port;
};
Authority SplitAuthority(std::string_view authority);

// Escapes every byte of a path that may not stand in a URL path as it is
// ('/' is kept).
std::string EscapePath(std::string_view bytes);
// Undoes the escapes of a checked component.
std::string Unescape(std::string_view text);

// Keeps a path without scheme or authority from reading as a scheme: a ':'
// in its first segment is escaped.
void ProtectFirstSegment(std::string& path);

}  // namespace urlsyntax
