// The module's side of the host interface, against a fake host that records
// every slot it is handed.
#include "host/host_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// What a call carried, read while the call lasts (the slots point into the
// caller's frame).
struct Call {
  uint32_t selector;
  // Indexed from a1 to a6. Page services have five slots, so the last entry stays false for them.
  bool present[6];
  uint32_t sizeOnEntry;   // *a2 for text-out services, *a4 for named ones
  std::string firstText;  // a1 as a zero-terminated text
  uint32_t second = 0;    // *a2
  uint32_t third = 0;     // *a3
  uint32_t sixth = 0;     // *a6
};

// Copies what the slots point to before the fake answers, because answerText overwrites the size.
// Non-null a2, a3 and a6 are read as 32-bit numbers. Pass a1IsText only when a1 is
// zero-terminated, as the read runs to the zero.
Call record(uint32_t selector, void *const (&slots)[6], uint32_t sizeOnEntry, bool a1IsText) {
  Call call{selector, {}, sizeOnEntry, "", 0, 0, 0};
  for (int i = 0; i < 6; ++i) call.present[i] = slots[i] != nullptr;
  if (a1IsText && slots[0] != nullptr) call.firstText = static_cast<const char *>(slots[0]);
  if (slots[1] != nullptr) call.second = *static_cast<uint32_t *>(slots[1]);
  if (slots[2] != nullptr) call.third = *static_cast<uint32_t *>(slots[2]);
  if (slots[5] != nullptr) call.sixth = *static_cast<uint32_t *>(slots[5]);
  return call;
}

// Answers text-out services with `value`; counts calls; can refuse.
struct FakeHost {
  std::string value;
  int bufferTooSmallAnswers = 0;  // answer "MBtS" this many times first
  bool fail = false;
  std::vector<Call> calls;
  std::string written;

  // The host interface takes plain functions, so the object comes back through the user pointer
  // that request() fills in.
  static uint32_t page(void *user, uint32_t selector, void *a1, void *a2, void *a3, void *a4,
                       void *a5) {
    return static_cast<FakeHost *>(user)->onPage(selector, a1, a2, a3, a4, a5);
  }
  static uint32_t database(void *user, uint32_t selector, void *a1, void *a2, void *a3, void *a4,
                           void *a5, void *a6) {
    FakeHost *host = static_cast<FakeHost *>(user);
    void *const slots[6] = {a1, a2, a3, a4, a5, a6};
    // Recorded ahead of the failure check, so refused calls are counted as well.
    host->calls.push_back(record(selector, slots, 0, false));
    if (host->fail) return KOV_FOURCC('F', 'a', 'i', 'l');
    if (selector == KOV_DB_GET_FIELD_VALUE) return host->answerText(a4, a5);
    return 0;
  }

  // On entry the size is the buffer's capacity; needed includes room for a terminator. For 100
  // characters a capacity of 32 is answered with 101, and the retry then gets the bytes with the
  // size set to 100. No zero is written after them, so a reader has to go by the size.
  uint32_t answerText(void *buffer, void *sizeSlot) {
    uint32_t *size = static_cast<uint32_t *>(sizeSlot);
    uint32_t needed = static_cast<uint32_t>(value.size()) + 1;
    // The forced refusals apply even when the buffer is large enough, which is how a host that
    // keeps refusing is imitated.
    if (bufferTooSmallAnswers > 0 || *size < needed) {
      if (bufferTooSmallAnswers > 0) --bufferTooSmallAnswers;
      *size = needed;
      return KOV_RESULT_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, value.data(), value.size());
    *size = static_cast<uint32_t>(value.size());
    return 0;
  }

  // Named services take the name in a1, the buffer in a3 and its size in a4; the tag name and body
  // services use a1 and a2 instead. The size slot has to be chosen by selector before the call is
  // recorded.
  uint32_t onPage(uint32_t selector, void *a1, void *a2, void *a3, void *a4, void *a5) {
    bool named = selector == KOV_PAGE_GET_TAG_PARAMETER || selector == KOV_PAGE_GET_FORM_ARGUMENT ||
                 selector == KOV_PAGE_GET_PAGE_ARGUMENT || selector == KOV_PAGE_GET_COOKIE;
    uint32_t *sizeSlot = static_cast<uint32_t *>(named ? a4 : a2);
    void *const slots[6] = {a1, a2, a3, a4, a5, nullptr};
    calls.push_back(record(selector, slots, sizeSlot ? *sizeSlot : 0, named));
    if (fail) return KOV_FOURCC('F', 'a', 'i', 'l');
    if (selector == KOV_PAGE_WRITE_TEXT) {
      written.append(static_cast<char *>(a1), *static_cast<uint32_t *>(a2));
      return 0;
    }
    if (named) return answerText(a3, a4);
    if (selector == KOV_PAGE_GET_TAG_NAME || selector == KOV_PAGE_GET_TAG_BODY)
      return answerText(a1, a2);
    return 0;
  }

  // The request holds a bare pointer to this object, so the fake must outlive it and stay where it
  // is.
  KOVRequest request() {
    KOVRequest r{};
    r.hostUserData = this;
    r.selector = KOV_REQUEST_TAG;
    r.pageService = page;
    r.databaseService = database;
    return r;
  }
};

