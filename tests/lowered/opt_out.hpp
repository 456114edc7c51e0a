// Forced into each unit of elapsed_opted_out, to show that scripts/ship hardening
// sees an opt-out that a macro makes, in a header that no source names.
#define ELAPSED_PRAGMA(text) _Pragma(#text)
ELAPSED_PRAGMA(GCC optimize "no-stack-protector")
