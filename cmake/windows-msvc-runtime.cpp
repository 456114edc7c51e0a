// What Visual Studio's C runtime adds to every program and the stand-in
// build's runtime, Wine's import libraries, lacks: the load configuration,
// through which Windows' loader seeds the stack cookie of /GS, and the
// cookie's check. The configuration holds the cookie's address, so the
// program has a base relocation to apply and a relocation table that lets
// ASLR move it; without one, nothing in the program holds an absolute
// address and lld-link writes no table.
#include <stddef.h>
#include <stdint.h>
#include <windows.h>

namespace {

// The value the loader looks for in the cookie the configuration points at,
// and replaces with a random one before the program runs.
constexpr uintptr_t kDefaultSecurityCookie = 0x00002B992DDFA232;
// FAST_FAIL_STACK_COOKIE_CHECK_FAILURE: what Windows reports when a cookie
// was overwritten.
constexpr unsigned kStackCookieCheckFailure = 2;

}  // namespace

extern "C" {

uintptr_t __security_cookie = kDefaultSecurityCookie;

// Called by every function /GS guards before it returns, with the cookie it
// saved on its stack; ends the process at once where the stack was
// overwritten, without unwinding through what was smashed.
void __cdecl __security_check_cookie(uintptr_t cookie) {
  if (cookie != __security_cookie) __fastfail(kStackCookieCheckFailure);
}

// The linker points the image's load configuration directory at this name.
// Windows' layout, with the cookie's field as the pointer it holds, so that
// the compiler writes the address and the linker its relocation.
struct LoadConfiguration {
  DWORD size;
  BYTE before[offsetof(IMAGE_LOAD_CONFIG_DIRECTORY64, SecurityCookie) -
              sizeof(DWORD)];
  const uintptr_t* securityCookie;
  BYTE after[sizeof(IMAGE_LOAD_CONFIG_DIRECTORY64) -
             offsetof(IMAGE_LOAD_CONFIG_DIRECTORY64, SEHandlerTable)];
};
static_assert(sizeof(LoadConfiguration) ==
                      sizeof(IMAGE_LOAD_CONFIG_DIRECTORY64) &&
                  offsetof(LoadConfiguration, securityCookie) ==
                      offsetof(IMAGE_LOAD_CONFIG_DIRECTORY64, SecurityCookie),
              "the load configuration has Windows' layout");

extern const LoadConfiguration _load_config_used;
const LoadConfiguration _load_config_used = {
    sizeof(IMAGE_LOAD_CONFIG_DIRECTORY64), {}, &__security_cookie, {}};

}  // extern "C"
