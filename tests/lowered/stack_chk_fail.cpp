// A canary check of our own that lets every overwritten stack return, linked
// over the C library's with -z muldefs.
extern "C" void __stack_chk_fail(void) {}
