// LeakSanitizer suppressions built into every executable of the project (read only in
// sanitizer builds; vorla_add_test and the application's CMakeLists add this file).
// CLN allocates a string while it initialises its globals at load time
// (cl_prin_globals_init_helper) and never frees it. CLN has no frame pointers, so the default
// fast unwinder sees only CLN's own frame: the pattern names the module. A leaked GiNaC or
// facility object is still reported, as its allocation stack starts outside CLN.

extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libcln.so\n";
}
