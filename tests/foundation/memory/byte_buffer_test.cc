/*
 * Resizes a buffer down and up and copies it, checking which bytes survive under the kKeepContents
 * and kZeroFill flags.
 */
#include "foundation/memory/byte_buffer.h"

#include <gtest/gtest.h>

namespace {

TEST(KOVByteBufferTest, ResizeKeepsContentsOnlyWhenAsked) {
  KOVByteBuffer buffer(10);
  for (int i = 0; i < 10; ++i) buffer.data()[i] = static_cast<unsigned char>(i);
  buffer.resize(4);
  // After the shrink only bytes 0 to 3 are still owed; the values of bytes 4 to 9 are left
  // unchecked.
  buffer.resize(10, KOVByteBuffer::kKeepContents);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(buffer.data()[i], i);
  buffer.resize(40, KOVByteBuffer::kKeepContents | KOVByteBuffer::kZeroFill);
  EXPECT_EQ(buffer.data()[3], 3);
  EXPECT_EQ(buffer.data()[39], 0);
  KOVByteBuffer copy(buffer);
  EXPECT_EQ(copy.size(), 40u);
  EXPECT_EQ(copy.data()[2], 2);
  const KOVByteBuffer &same = copy;  // through a reference, as aliasing code would
  copy = same;
  EXPECT_EQ(copy.data()[2], 2);
}

}  // namespace
