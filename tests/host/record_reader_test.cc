// The record reader against a fake host that answers "MRGt" with a chosen
// record (or refuses it) and "MFGV" from the same fields, counting both.
#include "host/record_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Runs KOVRecordReader through a request whose database service is FakeHost::database, which hands
// the call on to the fixture's own FakeHost. One map of fields feeds both ways of answering, so
// the values read must match whether the record comes in one piece or field by field. Tests change
// that map or the refusal settings, call read(), and then compare both the values and the recorded
// calls. read() has to come before the getters, and the recorded calls pile up until a test clears
// them.
constexpr uint32_t kRefused = KOV_FOURCC('H', 'U', 'n', 'k');

struct FakeHost {
  std::map<std::string, std::string> fields;  // by name as the module spells it
  bool offersRecords = true;
  int bufferTooSmallAnswers = 0;         // answer "MBtS" this many times first
  std::optional<std::string> rawRecord;  // answer these bytes instead
  std::vector<uint32_t> sizesOffered;    // *a5 of each "MRGt"
  std::string lastList;
  int recordCalls = 0;
  std::vector<std::string> fieldCalls;  // names asked for with "MFGV"

  // Static so that it can serve as a plain function pointer; the user pointer, set from
  // hostUserData, leads back to the object.
  static uint32_t database(void *user, uint32_t selector, void *a1, void *a2, void *a3, void *a4,
                           void *a5, void *a6) {
    return static_cast<FakeHost *>(user)->serve(selector, a1, a2, a3, a4, a5, a6);
  }

  // Writes a four-byte count and then that many bytes for each name, in the order of the list. A
  // name not in the map gets KOV_RECORD_NO_FIELD and no bytes, which keeps it apart from an empty
  // field, whose count is 0. "Name\tMissing" thus gives 6, "Widget", then the marker.
  std::string encode(const std::string &list) const {
    std::string out;
    size_t start = 0;
    while (!list.empty() && start <= list.size()) {
      size_t tab = list.find('\t', start);
      // The last name has no tab after it, so it runs to the end of the list; start then becomes
      // size + 1 and ends the loop.
      if (tab == std::string::npos) tab = list.size();
      auto found = fields.find(list.substr(start, tab - start));
      uint32_t count =
          found == fields.end() ? KOV_RECORD_NO_FIELD : static_cast<uint32_t>(found->second.size());
      out.append(reinterpret_cast<const char *>(&count), sizeof count);
      if (found != fields.end()) out += found->second;
      start = tab + 1;
    }
    return out;
  }

  uint32_t serve(uint32_t selector, void * /*a1*/, void *a2, void *a3, void *a4, void *a5,
                 void *a6) {
    if (selector == KOV_DB_GET_RECORD) {
      // Counted before the refusal, so refused calls show up in recordCalls too.
      ++recordCalls;
      if (!offersRecords) return kRefused;
      uint32_t *size = static_cast<uint32_t *>(a5);
      sizesOffered.push_back(*size);
      // The length passed in includes the terminator, hence the minus one; a length of 0 would
      // wrap around.
      lastList.assign(static_cast<const char *>(a2), *static_cast<uint32_t *>(a3) - 1);
      const std::string record = rawRecord.value_or(encode(lastList));
      // A forced answer reports the record's true size even when the buffer would have held it.
      // With the counter at 2, both a first try and its retry are turned down.
      if (bufferTooSmallAnswers > 0 || *size < record.size()) {
        if (bufferTooSmallAnswers > 0) --bufferTooSmallAnswers;
        *size = static_cast<uint32_t>(record.size());
        return KOV_RESULT_BUFFER_TOO_SMALL;
      }
      std::memcpy(a4, record.data(), record.size());
      *size = static_cast<uint32_t>(record.size());
      return 0;
    }
    if (selector != KOV_DB_GET_FIELD_VALUE) return kRefused;
    const std::string name(static_cast<const char *>(a2), *static_cast<uint32_t *>(a3) - 1);
    fieldCalls.push_back(name);
    auto found = fields.find(name);
    if (found == fields.end()) return KOV_FOURCC('H', 'N', 't', 'F');
    uint32_t *size = static_cast<uint32_t *>(a5);
    // A signed value is written as four bytes without looking at the offered size. The range is
    // checked before narrowing, since the cast would otherwise change the number silently.
    if (*static_cast<uint32_t *>(a6) == KOV_VALUE_SIGNED) {
      // As the host converts: blanks around a whole number are allowed.
      const long long value = std::strtoll(found->second.c_str(), nullptr, 10);
      if (value < INT32_MIN || value > INT32_MAX) return KOV_FOURCC('H', 'C', 'n', 'v');
      const auto narrow = static_cast<int32_t>(value);
      std::memcpy(a4, &narrow, sizeof narrow);
      return 0;
    }
    // Text needs room for one byte more than its length, although the length reported on success
    // leaves that byte out: "Widget" needs 7 and reports 6.
    if (*size < found->second.size() + 1) {
      *size = static_cast<uint32_t>(found->second.size() + 1);
      return KOV_RESULT_BUFFER_TOO_SMALL;
    }
    std::memcpy(a4, found->second.data(), found->second.size());
    *size = static_cast<uint32_t>(found->second.size());
    return 0;
  }
};

