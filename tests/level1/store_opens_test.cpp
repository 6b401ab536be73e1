// What the store does with what stands, or comes to stand, at the name of
// a store file as it opens it:
// - a daily file or ".overlap" that exists but cannot be opened: only a
//   missing file is taken for a new one. Any other failure to open (an I/O
//   error, no descriptor left, an interrupted call, no memory) ends the run
//   with the message of a file that can be neither opened nor created, and
//   nothing is written over the records the file holds;
// - a file that appears at a store name while the store creates a new one
//   ends the run, and is never written over;
// - a "-tmp" that cannot be opened stays, so the rewrite it marks is done
//   by a later run;
// - anything but a regular file at the daily or ".overlap" name is refused
//   before anything is written to it or cut from it;
// - a file that another process puts at a store name, or removes, after
//   the store opened it is neither renamed nor written over.
//
// This program supplies its own open, which the store links against in
// place of the C library's: the next open of a given path can be made to
// fail with a given error, and a change of the directory can be made right
// before or after a given open. It also supplies its own close, after
// which a change can be made, and its own fstat and lstat, which can
// report inode numbers as a file system that reuses them does.
#include "store_support.hpp"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <dirent.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>

namespace {
std::string failOpenOf;  // the next open of this path fails, when not empty
int failOpenWith = 0;
bool failEveryOpen = false;  // every open of failOpenOf fails, not only the next
// Run before and after every open, with its path, flags and (after) result;
// each is dropped once it returns true, having acted.
std::function<bool(const std::string &, int)> beforeOpen;
std::function<bool(const std::string &, int, int)> afterOpen;

int openFile(const char *path, int flags, va_list arguments)
{
    const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(arguments, mode_t) : 0;
    if (!failOpenOf.empty() && failOpenOf == path) {
        if (!failEveryOpen) {
            failOpenOf.clear();
        }
        errno = failOpenWith;
        return -1;
    }
    if (beforeOpen && beforeOpen(path, flags)) {
        beforeOpen = nullptr;
    }
    const int descriptor = openat(AT_FDCWD, path, flags, mode);
    const int error = errno;
    if (afterOpen && afterOpen(path, flags, descriptor)) {
        afterOpen = nullptr;
    }
    errno = error;
    return descriptor;
}
}  // namespace

extern "C" int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int descriptor = openFile(path, flags, arguments);
    va_end(arguments);
    return descriptor;
}

// The same procedure under the name that large-file builds call.
extern "C" int open64(const char *path, int flags, ...) __attribute__((alias("open")));

namespace {
// Run after every close, with the descriptor closed; dropped once it
// returns true, having acted.
std::function<bool(int)> afterClose;

// A file system that reuses inode numbers (ext4, say) may give the number
// of a file it has freed (no name left, no descriptor open on it) to the
// next file created. Once renumbered.active, the file at real is reported
// with the number of such a freed file.
struct Renumbered {
    bool active = false;
    dev_t device = 0;
    ino_t real = 0;
    ino_t reported = 0;
};
Renumbered renumbered;
std::string failLstatOf;  // every lstat of this path fails, when not empty
int failLstatWith = 0;

int reportStatus(int result, struct stat *status)
{
    if (result == 0 && renumbered.active && status->st_dev == renumbered.device &&
        status->st_ino == renumbered.real) {
        status->st_ino = renumbered.reported;
    }
    return result;
}
}  // namespace

extern "C" int close(int fd)
{
    const int result = static_cast<int>(syscall(SYS_close, fd));
    const int error = errno;
    if (afterClose && afterClose(fd)) {
        afterClose = nullptr;
    }
    errno = error;
    return result;
}

extern "C" int fstat(int fd, struct stat *status) noexcept
{
    return reportStatus(fstatat(fd, "", status, AT_EMPTY_PATH), status);
}

extern "C" int lstat(const char *path, struct stat *status) noexcept
{
    if (!failLstatOf.empty() && failLstatOf == path) {
        errno = failLstatWith;
        return -1;
    }
    return reportStatus(fstatat(AT_FDCWD, path, status, AT_SYMLINK_NOFOLLOW), status);
}

namespace {

using namespace storetest;

template <class Build>
class StoreOpens : public StoreTest<Build> {
protected:
    void SetUp() override
    {
        StoreTest<Build>::SetUp();
        failOpenOf.clear();
        failEveryOpen = false;
        failLstatOf.clear();
        beforeOpen = nullptr;
        afterOpen = nullptr;
    }
    void TearDown() override
    {
        beforeOpen = nullptr;
        afterOpen = nullptr;
    }

