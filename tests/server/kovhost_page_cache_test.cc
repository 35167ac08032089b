// Pages kept in memory between requests: a kept page is used only while its
// file is the one it was read from (an edit of any kind, seen over HTTP, is
// served at once), the path check still comes first, and the table holds up
// under many workers at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/pages/page_cache.h"
#include "kovhost_process.h"

namespace {

namespace fs = std::filesystem;
using kovhost::CachedPage;
using kovhost::FileIdentity;
using kovhost::IdentifyFile;
using kovhost::PageCache;
using kovtest::KovhostProcess;
using kovtest::WriteWholeFile;

// One fixed time long past, plus `nanoseconds`: old enough for a page to be
// kept, and the same for every file given it.
void SetOldTime(const fs::path &file, long nanoseconds = 0) {
  struct timespec times[2]{};
  times[0].tv_sec = 1700000000;
  times[0].tv_nsec = nanoseconds;
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

class PageCacheTable : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("kovhost-page-cache-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // Counts its builds; the entry carries its text twice, so that a torn
  // entry would show.
  std::shared_ptr<const CachedPage> get(const fs::path &file) {
    FileIdentity identity;
    bool regular = false;
    if (!IdentifyFile(file.string(), &identity, &regular)) return nullptr;
    return cache.get(file.string(), identity, [this](std::string text) {
      ++builds;
      CachedPage page;
      page.postRedirectTarget = text;
      page.text = std::move(text);
      return page;
    });
  }

  fs::path folder;
  PageCache cache;
  std::atomic<int> builds{0};
};

TEST_F(PageCacheTable, AnUnchangedOldFileIsReadAndBuiltOnce) {
  const fs::path file = folder / "a.html";
  WriteWholeFile(file, "<p>a</p>");
  SetOldTime(file);
  for (int i = 0; i < 3; ++i) {
    std::shared_ptr<const CachedPage> page = get(file);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->text, "<p>a</p>");
  }
  EXPECT_EQ(builds, 1);
}

TEST_F(PageCacheTable, AFileWrittenAMomentAgoIsReadEveryTime) {
  // Two writes of one length within a clock tick leave the same identity.
  const fs::path file = folder / "a.html";
  WriteWholeFile(file, "<p>a</p>");
  for (int i = 0; i < 3; ++i) ASSERT_NE(get(file), nullptr);
  EXPECT_EQ(builds, 3);
  EXPECT_EQ(cache.size(), 0U);
}

TEST_F(PageCacheTable, KeepsNoMoreThanItsBounds) {
  PageCache small(2, 400);
  auto get = [&](const fs::path &file) {
    FileIdentity identity;
    bool regular = false;
    EXPECT_TRUE(IdentifyFile(file.string(), &identity, &regular));
    return small.get(file.string(), identity, [](std::string text) {
      CachedPage page;
      page.text = std::move(text);
      return page;
    });
  };
  const fs::path large = folder / "large.html";
  WriteWholeFile(large, std::string(101, 'x'));  // over a quarter of 400 bytes
  SetOldTime(large);
  ASSERT_NE(get(large), nullptr);
  EXPECT_EQ(small.size(), 0U);
  for (int i = 0; i < 5; ++i) {
    const fs::path file = folder / ("p" + std::to_string(i) + ".html");
    WriteWholeFile(file, std::string(60, 'a'));
    SetOldTime(file);
    ASSERT_NE(get(file), nullptr);
    EXPECT_LE(small.size(), 2U);
  }
  // Many pages, each small, still stay within the bytes.
  PageCache fewBytes(100, 240);
  for (int i = 0; i < 5; ++i) {
    const fs::path file = folder / ("p" + std::to_string(i) + ".html");
    FileIdentity identity;
    bool regular = false;
    ASSERT_TRUE(IdentifyFile(file.string(), &identity, &regular));
    ASSERT_NE(fewBytes.get(file.string(), identity,
                           [](std::string text) {
                             CachedPage page;
                             page.text = std::move(text);
                             return page;
                           }),
              nullptr);
    EXPECT_LE(fewBytes.size() * 60, 240U);
  }
  EXPECT_GT(fewBytes.size(), 0U);
}

TEST_F(PageCacheTable, AMissingFileIsNoPage) {
  FileIdentity identity;
  EXPECT_EQ(cache.get((folder / "none.html").string(), identity,
                      [](std::string) { return CachedPage(); }),
            nullptr);
}

TEST_F(PageCacheTable, ManyWorkersSeeWholePagesWhileTheyAreReplaced) {
  constexpr int kFiles = 4;
  std::vector<fs::path> files;
  for (int i = 0; i < kFiles; ++i) {
    files.push_back(folder / ("p" + std::to_string(i) + ".html"));
    WriteWholeFile(files.back(), "version 0 of " + std::to_string(i));
    SetOldTime(files.back());
  }
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 16; ++t) {
    readers.emplace_back([&, t] {
      for (int n = 0; n < 2000; ++n) {
        const fs::path &file = files[static_cast<size_t>((t + n) % kFiles)];
        std::shared_ptr<const CachedPage> page = get(file);
        if (page == nullptr || page->postRedirectTarget != page->text ||
            page->text.rfind("version ", 0) != 0) {
          ++torn;
        }
      }
    });
  }
  std::thread writer([&] {
    for (int version = 1; version < 200; ++version) {
      const size_t which = static_cast<size_t>(version % kFiles);
      const fs::path next = folder / "next.tmp";
      WriteWholeFile(next, "version " + std::to_string(version) + " of " + std::to_string(which));
      SetOldTime(next, version);
      fs::rename(next, files[which]);
    }
    done = true;
  });
  writer.join();
  for (std::thread &reader : readers) reader.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(torn, 0);
  EXPECT_LE(cache.size(), static_cast<size_t>(kFiles));
}