const KOVString kName("Name");
const KOVString kCount("Count");
const KOVString kMissing("Missing");
const KOVString kNote("Note");
// The position here is the index the tests pass to the reader: 0 Name, 1 Count, 2 Missing, 3 Note.
// The fixture gives Missing no value, so index 2 stands for an absent field.
const KOVString *const kFields[] = {&kName, &kCount, &kMissing, &kNote};

class RecordReaderTest : public ::testing::Test {
 protected:
  RecordReaderTest() {
    request_.hostUserData = &host_;
    request_.databaseService = &FakeHost::database;
    host_.fields = {{"Name", "Widget"}, {"Count", "-12"}, {"Note", ""}};
  }

  // The reader's view of every field: text or "!" when it gives none, and
  // the signed value or "!".
  std::vector<std::string> view(const KOVRecordReader &reader) {
    // Makes five lookups, four as text and one signed, which is what the tests' counts of field
    // calls rest on.
    std::vector<std::string> seen;
    for (uint32_t i = 0; i < 4; ++i) {
      KOVString text;
      seen.push_back(reader.text(i, text) ? std::string(text.text(), text.length()) : "!");
    }
    int32_t count = 0;
    seen.push_back(reader.readSigned(1, &count) == KOVResult::kOK ? std::to_string(count) : "!");
    return seen;
  }

  FakeHost host_;
  KOVRequest request_{};
  // The fake ignores the handle, so the number has no bearing on the answers.
  uint32_t handle_ = 7;
};

// Note is present but empty and must read as "", while the absent field reads as "!".
const std::vector<std::string> kExpected = {"Widget", "-12", "!", "", "-12"};

TEST_F(RecordReaderTest, OneCallGivesEveryFieldByIndex) {
  KOVRecordReader reader(&request_, kFields, 4);
  ASSERT_TRUE(reader.read(&handle_));
  EXPECT_EQ(view(reader), kExpected);
  EXPECT_EQ(host_.lastList, "Name\tCount\tMissing\tNote");
  EXPECT_EQ(host_.recordCalls, 1);
  EXPECT_TRUE(host_.fieldCalls.empty());
  EXPECT_EQ(reader.getSigned(2), 0);  // a field the table lacks
  EXPECT_EQ(reader.getSigned(3), 0);  // an empty field
}

TEST_F(RecordReaderTest, HostWithoutTheServiceIsAskedFieldByField) {
  host_.offersRecords = false;
  KOVRecordReader reader(&request_, kFields, 4);
  EXPECT_FALSE(reader.read(&handle_));
  EXPECT_EQ(view(reader), kExpected);
  EXPECT_FALSE(reader.readsWholeRecords());
  // The next record does not try the refused service again.
  host_.fields["Name"] = "Gadget";
  EXPECT_FALSE(reader.read(&handle_));
  EXPECT_EQ(reader.text(0), KOVString("Gadget"));
  EXPECT_EQ(host_.recordCalls, 1);
  // Five calls from view() and one from text(0).
  EXPECT_EQ(host_.fieldCalls.size(), 6u);
}

TEST_F(RecordReaderTest, LargerRecordIsFetchedOnceMoreAndTheBufferKept) {
  host_.fields["Note"] = std::string(2000, 'n');
  KOVRecordReader reader(&request_, kFields, 4);
  ASSERT_TRUE(reader.read(&handle_));
  EXPECT_EQ(reader.text(3), KOVString(std::string(2000, 'n').c_str()));
  ASSERT_TRUE(reader.read(&handle_));
  // The first try, its retry, and the second record, which must fit without another retry.
  ASSERT_EQ(host_.sizesOffered.size(), 3u);
  // Four counts of four bytes, then "Widget", "-12" and the long note, 2025 in all; the absent
  // field adds its count alone.
  const uint32_t needed = 4 * 4 + 6 + 3 + 2000;
  EXPECT_EQ(host_.sizesOffered[1], needed);  // the retry has exactly what the host asked for
  EXPECT_EQ(host_.sizesOffered[2], needed);  // and the next record starts from it
}