    // Files group in a child whose next open of path fails with error.
    ChildResult putFailingOpen(const std::vector<Bytes> &group, const std::string &path, int error)
    {
        return runInChild([&] {
            failOpenOf = path;
            failOpenWith = error;
            this->put(group);
        });
    }

    static std::string createFailure(const std::string &reason, const std::string &path)
    {
        return "openOrCreateFileToReadWrite\n\t: " + reason + "\nUnable to create file " + path +
               "\n\nExiting.\n\n";
    }
};

using Builds = ::testing::Types<PimBuild, KvelBuild>;
TYPED_TEST_SUITE(StoreOpens, Builds);

struct Failure {
    int error;
    const char *reason;  // the system's text for it
};
const std::vector<Failure> kFailures{
    {EIO, "Input/output error"},          {ENFILE, "Too many open files in system"},
    {EMFILE, "Too many open files"},      {EINTR, "Interrupted system call"},
    {ENOMEM, "Cannot allocate memory"},
};

// A day of 100 records filed earlier; the open of its daily file fails as
// the next run enters the day.
TYPED_TEST(StoreOpens, FailedOpenOfAnExistingDailyFileWritesNothing)
{
    const auto filed = this->run(kMarch15 + 1000, 100);
    const auto later = this->run(kMarch15 + 2000, 10, 500);
    const std::string file = this->dailyFile(15);
    for (const Failure &failure : kFailures) {
        SCOPED_TRACE(failure.reason);
        fs::remove_all(this->base_ + "/1998.03");
        this->put(filed);

        const ChildResult child = this->putFailingOpen(later, file, failure.error);
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err, this->createFailure(failure.reason, file));
        EXPECT_TRUE(readFile(file) == this->image(filed));
        EXPECT_FALSE(fs::exists(file + "-tmp"));
    }
}

// A day of 100 records, 100 more of its seconds set aside in ".overlap";
// the open of ".overlap" fails in the rewrite that sets aside 10 more. The
// records appended before the rewrite stay in the daily file, "-tmp" marks
// the rewrite still due, and the next visit of the day puts it right.
TYPED_TEST(StoreOpens, FailedOpenOfAnExistingOverlapWritesNothing)
{
    const auto filed = this->run(kMarch15 + 1000, 100);
    const auto setAside = this->run(kMarch15 + 1000, 100, 1000);
    const auto conflicts = this->run(kMarch15 + 1000, 10, 2000);
    const std::string file = this->dailyFile(15);
    const std::string overlap = file + ".overlap";
    for (const Failure &failure : kFailures) {
        SCOPED_TRACE(failure.reason);
        fs::remove_all(this->base_ + "/1998.03");
        this->put(filed);
        this->put(setAside);
        ASSERT_TRUE(readFile(overlap) == concat(setAside));

        const ChildResult child = this->putFailingOpen(conflicts, overlap, failure.error);
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err, this->createFailure(failure.reason, overlap));
        EXPECT_TRUE(readFile(overlap) == concat(setAside));
        std::vector<Bytes> appended = filed;
        appended.insert(appended.end(), conflicts.begin(), conflicts.end());
        EXPECT_TRUE(readFile(file) == this->image(appended));
        EXPECT_TRUE(fs::exists(file + "-tmp"));

        this->put({filed.back()});
        EXPECT_TRUE(readFile(file) == this->image(filed));
        EXPECT_TRUE(readFile(overlap) == concat({concat(setAside), concat(conflicts)}));
        EXPECT_FALSE(fs::exists(file + "-tmp"));
    }
}

// Where a file can come to stand at a store name while the store makes a
// new file there: right after the store's open found no file, right before
// its exclusive create, and right after that create.
enum class Window { AfterFailedOpen, BeforeCreate, AfterCreate };
struct WindowCase {
    Window window;
    const char *what;
};
const std::vector<WindowCase> kWindows{
    {Window::AfterFailedOpen, "after the open that found no file"},
    {Window::BeforeCreate, "before the exclusive create"},
    {Window::AfterCreate, "after the exclusive create"},
};

