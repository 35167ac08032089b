// Resolved site paths: kept while the file is the one resolved, resolved
// again when it changed or a folder on the way became a link out of the
// site, and shared between the spellings of one address.
#include "app/pages/site_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kovhost::SiteFile;
using kovhost::SitePath;
using kovhost::SitePaths;

class SitePathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("kov-site-paths-" + std::to_string(getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_ / "site" / "shop");
    fs::create_directories(base_ / "outside");
    write("site/shop/a.html", "one");
    write("site/shop/index.html", "index");
    // Has the same name as the file in the shop folder, so a path led here by a link does find a
    // file and must be refused for where it lies.
    write("outside/a.html", "secret");
    // The temporary folder may itself be reached through a link, and the tests compare this root
    // with resolved paths.
    root_ = fs::canonical(base_ / "site").string();
  }
  void TearDown() override { fs::remove_all(base_); }

  void write(const std::string &name, const std::string &text) {
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the next lookup.
    std::ofstream(base_ / name, std::ios::binary) << text;
  }

  fs::path base_;
  std::string root_;
};

TEST_F(SitePathsTest, FindsFilesFoldersAndNothing) {
  SitePaths paths(root_);
  SiteFile file;
  ASSERT_EQ(paths.find({"shop", "a.html"}, false, &file), SitePath::kFile);
  EXPECT_EQ(file.real, root_ + "/shop/a.html");
  EXPECT_EQ(file.regionKey, "/shop/");
  ASSERT_EQ(paths.find({"shop"}, true, &file), SitePath::kFile);
  EXPECT_EQ(file.real, root_ + "/shop/index.html");
  EXPECT_EQ(paths.find({"shop"}, false, &file), SitePath::kFolder);
  EXPECT_EQ(paths.find({"shop", "missing.html"}, false, &file), SitePath::kNone);
  // The two lookups that found a file are kept; the folder and the missing name are not.
  EXPECT_EQ(paths.size(), 2u);
}

TEST_F(SitePathsTest, ResolvesAgainWhenTheFileOrAFolderOnTheWayChanged) {
  SitePaths paths(root_);
  SiteFile file;
  ASSERT_EQ(paths.find({"shop", "a.html"}, false, &file), SitePath::kFile);
  const kovhost::FileIdentity first = file.identity;
  // Grows the file from 3 to 11 bytes, so the change does not show in its time alone.
  write("site/shop/a.html", "longer text");
  ASSERT_EQ(paths.find({"shop", "a.html"}, false, &file), SitePath::kFile);
  EXPECT_NE(file.identity, first);
  // The shop folder swapped for a link to a folder outside the site.
  fs::rename(base_ / "site" / "shop", base_ / "old-shop");
  fs::create_directory_symlink(base_ / "outside", base_ / "site" / "shop");
  EXPECT_EQ(paths.find({"shop", "a.html"}, false, &file), SitePath::kNone);
  // The failed lookup also dropped the entry kept from before the swap.
  EXPECT_EQ(paths.size(), 0u);
  // Removes the link itself and leaves the outside folder in place.
  fs::remove(base_ / "site" / "shop");
  EXPECT_EQ(paths.find({"shop", "a.html"}, false, &file), SitePath::kNone);
}

// The writer rewrites a.html in place with 1 to 7 bytes and never removes or renames it, so the
// path stays valid throughout and a reader has no excuse for another answer. Each reader has a
// SiteFile of its own; what they share is paths, the two atomics and the unchanging root_.
TEST_F(SitePathsTest, ManyThreadsFindWhileTheFileChanges) {
  SitePaths paths(root_);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 6; ++t) {
    readers.emplace_back([&] {
      SiteFile file;
      while (!stop.load()) {
        const SitePath found = paths.find({"shop", "a.html"}, false, &file);
        if (found != SitePath::kFile || file.real != root_ + "/shop/a.html") ++wrong;
        if (paths.find({"shop"}, false, &file) != SitePath::kFolder) ++wrong;
      }
    });
  }
  for (int i = 0; i < 200; ++i)
    write("site/shop/a.html", std::string(static_cast<size_t>(i % 7) + 1, 'x'));
  stop = true;
  for (std::thread &reader : readers) reader.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
