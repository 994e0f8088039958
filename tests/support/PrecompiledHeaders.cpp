// Nothing to compile: the target exists to make the precompiled header every test suite starts
// from (tests/CMakeLists.txt).