// Moves the file prepared into place at target, as a restore would, in
// the given window of the store's next creation of target.
void moveInPlaceDuring(Window window, const std::string &prepared, const std::string &target)
{
    const auto move = [prepared, target] {
        if (std::rename(prepared.c_str(), target.c_str()) != 0) {
            std::perror("rename");
            _exit(98);
        }
        return true;
    };
    switch (window) {
    case Window::AfterFailedOpen:
        afterOpen = [=](const std::string &path, int flags, int result) {
            return path == target && (flags & O_CREAT) == 0 && result < 0 && move();
        };
        break;
    case Window::BeforeCreate:
        beforeOpen = [=](const std::string &path, int flags) {
            return path == target && (flags & O_CREAT) != 0 && move();
        };
        break;
    case Window::AfterCreate:
        afterOpen = [=](const std::string &path, int flags, int result) {
            return path == target && (flags & O_CREAT) != 0 && result >= 0 && move();
        };
        break;
    }
}

// A daily file of 100 records moved into place while the store enters its
// day as a new one: the run ends, in every window alike, and the file is
// never taken for new. The next run appends to it.
TYPED_TEST(StoreOpens, DailyFileThatAppearsWhileItIsCreatedIsNeverWrittenOver)
{
    const auto restored = this->run(kMarch15 + 1000, 100);
    const auto group = this->run(kMarch15 + 5000, 10, 500);
    const std::string file = this->dailyFile(15);
    const std::string prepared = this->base_ + "/restored.sub";
    for (const WindowCase &c : kWindows) {
        SCOPED_TRACE(c.what);
        fs::remove_all(this->base_ + "/1998.03");
        writeFile(prepared, this->image(restored));

        const ChildResult child = runInChild([&] {
            moveInPlaceDuring(c.window, prepared, file);
            this->put(group);
        });
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err, this->createFailure("File exists", file));
        EXPECT_FALSE(fs::exists(prepared));
        EXPECT_TRUE(readFile(file) == this->image(restored));

        this->put(group);
        std::vector<Bytes> appended = restored;
        appended.insert(appended.end(), group.begin(), group.end());
        EXPECT_TRUE(readFile(file) == this->image(appended));
    }
}

// An ".overlap" of 100 set-aside records moved into place while a rewrite
// creates ".overlap": the run ends, as for a daily file, and the records
// set aside stay. The next visit of the day does the rewrite.
TYPED_TEST(StoreOpens, OverlapThatAppearsWhileItIsCreatedIsNeverWrittenOver)
{
    const auto filed = this->run(kMarch15 + 1000, 100);
    const auto setAside = this->run(kMarch15 + 1000, 100, 1000);
    const auto conflicts = this->run(kMarch15 + 1000, 10, 2000);
    const std::string file = this->dailyFile(15);
    const std::string overlap = file + ".overlap";
    const std::string prepared = this->base_ + "/restored.overlap";
    for (const WindowCase &c : kWindows) {
        SCOPED_TRACE(c.what);
        fs::remove_all(this->base_ + "/1998.03");
        this->put(filed);
        writeFile(prepared, concat(setAside));

        const ChildResult child = runInChild([&] {
            moveInPlaceDuring(c.window, prepared, overlap);
            this->put(conflicts);
        });
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err, this->createFailure("File exists", overlap));
        EXPECT_FALSE(fs::exists(prepared));
        EXPECT_TRUE(readFile(overlap) == concat(setAside));
        EXPECT_TRUE(fs::exists(file + "-tmp"));

        this->put({filed.back()});
        EXPECT_TRUE(readFile(file) == this->image(filed));
        EXPECT_TRUE(readFile(overlap) == concat({concat(setAside), concat(conflicts)}));
        EXPECT_FALSE(fs::exists(file + "-tmp"));
    }
}

// A day left unsorted with its "-tmp", as a run killed during its rewrite
// leaves it. A run that cannot open "-tmp" (no descriptor left, an I/O
// error, ...) ends with the create-failure message and leaves "-tmp" in
// place, so the next run, which brings only later records, still rewrites
// the day.
TYPED_TEST(StoreOpens, TmpThatCannotBeOpenedStaysAndTheRewriteIsDoneLater)
{
    const auto records = this->run(kMarch15 + 1000, 20);
    std::vector<Bytes> unsorted = records;
    std::swap(unsorted[3], unsorted[4]);
    const auto later = this->run(kMarch15 + 2000, 10, 500);
    const auto laterStill = this->run(kMarch15 + 3000, 10, 900);
    const std::string file = this->dailyFile(15);
    const std::string tmp = file + "-tmp";
    for (const Failure &failure : kFailures) {
        SCOPED_TRACE(failure.reason);
        fs::remove_all(this->base_ + "/1998.03");
        fs::create_directories(fs::path(file).parent_path());
        writeFile(file, this->image(unsorted));
        writeFile(tmp, {});

        const ChildResult child = runInChild([&] {
            failOpenOf = tmp;
            failOpenWith = failure.error;
            failEveryOpen = true;
            this->put(later);
        });
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err, this->createFailure(failure.reason, tmp));
        EXPECT_TRUE(fs::is_regular_file(tmp));
        std::vector<Bytes> appended = unsorted;
        appended.insert(appended.end(), later.begin(), later.end());
        EXPECT_TRUE(readFile(file) == this->image(appended));

        this->put(laterStill);
        std::vector<Bytes> sorted = records;
        sorted.insert(sorted.end(), later.begin(), later.end());
        sorted.insert(sorted.end(), laterStill.begin(), laterStill.end());
        EXPECT_TRUE(readFile(file) == this->image(sorted));
        EXPECT_FALSE(fs::exists(tmp));
    }
}

