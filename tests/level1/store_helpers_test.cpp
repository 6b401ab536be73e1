// The file helpers of the store: directory tests and creation, open or
// create, and exact reads and writes with their failure messages.
#include "store_support.hpp"

namespace {

using namespace storetest;

// Sets the file-creation mask for one scope.
class Umask {
public:
    // umask installs the new mask and returns the old one in the same call, so the destructor has
    // what it needs to put back. The mask belongs to the whole process, not to this object.
    explicit Umask(mode_t mask) : previous_(umask(mask)) {}
    ~Umask() { umask(previous_); }
    // A copy would put the saved mask back a second time, at the end of its own scope.
    Umask(const Umask &) = delete;
    Umask &operator=(const Umask &) = delete;

private:
    mode_t previous_;
};

mode_t modeOf(const std::string &path)
{
    struct stat status {};
    stat(path.c_str(), &status);
    // Drops the file-type bits, so the result compares directly with an octal permission literal.
    return status.st_mode & 07777;
}

TEST(DirectoryHelpers, ExistsOnlyForDirectoriesThatOpen)
{
    TempDir tmp;
    writeFile(tmp / "plain", {1});
    EXPECT_EQ(directoryExists(tmp.path().c_str()), 1);
    EXPECT_EQ(directoryExists((tmp / "plain").c_str()), 0);
    EXPECT_EQ(directoryExists((tmp / "missing").c_str()), 0);
}

TEST(DirectoryHelpers, CreateMakesOneDirectoryUnderTheMask)
{
    TempDir tmp;
    // Declared after tmp, so the temporary directory is made under the old mask, and the old mask
    // is back before tmp is destroyed.
    const Umask mask(027);
    createDirectory((tmp / "one").c_str());
    EXPECT_TRUE(fs::is_directory(tmp / "one"));
    // A full 0777 less the masked 027 leaves 0750.
    EXPECT_EQ(modeOf(tmp / "one"), 0750u);

    // Missing parents are not made.
    const ChildResult child = runInChild([&] { createDirectory((tmp / "no/two").c_str()); });
    // The failure ends the process, so the call runs in a child and is judged by its exit status
    // and error output.
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, "Unable to create directory " + (tmp / "no/two") +
                             "\n\nExiting.\n\nerror: No such file or directory\n");
    EXPECT_FALSE(fs::exists(tmp / "no"));
}

TEST(OpenOrCreate, ExistingFileIsOpenedUnchangedAtItsStart)
{
    TempDir tmp;
    const std::string path = tmp / "existing";
    const Bytes content{9, 8, 7, 6, 5};
    writeFile(path, content);
    const int fd = openOrCreateFileToReadWrite(path.c_str());
    ASSERT_GE(fd, 0);
    // An existing file must not be positioned at its end, as a file meant for appending might be.
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0);
    unsigned char first[2] = {};
    ASSERT_EQ(read(fd, first, 2), 2);
    EXPECT_EQ(first[0], 9);
    EXPECT_EQ(first[1], 8);
    // Open for writing too.
    ASSERT_EQ(write(fd, "x", 1), 1);
    close(fd);
    // The two bytes read moved the offset to 2, so 'x' replaces the 7 there. The bytes around it
    // show that the open neither truncated the file nor set append mode.
    EXPECT_EQ(readFile(path), (Bytes{9, 8, 'x', 6, 5}));
}

TEST(OpenOrCreate, MissingFileIsCreatedEmptyUnderTheMask)
{
    TempDir tmp;
    const std::string path = tmp / "new";
    const Umask mask(022);
    const int fd = openOrCreateFileToReadWrite(path.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0);
    ASSERT_EQ(write(fd, "ab", 2), 2);
    // The write left the offset at 2; without going back, the read would find end of file.
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    char back[2] = {};
    ASSERT_EQ(read(fd, back, 2), 2);  // readable as well as writable
    close(fd);
    // 0666 less the masked 022 leaves 0644.
    EXPECT_EQ(modeOf(path), 0644u);
    EXPECT_EQ(readFile(path), (Bytes{'a', 'b'}));
}

