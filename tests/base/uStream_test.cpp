// Binary streams: what the readers of the three file formats stand on.
#include <gtest/gtest.h>

#include <QByteArray>

#include "base/uStream.h"

namespace k2 {
namespace {

QByteArray Written(int32_t a, float b) {
  TStreamWriter w;
  w.WriteInt32(a);
  w.WriteFloat(b);
  return w.Data();
}

// A reader made from a temporary reads its own share of the bytes, not freed memory
// (under AddressSanitizer a borrowed temporary is reported here).
TEST(StreamReaderTest, AReaderOfATemporaryKeepsItsBytes) {
  TStreamReader r(Written(-7, 2.5f));
  EXPECT_EQ(r.ReadInt32(), -7);
  EXPECT_EQ(r.ReadFloat(), 2.5f);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_FALSE(r.Failed());
}

TEST(StreamReaderTest, ReadingPastTheEndFailsAndStaysFailed) {
  TStreamReader r(QByteArray("\x01\x00", 2));
  EXPECT_EQ(r.ReadInt32(), 0);
  EXPECT_TRUE(r.Failed());
  EXPECT_EQ(r.ReadUInt8(), 0);
  EXPECT_TRUE(r.Failed());
}

}  // namespace
}  // namespace k2