// The same day, but what opens at "-tmp" cannot be looked at by its name
// to tell whether it is the store's own: the run ends with the same
// message and the look's reason, and "-tmp" stays for a later run.
TYPED_TEST(StoreOpens, TmpThatCannotBeLookedAtStaysAndTheRewriteIsDoneLater)
{
    const auto records = this->run(kMarch15 + 1000, 20);
    std::vector<Bytes> unsorted = records;
    std::swap(unsorted[3], unsorted[4]);
    const auto later = this->run(kMarch15 + 2000, 10, 500);
    const auto laterStill = this->run(kMarch15 + 3000, 10, 900);
    const std::string file = this->dailyFile(15);
    const std::string tmp = file + "-tmp";
    for (const Failure &failure : kFailures) {
        SCOPED_TRACE(failure.reason);
        fs::remove_all(this->base_ + "/1998.03");
        fs::create_directories(fs::path(file).parent_path());
        writeFile(file, this->image(unsorted));
        writeFile(tmp, {});

        const ChildResult child = runInChild([&] {
            const int error = failure.error;
            afterOpen = [tmp, error](const std::string &path, int, int result) {
                if (path != tmp || result < 0) {
                    return false;
                }
                failLstatOf = tmp;  // from the look that follows the open
                failLstatWith = error;
                return true;
            };
            this->put(later);
        });
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err, this->createFailure(failure.reason, tmp));
        EXPECT_TRUE(fs::is_regular_file(tmp));
        std::vector<Bytes> appended = unsorted;
        appended.insert(appended.end(), later.begin(), later.end());
        EXPECT_TRUE(readFile(file) == this->image(appended));

        this->put(laterStill);
        std::vector<Bytes> sorted = records;
        sorted.insert(sorted.end(), later.begin(), later.end());
        sorted.insert(sorted.end(), laterStill.begin(), laterStill.end());
        EXPECT_TRUE(readFile(file) == this->image(sorted));
        EXPECT_FALSE(fs::exists(tmp));
    }
}