// A file created under a mask that leaves its owner no read or write
// permission cannot be reopened for reading and writing: the run ends with
// the open-failure message, and the new file stays, empty.
TEST(OpenOrCreate, CreatedFileThatCannotBeReopenedEndsTheRun)
{
    TempDir tmp;
    const std::string dir = tmp / "open-to-all";
    fs::create_directory(dir);
    // With the directory open to everyone, the expected "Permission denied" comes from the new
    // file's mode and not from its directory.
    fs::permissions(dir, fs::perms::all);
    const std::string path = dir + "/new";
    const ChildResult child = runInChild(
        [&] {
            // 0666 less the masked 0277 leaves 0400: the owner may read but not write, which is
            // too little for a read-write open. The mask is set inside the child, so the parent's
            // stays as it was.
            const Umask mask(0277);
            openOrCreateFileToReadWrite(path.c_str());
        },
        true);
    EXPECT_EQ(child.status, 1);
    // "Unable to open" tells this failure, after a successful create, from the "Unable to create"
    // of the next test.
    EXPECT_EQ(child.err, "openOrCreateFileToReadWrite\n\t: Permission denied\nUnable to open file " +
                             path + "\n\nExiting.\n\n");
    EXPECT_EQ(modeOf(path), 0400u);
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST(OpenOrCreate, FileThatCanNeitherBeOpenedNorCreated)
{
    TempDir tmp;
    const std::string readOnly = tmp / "read-only";
    writeFile(readOnly, {1, 2});
    // Without write permission the read-write open is refused although the file exists, so this
    // case covers a failure other than a missing file.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string inMissingDir = tmp / "missing/file";

    struct Case {
        std::string path;
        std::string reason;
    };
    const std::vector<Case> cases{
        {readOnly, "Permission denied"},
        {inMissingDir, "No such file or directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const ChildResult child = runInChild([&] { openOrCreateFileToReadWrite(c.path.c_str()); }, true);
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err, "openOrCreateFileToReadWrite\n\t: " + c.reason + "\nUnable to create file " +
                                 c.path + "\n\nExiting.\n\n");
    }
    // The refused attempt must not have truncated the existing file.
    EXPECT_EQ(readFile(readOnly), (Bytes{1, 2}));
}

TEST(ExactTransfers, ReadAndWriteWholeCounts)
{
    TempDir tmp;
    const std::string path = tmp / "f";
    const Bytes record = recordBytes(272, 1234, 7);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    writeToFile(fd, record.data(), 272);
    // Writing and reading share one descriptor and so one offset, which now stands at 272.
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    Bytes back(272);
    readFromFile(fd, back.data(), 272);
    EXPECT_EQ(back, record);
    close(fd);
    // Reading by name also checks the length: nothing beyond the 272 bytes was written.
    EXPECT_EQ(readFile(path), record);
}

TEST(ExactTransfers, ShortOrFailedTransfersEndTheRun)
{
    TempDir tmp;
    const std::string path = tmp / "f";
    // 300 bytes are more than one 272-byte transfer, so a read can start inside the file and still
    // run out. The ones differ from the zeros in buffer, so a stray write would show in the final
    // check.
    writeFile(path, Bytes(300, 1));
    Bytes buffer(272);

    struct Case {
        const char *what;
        std::function<void()> body;
        std::string err;
    };
    const std::vector<Case> cases{
        {"read at end of file",
         [&] {
             const int fd = open(path.c_str(), O_RDONLY);
             lseek(fd, 0, SEEK_END);
             readFromFile(fd, buffer.data(), 272);
         },
         "Read error: Tried reading 272 bytes, read 0\n\nExiting.\n\n"},
        {"read across the end",
         [&] {
             const int fd = open(path.c_str(), O_RDONLY);
             // From offset 100 only 300 - 100 = 200 bytes remain, the count the message must give.
             lseek(fd, 100, SEEK_SET);
             readFromFile(fd, buffer.data(), 272);
         },
         "Read error: Tried reading 272 bytes, read 200\n\nExiting.\n\n"},
        {"failed read",
         [&] {
             // Reading a write-only descriptor returns -1, which the message shows as an unsigned
             // 32-bit number, 4294967295.
             const int fd = open(path.c_str(), O_WRONLY);
             readFromFile(fd, buffer.data(), 272);
         },
         "Read error: Tried reading 272 bytes, read 4294967295\n\nExiting.\n\n"},
        {"failed write",
         [&] {
             const int fd = open(path.c_str(), O_RDONLY);
             writeToFile(fd, buffer.data(), 80);
         },
         "Write error: Tried writing 80 bytes, wrote 4294967295\n\nExiting.\n\n"},
        {"write to a full device",
         [&] {
             // Linux lets this device be opened but fails writes to it for lack of space, so the
             // error comes from the write itself.
             const int fd = open("/dev/full", O_WRONLY);
             writeToFile(fd, buffer.data(), 272);
         },
         "Write error: Tried writing 272 bytes, wrote 4294967295\n\nExiting.\n\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each body ends its process, so each case gets a child of its own, whose exit also closes
        // the descriptor it opened.
        const ChildResult child = runInChild(c.body);
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err, c.err);
    }
    EXPECT_EQ(readFile(path), Bytes(300, 1));
}

}  // namespace