// Over HTTP: a page requested twice (so that it is kept), then changed in
// one way, must be served as changed on the next request.
struct Edit {
  const char *name;
  const char *after;
  // How the new text reaches the file.
  enum { kInPlace, kInPlaceSameTime, kRenamedOverSameTime, kSameTimeButANanosecond } how;
};

void PrintTo(const Edit &edit, std::ostream *out) { *out << edit.name; }

class EditedPage : public ::testing::TestWithParam<Edit> {};

TEST_P(EditedPage, IsServedFreshOnTheNextRequest) {
  const Edit &edit = GetParam();
  KovhostProcess server;
  server.writeSite("page.html", "<p>AAAA</p><kovGet name=\"kovNone\">");
  const fs::path file = server.site() / "page.html";
  SetOldTime(file);
  ASSERT_TRUE(server.start());
  for (int i = 0; i < 2; ++i) {
    httplib::Result before = server.client().Get("/page.html");
    ASSERT_TRUE(before);
    EXPECT_EQ(before->body, "<p>AAAA</p>");
  }
  switch (edit.how) {
    case Edit::kInPlace:
      WriteWholeFile(file, edit.after);
      break;
    case Edit::kInPlaceSameTime:
      WriteWholeFile(file, edit.after);
      SetOldTime(file);
      break;
    case Edit::kRenamedOverSameTime: {
      const fs::path next = server.site() / ".next";
      WriteWholeFile(next, edit.after);
      SetOldTime(next);
      fs::rename(next, file);
      break;
    }
    case Edit::kSameTimeButANanosecond:
      WriteWholeFile(file, edit.after);
      SetOldTime(file, 1);
      break;
  }
  httplib::Result after = server.client().Get("/page.html");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
  EXPECT_EQ(after->body.find("AAAA"), std::string::npos) << after->body;
  if (std::string(edit.after).find("kovBuyMe") != std::string::npos) {
    // The module tag the new text brought is found and run.
    EXPECT_NE(after->body.find("kovBuyMe="), std::string::npos) << after->body;
  } else {
    EXPECT_EQ(after->body.rfind("<p>BBBB</p>", 0), 0U) << after->body;
  }
  EXPECT_EQ(server.stop(), 0) << server.errors();
}

// Every edit keeps the text's length unless its name says otherwise, so
// only the named part of the identity tells the versions apart.
INSTANTIATE_TEST_SUITE_P(
    Edits, EditedPage,
    ::testing::Values(Edit{"InPlace", "<p>BBBB</p><kovGet name=\"kovNone\">", Edit::kInPlace},
                      Edit{"GrownWithTheOldTime", "<p>BBBB</p><kovGet name=\"kovNone\"> ",
                           Edit::kInPlaceSameTime},
                      Edit{"RenamedOverWithTheOldTime", "<p>BBBB</p><kovGet name=\"kovNone\">",
                           Edit::kRenamedOverSameTime},
                      Edit{"ANanosecondLater", "<p>BBBB</p><kovGet name=\"kovNone\">",
                           Edit::kSameTimeButANanosecond},
                      Edit{"GainsAModuleTag",
                           "<kovBuyMe productID=\"P1\" price=\"2\" mode=\"hidden\">",
                           Edit::kInPlace}),
    [](const ::testing::TestParamInfo<Edit> &info) { return std::string(info.param.name); });

TEST(KeptPage, IsNotServedOnceItsPathLeadsOutOfTheSite) {
  KovhostProcess server;
  server.writeSite("page.html", "<p>inside</p>");
  const fs::path file = server.site() / "page.html";
  SetOldTime(file);
  const fs::path outside = server.root() / "outside.html";
  WriteWholeFile(outside, "<p>secret</p>");
  ASSERT_TRUE(server.start());
  for (int i = 0; i < 2; ++i) {
    httplib::Result before = server.client().Get("/page.html");
    ASSERT_TRUE(before);
    EXPECT_EQ(before->body, "<p>inside</p>");
  }
  fs::remove(file);
  fs::create_symlink(outside, file);
  httplib::Result after = server.client().Get("/page.html");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 404);
  EXPECT_EQ(after->body.find("secret"), std::string::npos);
  fs::remove(file);
  httplib::Result gone = server.client().Get("/page.html");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 404);
  EXPECT_EQ(server.stop(), 0) << server.errors();
}

}  // namespace