// Makes a socket file at path, bound through its directory so that a long
// path does not matter.
void makeSocketAt(const std::string &path)
{
    const fs::path where(path);
    const fs::path before = fs::current_path();
    fs::current_path(where.parent_path());
    const int socketDescriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", where.filename().c_str());
    const int bound =
        bind(socketDescriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    close(socketDescriptor);
    fs::current_path(before);
    ASSERT_EQ(bound, 0) << std::strerror(errno);
}

// Something other than a regular file at the daily or ".overlap" name is
// refused as the store opens that name, before anything is written to it
// or cut from it. Where the open fails (a socket, a directory) the message
// gives the system's reason for it; a FIFO opens, and is refused as not a
// regular file. Records already appended to the daily file stay, and
// "-tmp" marks the rewrite still due.
TYPED_TEST(StoreOpens, NonRegularFileAtAStoreNameIsRefusedAsSuch)
{
    const Bytes kept = this->rec(kMarch15 + 1000, 1);
    const Bytes conflict = this->rec(kMarch15 + 1000, 2);
    const std::string file = this->dailyFile(15);
    const std::string overlap = file + ".overlap";
    enum class Kind { Fifo, Socket, Directory };

    struct Case {
        const char *what;
        std::string at;
        Kind kind;
        const char *reason;
    };
    const std::vector<Case> cases{
        {"FIFO at the daily file", file, Kind::Fifo, "Not a regular file"},
        {"socket at the daily file", file, Kind::Socket, "No such device or address"},
        {"directory at the daily file", file, Kind::Directory, "Is a directory"},
        {"FIFO at .overlap", overlap, Kind::Fifo, "Not a regular file"},
        {"socket at .overlap", overlap, Kind::Socket, "No such device or address"},
        {"directory at .overlap", overlap, Kind::Directory, "Is a directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(this->base_ + "/1998.03");
        const bool atOverlap = c.at == overlap;
        if (atOverlap) {
            this->put({kept});
        } else {
            fs::create_directories(fs::path(file).parent_path());
        }
        switch (c.kind) {
        case Kind::Fifo:
            ASSERT_EQ(mkfifo(c.at.c_str(), 0666), 0);
            break;
        case Kind::Socket:
            makeSocketAt(c.at);
            break;
        case Kind::Directory:
            fs::create_directory(c.at);
            break;
        }
        const fs::file_type type = fs::symlink_status(c.at).type();

        const ChildResult child = runInChild([&] { this->put({atOverlap ? conflict : kept}); });
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err, this->createFailure(c.reason, c.at));
        EXPECT_EQ(fs::symlink_status(c.at).type(), type);
        if (atOverlap) {
            EXPECT_TRUE(readFile(file) == this->image({kept, conflict}));
            EXPECT_TRUE(fs::exists(file + "-tmp"));
        }
    }
}

// Another process (a restore, say) puts a file at a store name, or
// removes what stands there, after the store opened it: the store renames
// nothing and writes over nothing that process put there. The run ends
// with status 1 and a message naming the path, whatever stands at the name
// keeps its bytes, and "-tmp" stays where a rewrite was due, so the same
// run again files into what stands at the name then and puts the day
// right.
TYPED_TEST(StoreOpens, FileReplacedDuringAVisitIsNeverRenamedOrWrittenOver)
{
    const auto filed = this->run(kMarch15 + 1000, 100);
    const auto restored = this->run(kMarch15 + 1000, 150, 3000);
    const auto later = this->run(kMarch15 + 5000, 10, 500);
    const auto setAside = this->run(kMarch15 + 1000, 100, 1000);
    const auto conflicts = this->run(kMarch15 + 1000, 10, 2000);
    const Bytes stray = this->rec(kMarch15 + 1, 99);  // a whole record
    const std::string file = this->dailyFile(15);
    const std::string tmp = file + "-tmp";
    const std::string overlap = file + ".overlap";
    const std::string prepared = this->base_ + "/prepared";
    const auto join = [](std::vector<Bytes> a, const std::vector<Bytes> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };

    struct Case {
        const char *what;
        std::function<void()> day;  // the day as the run finds it
        std::vector<Bytes> group;   // what the run files, and files again
        std::string trigger;        // the replacement follows its first open
        std::string at;             // the name whose file is replaced
        bool removed;               // removed rather than replaced
        Bytes atName;               // what stands at the name after the run
        bool tmpStays;
        Bytes daily;                // after the run again
        Bytes overlap;              // after the run again
    };
    const auto filedDay = [&] { this->put(filed); };
    std::vector<Bytes> unsorted = filed;
    std::swap(unsorted[3], unsorted[4]);
    const auto unsortedDay = [&] {
        fs::create_directories(fs::path(file).parent_path());
        writeFile(file, this->image(unsorted));
        writeFile(tmp, {});  // left by a run killed in its rewrite
    };
    const auto dayWithOverlap = [&] {
        this->put(filed);
        this->put(setAside);
        ASSERT_TRUE(readFile(overlap) == concat(setAside));
    };
    Bytes twiceSetAside;  // each conflict twice, in the order of its seconds
    for (const Bytes &conflict : conflicts) {
        twiceSetAside.insert(twiceSetAside.end(), conflict.begin(), conflict.end());
        twiceSetAside.insert(twiceSetAside.end(), conflict.begin(), conflict.end());
    }
    const std::vector<Case> cases{
        {"daily file replaced in a visit that appends", filedDay, later, file, file, false,
         this->image(restored), false, this->image(join(restored, later)), {}},
        {"daily file replaced in a visit that rewrites", filedDay, {later[1], later[0]}, file, file,
         false, this->image(restored), true, this->image(join(restored, {later[0], later[1]})), {}},
        {"daily file removed in a visit that appends", filedDay, later, file, file, true, {}, false,
         this->image(later), {}},
        {"-tmp replaced as the rewrite opens it", unsortedDay, {conflicts[0]}, tmp, tmp, false,
         stray, true, this->image(filed), concat({conflicts[0], conflicts[0]})},
        {"-tmp replaced in the rewrite", unsortedDay, {conflicts[0]}, overlap, tmp, false, stray,
         true, this->image(filed), concat({conflicts[0], conflicts[0], conflicts[0]})},
        {".overlap replaced in the rewrite", dayWithOverlap, conflicts, overlap, overlap, false,
         stray, true, this->image(filed), concat({stray, twiceSetAside})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(this->base_ + "/1998.03");
        c.day();
        writeFile(prepared, c.at == file ? this->image(restored) : stray);

        const ChildResult child = runInChild([&] {
            const std::string trigger = c.trigger;
            const std::string at = c.at;
            const std::string from = prepared;
            const bool removed = c.removed;
            afterOpen = [=](const std::string &path, int, int result) {
                if (path != trigger || result < 0) {
                    return false;
                }
                if ((removed ? std::remove(at.c_str()) : std::rename(from.c_str(), at.c_str())) != 0) {
                    std::perror("replace");
                    _exit(98);
                }
                return true;
            };
            this->put(c.group);
        });
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err, "File " + c.at + " was replaced or removed during the run\n\nExiting.\n\n");
        if (c.removed) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(c.at)));
        } else {
            EXPECT_TRUE(readFile(c.at) == c.atName);
        }
        EXPECT_EQ(fs::exists(tmp), c.tmpStays);

        this->put(c.group);
        EXPECT_TRUE(readFile(file) == c.daily);
        EXPECT_TRUE(readFile(overlap) == c.overlap);
        EXPECT_FALSE(fs::exists(tmp));
    }
}