TEST_F(RecordReaderTest, UnusableAnswersFallBackToFieldCalls) {
  const uint32_t tooLong = 100;
  // Announces 100 bytes but supplies three, so the first entry would run past the end of the
  // record.
  std::string overrun(reinterpret_cast<const char *>(&tooLong), 4);
  overrun += "abc";
  struct Case {
    const char *what;
    int bufferTooSmallAnswers;
    std::optional<std::string> raw;
  };
  for (const Case &c :
       {Case{"buffer too small twice", 2, std::nullopt}, Case{"a count past the end", 0, overrun},
        Case{"fewer entries than names", 0, std::string("\0\0\0\0", 4)},
        Case{"bytes left over", 0, std::string(40, '\0')}}) {
    SCOPED_TRACE(c.what);
    host_.bufferTooSmallAnswers = c.bufferTooSmallAnswers;
    host_.rawRecord = c.raw;
    host_.fieldCalls.clear();
    KOVRecordReader reader(&request_, kFields, 4);
    EXPECT_FALSE(reader.read(&handle_));
    EXPECT_EQ(view(reader), kExpected);
    // All five lookups went to the host, so nothing was taken from the entries that could still be
    // decoded before the bad spot.
    EXPECT_EQ(host_.fieldCalls.size(), 5u);
  }
}

// Filled from record to record, a string shows each record's field (also
// when the one before held the same, or a copy of it is kept meanwhile), and
// a view shows what text() gives, whether the host gave the whole record or
// is asked field by field.
TEST_F(RecordReaderTest, KeptStringsAndViewsFollowEveryRecord) {
  for (const bool offers : {true, false}) {
    SCOPED_TRACE(offers ? "one call" : "field by field");
    host_.offersRecords = offers;
    KOVRecordReader reader(&request_, kFields, 4);
    KOVString filled;
    std::string before;
    // Covers a repeated value, a different one of the same length, a change to empty, empty twice,
    // and text after empty.
    for (const char *name : {"Widget", "Widget", "Gadget", "", "", "Gizmo"}) {
      host_.fields["Name"] = name;
      host_.fields["Note"] = std::string(name) + "!";
      (void)reader.read(&handle_);
      // Copied before filled is overwritten; the copy must still hold the previous name
      // afterwards, which is empty on the first round.
      const KOVString kept = filled;
      EXPECT_TRUE(reader.text(0, filled));
      EXPECT_EQ(std::string(filled.text(), filled.length()), name);
      EXPECT_EQ(std::string(kept.text(), kept.length()), before);
      before = name;
      for (uint32_t i = 0; i < 4; ++i) {
        KOVString text;
        const bool given = reader.text(i, text);
        // Lives until the comparison below, so bytes may point into it.
        KOVString scratch;
        const char *bytes = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(reader.view(i, scratch, &bytes, &length), given) << i;
        if (given) {
          EXPECT_EQ(std::string(bytes, length), std::string(text.text(), text.length()));
        }
      }
    }
  }
}

TEST_F(RecordReaderTest, SignedFieldsOtherThanPlainDigitsAreTheHostsToConvert) {
  // The third and fourth lie one past either end of the 32-bit range. What is checked is that the
  // host was asked exactly once, not the value it gave.
  for (const char *text : {" 42 ", "+42", "2147483648", "-2147483649", "12345678901"}) {
    SCOPED_TRACE(text);
    host_.fields["Count"] = text;
    host_.fieldCalls.clear();
    KOVRecordReader reader(&request_, kFields, 4);
    ASSERT_TRUE(reader.read(&handle_));
    int32_t value = 0;
    (void)reader.readSigned(1, &value);
    EXPECT_EQ(host_.fieldCalls, std::vector<std::string>({"Count"}));
  }
  // Both limits themselves, and a zero with a sign, must be converted from the record without a
  // field call.
  for (const auto &[text, value] : std::vector<std::pair<std::string, int32_t>>{
           {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"0", 0}, {"-0", 0}}) {
    host_.fields["Count"] = text;
    host_.fieldCalls.clear();
    KOVRecordReader reader(&request_, kFields, 4);
    ASSERT_TRUE(reader.read(&handle_));
    EXPECT_EQ(reader.getSigned(1), value) << text;
    EXPECT_TRUE(host_.fieldCalls.empty());
  }
}

}  // namespace
