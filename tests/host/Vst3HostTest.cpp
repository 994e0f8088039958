#include <gtest/gtest.h>
TEST (Vst3Host, Placeholder) {}
