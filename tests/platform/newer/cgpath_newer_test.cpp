// The path calls of newer systems, present in the newer-system library.
#include <CoreGraphics/CGPath.h>

#include <gtest/gtest.h>

namespace {

// Builds a path from two rectangles and checks its bounding box and transformed copies, for empty,
// null and mirrored input alike.
TEST(CGPathNewerTest, BoundingBoxAndTransformedCopy) {
  ASSERT_NE(&CGPathGetPathBoundingBox, nullptr);
  ASSERT_NE(&CGPathCreateCopyByTransformingPath, nullptr);
  CGMutablePathRef path = CGPathCreateMutable();
  EXPECT_TRUE(CGRectIsNull(CGPathGetPathBoundingBox(path)));
  CGPathAddRect(path, nullptr, CGRectMake(1, 2, 3, 4));
  CGPathAddRect(path, nullptr, CGRectMake(-1, 0, 1, 1));
  // The box is the union: x runs from -1 to 4 and y from 0 to 6, hence 5 by 6.
  EXPECT_TRUE(CGRectEqualToRect(CGPathGetPathBoundingBox(path), CGRectMake(-1, 0, 5, 6)));

  const CGAffineTransform scale = CGAffineTransformMakeScale(2, -1);
  CGPathRef copy = CGPathCreateCopyByTransformingPath(path, &scale);
  ASSERT_NE(copy, nullptr);
  // Doubling x gives -2 to 8; negating y turns 0 to 6 into -6 to 0, so the origin moves to the new
  // lowest corner.
  EXPECT_TRUE(CGRectEqualToRect(CGPathGetPathBoundingBox(copy), CGRectMake(-2, -6, 10, 6)));
  EXPECT_FALSE(CGPathEqualToPath(copy, path));
  CGPathRef same = CGPathCreateCopyByTransformingPath(path, nullptr);
  EXPECT_TRUE(CGPathEqualToPath(same, path));
  EXPECT_EQ(CGPathCreateCopyByTransformingPath(nullptr, &scale), nullptr);
  CGPathRelease(same);
  CGPathRelease(copy);
  CGPathRelease(path);
}

}  // namespace
