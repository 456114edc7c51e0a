// The program's what(1) string, "@(#)elapsed VERSION": once a program is
// copied out of its package, `strings elapsed | grep '@(#)'` still tells
// which release it is. Nothing reads it at run time, so the link keeps it by
// its name.
extern "C" const char elapsed_ident[] = "@(#)elapsed " ELAPSED_VERSION;