TEST(HostServicesTest, LongValueArrivesWholeAfterOneRetry) {
  FakeHost fake;
  fake.value = std::string(100, 'v');
  KOVRequest request = fake.request();
  KOVString value;
  ASSERT_TRUE(KOVHost(&request).tagParameter("price", 0, value, "default"));
  EXPECT_EQ(std::string(value.text(), value.length()), fake.value);
  ASSERT_EQ(fake.calls.size(), 2u);
  EXPECT_EQ(fake.calls[0].sizeOnEntry, 32u);
  EXPECT_EQ(fake.calls[1].sizeOnEntry, 101u);  // exactly what the host asked for
  // The name travels as text in: bytes and a length that counts the zero.
  EXPECT_EQ(fake.calls[0].firstText, "price");
  EXPECT_EQ(fake.calls[0].second, 6u);
}

// "short" needs 6 bytes and would fit at once, so both refusals come from the forced count. After
// the second one the module gives up and hands out the default.
TEST(HostServicesTest, SecondBufferTooSmallGivesTheDefault) {
  FakeHost fake;
  fake.value = "short";
  fake.bufferTooSmallAnswers = 2;
  KOVRequest request = fake.request();
  KOVString value;
  EXPECT_FALSE(KOVHost(&request).tagParameter("price", 0, value, "default"));
  EXPECT_EQ(value, "default");
  EXPECT_EQ(fake.calls.size(), 2u);  // exactly one retry
}

// The explicit length 5 keeps the embedded zeros in the test value; built from the literal alone
// it would stop after "a".
TEST(HostServicesTest, ValuesAreTakenByLengthNotTerminator) {
  FakeHost fake;
  fake.value = std::string("a\0b\0c", 5);
  KOVRequest request = fake.request();
  KOVString value;
  ASSERT_TRUE(KOVHost(&request).formArgument("field", value, ""));
  EXPECT_EQ(value.length(), 5u);
  EXPECT_EQ(value.at(4), 'c');
}

TEST(HostServicesTest, EmptyOutputMakesNoCall) {
  FakeHost fake;
  KOVRequest request = fake.request();
  EXPECT_TRUE(KOVHost(&request).writeText(KOVString()));
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_TRUE(KOVHost(&request).writeText("<b>x</b>"));
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(fake.calls[0].second, 8u);  // no terminator counted
  EXPECT_EQ(fake.written, "<b>x</b>");
}

// The fake refuses each call here. Getters that take a default hand it back, while the others give
// empty text or zero. The stale tag name must be cleared, yet the handle passed to openTable must
// keep its 7.
TEST(HostServicesTest, FailuresGiveDefaults) {
  FakeHost fake;
  fake.fail = true;
  KOVRequest request = fake.request();
  KOVHost host(&request);
  KOVDatabase database(&request);
  KOVString value;
  EXPECT_FALSE(host.regionProperty("kovBuyMe", value, "yes"));
  EXPECT_EQ(value, "yes");
  EXPECT_TRUE(host.cookie("kovToken").isEmpty());
  EXPECT_TRUE(host.tagBody().isEmpty());
  KOVString tag("stale");
  EXPECT_FALSE(host.tagName(tag));
  EXPECT_TRUE(tag.isEmpty());
  uint32_t handle = 7;
  EXPECT_EQ(database.fieldInfo(&handle, "Missing"), 0u);
  EXPECT_EQ(database.fieldCount(&handle), 0u);
  EXPECT_EQ(database.getSigned(&handle, "Quantity"), 0);
  EXPECT_EQ(database.getDouble(&handle, "Stock"), 0.0);
  EXPECT_TRUE(database.getText(&handle, "Name").isEmpty());
  EXPECT_NE(database.openTable("t", &handle, KOV_OPEN_NORMAL), KOVResult::kOK);
  EXPECT_EQ(handle, 7u);  // left unchanged on failure
}

TEST(HostServicesTest, DatabaseInitializeSlots) {
  FakeHost fake;
  KOVRequest request = fake.request();
  KOVDatabase database(&request);
  EXPECT_EQ(database.initialize("shop", "owner", ""), KOVResult::kOK);
  ASSERT_EQ(fake.calls.size(), 1u);
  for (bool present : fake.calls[0].present) EXPECT_FALSE(present);  // empty password: default db
  // Cleared so that the size check and index 0 below refer to the second initialize.
  fake.calls.clear();
  EXPECT_EQ(database.initialize("shop", "own,er", "pw"), KOVResult::kOK);
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_FALSE(fake.calls[0].present[0]);
  // The comma inside the user name is passed on as it is: "shop,own,er,pw" has 14 characters, so
  // the length slot holds 15.
  EXPECT_TRUE(fake.calls[0].present[1]);
  // One text: source, user and password joined by commas, with length + 1.
  EXPECT_EQ(fake.calls[0].third, std::strlen("shop,own,er,pw") + 1);
}

// 300 characters need 301 bytes, so the first buffer is refused and a second call follows. That
// retry must still carry the requested value type in a6.
TEST(HostServicesTest, TextFieldReadUsesTheRetry) {
  FakeHost fake;
  fake.value = std::string(300, 'n');
  KOVRequest request = fake.request();
  uint32_t handle = 1;
  KOVString text = KOVDatabase(&request).getText(&handle, "Description");
  EXPECT_EQ(text.length(), 300u);
  ASSERT_EQ(fake.calls.size(), 2u);
  EXPECT_EQ(fake.calls[1].sixth, KOV_VALUE_TEXT);
}

}  // namespace
