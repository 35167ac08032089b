/*
 * Checks path objects against a real folder tree: what kind of thing a path names, creating
 * folders with their parents, renaming, removing and the text of parent paths. The fixture gives
 * each test a new temporary folder in root_ and deletes it afterwards, so tests may leave files
 * behind. Created folders are confirmed by stat through isDirectory, independently of the classes
 * under test.
 */
#include "foundation/files/file_system_item.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kov_fs_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + root_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // An empty argument gives root_ with a trailing separator, which several tests use as a second
  // spelling of the same folder.
  KOVString at(const std::string &relative) const { return (root_ + "/" + relative).c_str(); }
  std::string text(const std::string &relative) const { return root_ + "/" + relative; }
  // ASSERT_NE returns from this function only and needs it to return void; the calling test
  // carries on after a failure.
  void makeFile(const std::string &relative) const {
    FILE *file = std::fopen((root_ + "/" + relative).c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("order\r\n", file);
    std::fclose(file);
  }
  bool isDirectory(const std::string &relative) const {
    struct stat status;
    return ::stat((root_ + "/" + relative).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  }

  std::string root_;
};

TEST_F(FileSystemTest, KindsOfPaths) {
  makeFile("order.txt");
  struct Case {
    KOVString path;
    bool exists, isFile, isFolder;
  } cases[] = {
      {"", false, false, false},
      {at("order.txt"), true, true, false},
      {at("missing"), false, false, false},
      {at(""), true, false, true},  // trailing separator: the same folder
      {at("//"), true, false, true},
      {root_.c_str(), true, false, true},
      {"/", true, false, true},
  };
  for (const Case &c : cases) {
    KOVFileSystemItem item(c.path);
    EXPECT_EQ(item.exists(), c.exists) << c.path.text();
    EXPECT_EQ(item.isFile(), c.isFile) << c.path.text();
    EXPECT_EQ(item.isFolder(), c.isFolder) << c.path.text();
  }
}

TEST_F(FileSystemTest, CreatesMissingParentsOnceOnly) {
  // One parent exists beforehand, so create() has to add b and c below a folder it did not make.
  ASSERT_EQ(::mkdir((root_ + "/a").c_str(), 0777), 0);
  KOVFolderSpecification folder(at("a/b/c"));
  EXPECT_FALSE(folder.exists());
  EXPECT_TRUE(folder.create());
  EXPECT_TRUE(isDirectory("a/b"));
  EXPECT_TRUE(isDirectory("a/b/c"));
  // The folder is there now: a second creation reports that nothing was made.
  EXPECT_FALSE(folder.create());
  EXPECT_FALSE(KOVFolderSpecification(at("a/b/c/")).create());
}

TEST_F(FileSystemTest, CreatesSeveralLevelsAndCopesWithTrailingSeparators) {
  EXPECT_TRUE(KOVFolderSpecification(at("x/y/z/")).create());
  EXPECT_TRUE(isDirectory("x/y/z"));
}

TEST_F(FileSystemTest, CreationFailsWhenAFileIsInTheWay) {
  makeFile("blocker");
  EXPECT_FALSE(KOVFolderSpecification(at("blocker/sub/deeper")).create());
  EXPECT_FALSE(isDirectory("blocker/sub"));
}

TEST_F(FileSystemTest, CreatesRelativePaths) {
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(root_.c_str()), 0);
  bool created = KOVFolderSpecification("rel/inner").create();
  // The working directory belongs to the whole process. It goes back before the checks, since
  // TearDown would otherwise delete the folder the process stands in.
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_TRUE(created);
  EXPECT_TRUE(isDirectory("rel/inner"));
}

TEST_F(FileSystemTest, SpecificationsRefuseTheWrongKind) {
  makeFile("order.txt");
  EXPECT_THROW(KOVFolderSpecification(at("order.txt")), KOVFileSystemItem::IsNotAFolder);
  EXPECT_THROW(KOVFileSystemItem(at("order.txt")).folderSpecification(),
               KOVFileSystemItem::IsNotAFolder);
  EXPECT_THROW(KOVFileSpecification(root_.c_str()), KOVFileSystemItem::IsNotAFile);
  // The trailing separator does not hide that the path names an existing folder.
  EXPECT_THROW(KOVFileSpecification(at("")), KOVFileSystemItem::IsNotAFile);
  // Paths that do not exist yet are accepted as either kind.
  EXPECT_NO_THROW(KOVFileSpecification(at("new.txt")));
  EXPECT_NO_THROW(KOVFolderSpecification(at("new")));
  EXPECT_NO_THROW(KOVFileSpecification(at("order.txt")));
  // The exceptions belong to the library's exception family.
  EXPECT_THROW(KOVFolderSpecification(at("order.txt")), KOVException);
}

TEST_F(FileSystemTest, FolderPathAndParent) {
  EXPECT_EQ(KOVFolderSpecification(root_.c_str()).folderPath().text(), text(""));
  EXPECT_EQ(KOVFolderSpecification(at("")).folderPath().text(), text(""));
  // A folder that does not exist gets no separator.
  EXPECT_EQ(KOVFolderSpecification(at("later")).folderPath().text(), text("later"));

  EXPECT_EQ(KOVFileSpecification(at("order.txt")).parentFolder().path().text(), text(""));
  // a/b does not exist here, so the result cannot depend on finding it on disk: the last separator
  // is ignored, b is cut off and the separator before it stays.
  EXPECT_EQ(KOVFolderSpecification(at("a/b/")).parentFolder().path().text(), text("a/"));
  EXPECT_STREQ(KOVFileSystemItem("/top").parentFolder().path().text(), "/");
  EXPECT_STREQ(KOVFileSystemItem("name").parentFolder().path().text(), "");
}

TEST_F(FileSystemTest, RenameAndRemove) {
  makeFile("one.txt");
  KOVFileSpecification file(at("one.txt"));
  EXPECT_TRUE(file.rename(at("two.txt")));
  // rename() also moves the object to the new path, so the later calls on file act on two.txt.
  EXPECT_EQ(file.path().text(), text("two.txt"));
  EXPECT_TRUE(file.isFile());
  EXPECT_FALSE(KOVFileSystemItem(at("one.txt")).exists());
  EXPECT_TRUE(file.remove());
  EXPECT_FALSE(file.exists());
  // Nothing is left at the path, so a second removal reports false.
  EXPECT_FALSE(file.remove());

  KOVFolderSpecification folder(at("gone/"));
  ASSERT_TRUE(folder.create());
  EXPECT_TRUE(folder.remove());
  EXPECT_FALSE(isDirectory("gone"));
}

}  // namespace
