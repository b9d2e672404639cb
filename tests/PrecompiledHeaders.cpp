// The unit that compiles the test programs' shared precompiled header (the
// headers are listed in tests/CMakeLists.txt); it adds no code of its own.