// Another process that holds a read lease on a file, as an NFS server's
// delegation or a Samba oplock does, and hands it back when the kernel
// tells it that a process opens the file for writing: it reports that it
// was asked, then lets go.
class LeaseHolder {
public:
    explicit LeaseHolder(const std::string &path)
    {
        if (pipe(ready_) != 0 || pipe(asked_) != 0) {
            std::perror("pipe");
            std::abort();
        }
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            sigset_t leaseSignal;
            sigemptyset(&leaseSignal);
            sigaddset(&leaseSignal, SIGIO);  // the signal of a lease break
            sigprocmask(SIG_BLOCK, &leaseSignal, nullptr);
            const int fd = openat(AT_FDCWD, path.c_str(), O_RDONLY);
            int error = 0;
            if (fd < 0 || fcntl(fd, F_SETLEASE, F_RDLCK) != 0) {
                error = errno;
            }
            if (write(ready_[1], &error, sizeof error) != sizeof error || error != 0) {
                _exit(1);
            }
            int signal = 0;
            while (sigwait(&leaseSignal, &signal) != 0) {
            }
            const char asked = 'a';
            if (write(asked_[1], &asked, 1) != 1 || fcntl(fd, F_SETLEASE, F_UNLCK) != 0) {
                _exit(1);
            }
            _exit(0);
        }
        syscall(SYS_close, ready_[1]);
        syscall(SYS_close, asked_[1]);
        if (read(ready_[0], &error_, sizeof error_) != sizeof error_) {
            error_ = -1;
        }
    }
    ~LeaseHolder()
    {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        syscall(SYS_close, ready_[0]);
        syscall(SYS_close, asked_[0]);
    }
    LeaseHolder(const LeaseHolder &) = delete;
    LeaseHolder &operator=(const LeaseHolder &) = delete;

    // 0 once the lease is held, else the reason it could not be taken.
    int error() const { return error_; }

    // Whether the holder was asked to hand the lease back. It answers
    // before it lets go, so once an open that waited for the lease has
    // returned, the answer is there to read.
    bool wasAsked() const
    {
        fcntl(asked_[0], F_SETFL, O_NONBLOCK);
        char asked = 0;
        return read(asked_[0], &asked, 1) == 1;
    }

private:
    pid_t pid_ = -1;
    int ready_[2]{};
    int asked_[2]{};
    int error_ = 0;
};

