// What is left of a fake host: the real host's resolver seen through one
// that counts the calls made to "REALBuildStringWithEncoding". Every lookup
// is answered by the host; that one entry point is handed out as a stand-in
// that counts the call and passes it on to the host's own function.
//
// Used by one case only, StringsTest.UTF16AndUTF32BecomeUTF8OnEveryHost: it
// checks that hosts from 2012.0 on build UTF-16 and UTF-32 through that entry
// point and older hosts never do. The host can show what was looked up, but
// the glue looks an entry point up once and then keeps it, so only a count
// of calls tells which way a string was built. No other case of this program
// builds through that entry point, so the glue's cache of it is always the
// stand-in.
#pragma once

namespace counting {

// The host's resolver, with the one entry point counted.
void* Resolve(const char* name);
// Calls that reached the stand-in, since the process started.
int BuildStringWithEncodingCalls();

}  // namespace counting
