/*
 * Checks that the built library exports DREcontrol and DREprocess by name.
 */
#include "exports.h"

namespace {

TEST(KvMathExports, DynamicRangeExtension) { ExpectKvMathExports({"DREcontrol", "DREprocess"}); }

}  // namespace