// Another process holds a read lease on a store file as the run opens it
// for writing: the open waits, as a plain open does, until the lease is
// handed back, and the run files every record.
TYPED_TEST(StoreOpens, OpenWaitsForALeaseOnTheFileToBeHandedBack)
{
    const auto filed = this->run(kMarch15 + 1000, 100);
    const auto later = this->run(kMarch15 + 5000, 10, 500);
    const auto setAside = this->run(kMarch15 + 1000, 100, 1000);
    const auto conflicts = this->run(kMarch15 + 1000, 10, 2000);
    const std::string file = this->dailyFile(15);
    const std::string tmp = file + "-tmp";
    const std::string overlap = file + ".overlap";
    std::vector<Bytes> unsorted = filed;
    std::swap(unsorted[3], unsorted[4]);
    std::vector<Bytes> filedThenLater = filed;
    filedThenLater.insert(filedThenLater.end(), later.begin(), later.end());

    struct Case {
        const char *what;
        std::function<void()> day;  // the day as the run finds it
        std::string leased;
        std::vector<Bytes> group;
        Bytes daily;    // after the run
        Bytes overlap;  // after the run
    };
    const std::vector<Case> cases{
        {"the daily file, appended to", [&] { this->put(filed); }, file, later,
         this->image(filedThenLater), {}},
        {".overlap, which a rewrite appends to",
         [&] {
             this->put(filed);
             this->put(setAside);
         },
         overlap, conflicts, this->image(filed), concat({concat(setAside), concat(conflicts)})},
        {"a \"-tmp\" left by a run killed in its rewrite",
         [&] {
             fs::create_directories(fs::path(file).parent_path());
             writeFile(file, this->image(unsorted));
             writeFile(tmp, {});
         },
         tmp, later, this->image(filedThenLater), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(this->base_ + "/1998.03");
        c.day();

        const LeaseHolder holder(c.leased);
        ASSERT_EQ(holder.error(), 0) << std::strerror(holder.error());
        const ChildResult child = runInChild([&] { this->put(c.group); });
        EXPECT_EQ(child.status, 0);
        EXPECT_EQ(child.err, "");
        EXPECT_TRUE(holder.wasAsked());
        EXPECT_TRUE(readFile(file) == c.daily);
        EXPECT_TRUE(readFile(overlap) == c.overlap);
        EXPECT_FALSE(fs::exists(tmp));
    }
}

// Another process removes "-tmp", the mark of a rewrite due, right after
// the rewrite opened it, whether or not it was the store's own: what the
// store would have removed is gone, so the rewrite makes its "-tmp" afresh
// and sorts the day. A second name of what stood there keeps its bytes.
TYPED_TEST(StoreOpens, TmpRemovedAsTheRewriteOpensItIsNoObstacle)
{
    const auto filed = this->run(kMarch15 + 1000, 100);
    const auto later = this->run(kMarch15 + 5000, 10, 500);
    const std::string file = this->dailyFile(15);
    const std::string tmp = file + "-tmp";
    const std::string snapshot = this->base_ + "/snapshot";
    std::vector<Bytes> unsorted = filed;
    std::swap(unsorted[3], unsorted[4]);
    std::vector<Bytes> sorted = filed;
    sorted.insert(sorted.end(), later.begin(), later.end());

    for (const bool secondName : {false, true}) {
        SCOPED_TRACE(secondName ? "\"-tmp\" with a second name" : "\"-tmp\" of the store's own");
        fs::remove_all(this->base_ + "/1998.03");
        fs::remove(snapshot);
        fs::create_directories(fs::path(file).parent_path());
        writeFile(file, this->image(unsorted));
        writeFile(tmp, {});  // left by a run killed in its rewrite
        if (secondName) {
            fs::create_hard_link(tmp, snapshot);
        }

        const ChildResult child = runInChild([&] {
            afterOpen = [tmp](const std::string &path, int, int result) {
                if (path != tmp || result < 0) {
                    return false;
                }
                if (std::remove(tmp.c_str()) != 0) {
                    std::perror("remove");
                    _exit(98);
                }
                return true;
            };
            this->put(later);
        });
        EXPECT_EQ(child.status, 0);
        EXPECT_EQ(child.err, "");
        EXPECT_TRUE(readFile(file) == this->image(sorted));
        EXPECT_FALSE(fs::exists(tmp));
        if (secondName) {
            EXPECT_TRUE(fs::exists(snapshot));
            EXPECT_EQ(fs::file_size(snapshot), 0u);
        }
    }
}

// Whether this process holds a descriptor open on the file of status file.
bool heldOpen(const struct stat &file)
{
    DIR *descriptors = opendir("/proc/self/fd");
    if (descriptors == nullptr) {
        std::perror("/proc/self/fd");
        _exit(97);
    }
    bool held = false;
    while (const dirent *entry = readdir(descriptors)) {
        struct stat status;
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        if (entry->d_name[0] != '.' && fstatat(AT_FDCWD, link.c_str(), &status, 0) == 0 &&
            status.st_dev == file.st_dev && status.st_ino == file.st_ino) {
            held = true;
        }
    }
    closedir(descriptors);
    return held;
}

// Puts content at name as another process that copies a file into place
// does (rm, then cp): removes what stands there, then creates a new file
// and writes content into it. When the removal frees a file (it had no
// other name, and no descriptor is open on it), the new file is reported
// with the freed file's inode number, as a file system that reuses numbers
// may give it.
void copyInPlace(const std::string &name, const Bytes &content)
{
    struct stat old;
    const bool stood = fstatat(AT_FDCWD, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (stood && unlink(name.c_str()) != 0) {
        std::perror("unlink");
        _exit(98);
    }
    const int fd = openat(AT_FDCWD, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    struct stat made;
    if (fd < 0 || write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()) ||
        fstatat(fd, "", &made, AT_EMPTY_PATH) != 0 || syscall(SYS_close, fd) != 0) {
        std::perror("copy");
        _exit(98);
    }
    if (stood && old.st_nlink == 1 && !heldOpen(old)) {
        renumbered = Renumbered{true, made.st_dev, made.st_ino, old.st_ino};
    }
}

// Another process copies a file into place at a store name right after the
// store closes the descriptor it first opened there, on a file system that
// gives a freed file's inode number to the next file created (as ext4 may
// do; the test reports numbers so). A name is compared only with a file
// the store still holds open, whose number no other file can have, so what
// that process put there is never renamed over, removed or written into,
// and the daily file never loses its records to it.
TYPED_TEST(StoreOpens, NameIsComparedOnlyWithAFileStillHeldOpen)
{
    const auto filed = this->run(kMarch15 + 1000, 100);
    const auto restored = this->run(kMarch15 + 1000, 150, 3000);
    const auto later = this->run(kMarch15 + 5000, 10, 500);
    const Bytes stray = this->rec(kMarch15 + 1, 99);
    const std::string file = this->dailyFile(15);
    const std::string tmp = file + "-tmp";
    std::vector<Bytes> unsorted = filed;
    std::swap(unsorted[3], unsorted[4]);
    std::vector<Bytes> sorted = filed;
    sorted.insert(sorted.end(), later.begin(), later.end());
    const auto unsortedDayWith = [&](const std::function<void()> &tmpMaker) {
        return [&, tmpMaker] {
            fs::create_directories(fs::path(file).parent_path());
            writeFile(file, this->image(unsorted));
            tmpMaker();
        };
    };

    struct Case {
        const char *what;
        std::function<void()> day;  // the day as the run finds it
        std::vector<Bytes> group;
        std::string name;  // where the copy goes
        Bytes copy;
        Bytes daily;  // what the daily file holds after the run, when name is "-tmp"
    };
    const std::vector<Case> cases{
        {"daily file restored after a rewrite closes it", [&] { this->put(filed); },
         {later[1], later[0]}, file, this->image(restored), {}},
        {"empty file put at \"-tmp\" after the rewrite closes it",
         unsortedDayWith([&] { writeFile(tmp, {}); }), later, tmp, {}, this->image(sorted)},
        {"file put at \"-tmp\" after the rewrite closes the FIFO it found there",
         unsortedDayWith([&] { ASSERT_EQ(mkfifo(tmp.c_str(), 0666), 0); }), later, tmp, stray,
         {}},
        {"empty file put at a new daily file after its create closes its first descriptor",
         [&] { fs::create_directories(fs::path(file).parent_path()); }, later, file, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(this->base_ + "/1998.03");
        c.day();

        const ChildResult child = runInChild([&] {
            const std::string name = c.name;
            const Bytes copy = c.copy;
            int watched = -1;
            afterOpen = [name, &watched](const std::string &path, int, int result) {
                if (path != name || result < 0) {
                    return false;
                }
                watched = result;
                return true;
            };
            afterClose = [name, copy, &watched](int fd) {
                if (fd != watched) {
                    return false;
                }
                copyInPlace(name, copy);
                return true;
            };
            this->put(c.group);
        });
        EXPECT_TRUE(readFile(c.name) == c.copy);
        if (c.name == tmp && !c.daily.empty()) {
            EXPECT_TRUE(readFile(file) == c.daily);
        }
        // An empty copy must be there, not merely read as empty.
        EXPECT_TRUE(fs::exists(c.name)) << child.err;
    }
}

}  // namespace
