// The path rule of the daily files: base directory variables, the file-name
// prefix, month and day directories, and every failure message.
#include "store_support.hpp"

namespace {

using namespace storetest;

constexpr const char *kPim = "L1_PIM_DATA_BASE_DIRECTORY";
constexpr const char *kKvel = "L1_KVEL_DATA_BASE_DIRECTORY";

class PathRule : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv(kPim);
        unsetenv(kKvel);
    }

    // Creates base (relative to the temporary directory) and gives its
    // absolute path.
    std::string makeBase(const std::string &relative) const
    {
        const std::string base = tmp_ / relative;
        fs::create_directories(base);
        return base;
    }

    static std::string pathFor(std::uint32_t seconds, char letter, const char *suffix = "sub")
    {
        char path[SUBSET_PATH_SIZE];
        determineDataFilePathAndCreateDirsAsNeeded(seconds, suffix, path, letter);
        return path;
    }

    TempDir tmp_;
};

const std::uint32_t kMarch15Evening = epochSeconds(1998, 3, 15, 17, 45, 3);

TEST_F(PathRule, BuildsThePathAndCreatesTheMonthAndDayDirectories)
{
    struct Case {
        std::string base;    // relative to the temporary directory, as set
        std::string create;  // the directory to create for it
        std::string file;    // expected path after the base value
    };
    const std::vector<Case> cases{
        {"archive/data/l1/pim", "archive/data/l1/pim", "/1998.03/1998.03.15/l1.pim.1998.03.15.sub"},
        {"archive/data/l1/pim/", "archive/data/l1/pim", "/1998.03/1998.03.15/l1.pim.1998.03.15.sub"},
        {"archive//data//l1///x", "archive/data/l1/x", "/1998.03/1998.03.15/l1.x.1998.03.15.sub"},
        {"archive/data/a/ b/data", "archive/data/a/ b/data", "/1998.03/1998.03.15/a.1998.03.15.sub"},
        {"archive/data/a/\tb/data/c", "archive/data/a/\tb/data/c", "/1998.03/1998.03.15/a.1998.03.15.sub"},
        {"database/Data/data/d1/d2/d3", "database/Data/data/d1/d2/d3",
         "/1998.03/1998.03.15/d1.d2.d3.1998.03.15.sub"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.base);
        const std::string created = makeBase(c.create);
        const std::string base = tmp_ / c.base;
        setenv(kPim, base.c_str(), 1);
        EXPECT_EQ(pathFor(kMarch15Evening, 'P'), base + c.file);
        EXPECT_TRUE(fs::is_directory(created + "/1998.03/1998.03.15"));
        EXPECT_EQ(treeOf(created), (std::vector<std::string>{"1998.03", "1998.03/1998.03.15"}));
        // A second call finds both directories and creates nothing.
        EXPECT_EQ(pathFor(kMarch15Evening, 'p'), base + c.file);
        fs::remove_all(tmp_ / c.create.substr(0, c.create.find('/')));
    }
}

TEST_F(PathRule, LetterChoosesTheVariableAndTheSuffixIsUsedAsGiven)
{
    const std::string pim = makeBase("p/data/pim");
    const std::string kvel = makeBase("k/data/kvel");
    setenv(kPim, pim.c_str(), 1);
    setenv(kKvel, kvel.c_str(), 1);
    EXPECT_EQ(pathFor(kMarch15Evening, 'P'), pim + "/1998.03/1998.03.15/pim.1998.03.15.sub");
    EXPECT_EQ(pathFor(kMarch15Evening, 'p', "x"), pim + "/1998.03/1998.03.15/pim.1998.03.15.x");
    EXPECT_EQ(pathFor(kMarch15Evening, 'K'), kvel + "/1998.03/1998.03.15/kvel.1998.03.15.sub");
    EXPECT_EQ(pathFor(kMarch15Evening, 'k'), kvel + "/1998.03/1998.03.15/kvel.1998.03.15.sub");
}

TEST_F(PathRule, DaysFollowTheUtcDateOfTheSecond)
{
    const std::string base = makeBase("data/l1");
    setenv(kPim, base.c_str(), 1);
    struct Case {
        std::uint32_t seconds;
        const char *file;
    };
    const std::vector<Case> cases{
        {1, "/1996.01/1996.01.01/l1.1996.01.01.sub"},
        {86399, "/1996.01/1996.01.01/l1.1996.01.01.sub"},
        {86400, "/1996.01/1996.01.02/l1.1996.01.02.sub"},
        {47260799, "/1997.06/1997.06.30/l1.1997.06.30.sub"},
        {47260800, "/1997.06/1997.06.30/l1.1997.06.30.sub"},  // the leap second 23:59:60
        {47260801, "/1997.07/1997.07.01/l1.1997.07.01.sub"},
        {epochSeconds(2000, 2, 29, 23, 59, 59), "/2000.02/2000.02.29/l1.2000.02.29.sub"},
        {epochSeconds(2037, 12, 31, 12), "/2037.12/2037.12.31/l1.2037.12.31.sub"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(pathFor(c.seconds, 'P'), base + c.file);
    }
}

// Each failure runs in a child process: its message, exact, and status 1.
TEST_F(PathRule, FailuresOfTheBaseDirectory)
{
    const std::string plainFile = tmp_ / "data/file";
    fs::create_directories(tmp_ / "data");
    writeFile(plainFile, {1, 2, 3});
    struct Case {
        char letter;
        const char *variable;        // set to value when not null
        std::string value;
        std::string err;
    };
    auto missing = [](const std::string &base) {
        return "The base directory " + base + " does not exist.\n\nExiting.\n\n";
    };
    auto emptyPrefix = [](const std::string &base) {
        return "\"data\" directory and/or its subdirectories not found in base directory \"" + base +
               "\"\n\nExiting.\n\n";
    };
    const std::string repeated = makeBase("r/data/l1/data/x");
    const std::string afterData = makeBase("e/data");
    const std::string noData = makeBase("e/database/l1");
    const std::string blankFirst = makeBase("e/data/ b");
    const std::string blankThenData = makeBase("e/data/ b/data");
    const std::string wrongCase = makeBase("e/Data/l1");
    const std::vector<Case> cases{
        {'X', kPim, tmp_.path(), "Invalid instrument ID: X.\n\nExiting.\n\n"},
        {'x', nullptr, "", "Invalid instrument ID: x.\n\nExiting.\n\n"},
        {'P', nullptr, "", "The environment variable L1_PIM_DATA_BASE_DIRECTORY\nhas not been defined.\n\nExiting.\n\n"},
        {'k', nullptr, "", "The environment variable L1_KVEL_DATA_BASE_DIRECTORY\nhas not been defined.\n\nExiting.\n\n"},
        {'P', kKvel, tmp_.path(), "The environment variable L1_PIM_DATA_BASE_DIRECTORY\nhas not been defined.\n\nExiting.\n\n"},
        {'P', kPim, tmp_ / "data/nowhere", missing(tmp_ / "data/nowhere")},
        {'P', kPim, plainFile, missing(plainFile)},
        {'K', kKvel, "", missing("")},
        {'P', kPim, repeated, "Directory \"data\" appears multiple times in base directory \"" + repeated +
                                  "\"\n\nExiting.\n\n"},
        {'P', kPim, afterData, emptyPrefix(afterData)},
        {'P', kPim, afterData + "/", emptyPrefix(afterData + "/")},
        {'P', kPim, noData, emptyPrefix(noData)},
        {'P', kPim, blankFirst, emptyPrefix(blankFirst)},
        {'P', kPim, blankThenData, emptyPrefix(blankThenData)},
        {'p', kPim, wrongCase, emptyPrefix(wrongCase)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(1, c.letter) + " " + c.value);
        const ChildResult child = runInChild([&] {
            if (c.variable != nullptr) {
                setenv(c.variable, c.value.c_str(), 1);
            }
            pathFor(kMarch15Evening, c.letter);
        });
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err, c.err);
    }
    // Nothing was created below any of the bases.
    EXPECT_TRUE(fs::is_empty(repeated));
    EXPECT_TRUE(fs::is_empty(blankThenData));
}

TEST_F(PathRule, BaseDirectoryThatCannotBeOpenedIsMissing)
{
    const std::string locked = makeBase("data/locked");
    fs::permissions(locked, fs::perms::none);
    const ChildResult child = runInChild([&] {
        setenv(kPim, locked.c_str(), 1);
        pathFor(kMarch15Evening, 'P');
    }, true);
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, "The base directory " + locked + " does not exist.\n\nExiting.\n\n");
    fs::permissions(locked, fs::perms::owner_all);
}

TEST_F(PathRule, RegularFileWhereADirectoryShouldBe)
{
    const std::string base = makeBase("data/l1");
    setenv(kPim, base.c_str(), 1);
    struct Case {
        std::string blocker;  // made a regular file before the call
        std::string failing;  // the directory that cannot be created
    };
    const std::vector<Case> cases{
        {base + "/1998.03", base + "/1998.03"},
        {base + "/1998.03/1998.03.15", base + "/1998.03/1998.03.15"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.blocker);
        fs::create_directories(fs::path(c.blocker).parent_path());
        writeFile(c.blocker, {0});
        const ChildResult child = runInChild([&] { pathFor(kMarch15Evening, 'P'); });
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err, "Unable to create directory " + c.failing + "\n\nExiting.\n\nerror: File exists\n");
        fs::remove_all(base + "/1998.03");
    }
}

// A directory that exists by the time mkdir runs, as when another run made
// it since the caller looked, counts as made; several runs making the same
// new month and day directories at once all go on.
TEST_F(PathRule, DirectoryMadeMeanwhileByAnotherRunCountsAsMade)
{
    const std::string existing = makeBase("made");
    const ChildResult child = runInChild([&] { createDirectory(existing.c_str()); });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.err, "");

    const std::string base = makeBase("data/l1");
    setenv(kPim, base.c_str(), 1);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(base + "/1998.03");
        const std::vector<std::function<void()>> runs(8, [] { pathFor(kMarch15Evening, 'P'); });
        for (const ChildResult &result : runTogether(runs)) {
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, "");
        }
        EXPECT_TRUE(fs::is_directory(base + "/1998.03/1998.03.15"));
    }
}

// Values that would not fit the 256-character path: a clear message,
// status 1, and nothing created.
TEST_F(PathRule, OverLongValuesAreRefused)
{
    const std::string room(200, 'r');
    const std::string longBase = makeBase("data/" + room + "/" + std::string(60, 's'));
    ASSERT_GT(longBase.size(), 255u);
    ChildResult child = runInChild([&] {
        setenv(kPim, longBase.c_str(), 1);
        pathFor(kMarch15Evening, 'P');
    });
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, "The base directory " + longBase + " is longer than 255 characters.\n\nExiting.\n\n");
    EXPECT_TRUE(fs::is_empty(longBase));

    // A base that fits, whose daily file path would not: the prefix repeats
    // the components after "data".
    const std::string base = makeBase("data/" + std::string(130, 'q'));
    ASSERT_LE(base.size(), 255u);
    const std::string prefix = std::string(130, 'q') + ".";
    child = runInChild([&] {
        setenv(kPim, base.c_str(), 1);
        pathFor(kMarch15Evening, 'P');
    });
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, "The daily file path " + base + "/1998.03/1998.03.15/" + prefix +
                             "1998.03.15.sub is longer than 255 characters.\n\nExiting.\n\n");
    EXPECT_TRUE(fs::is_empty(base));

    // At the limit: a path of exactly 255 characters is built, one more
    // character is refused.
    const std::string dataDir = tmp_ / "data";
    const std::size_t fixed = std::string("/1998.03/1998.03.15/").size() + std::string(".1998.03.15.").size();
    const std::size_t nameLength = (255 - dataDir.size() - 1 - fixed - 3) / 2;
    const std::string fitting = makeBase("data/" + std::string(nameLength, 'f'));
    const std::string suffix(255 - fitting.size() - fixed - nameLength, 'u');
    setenv(kPim, fitting.c_str(), 1);
    const std::string built = pathFor(kMarch15Evening, 'P', suffix.c_str());
    EXPECT_EQ(built.size(), 255u);
    EXPECT_EQ(built, fitting + "/1998.03/1998.03.15/" + std::string(nameLength, 'f') + ".1998.03.15." + suffix);
    fs::remove_all(fitting + "/1998.03");
    child = runInChild([&] { pathFor(kMarch15Evening, 'P', (suffix + "u").c_str()); });
    EXPECT_EQ(child.status, 1);
    EXPECT_NE(child.err.find("is longer than 255 characters."), std::string::npos) << child.err;
    EXPECT_TRUE(fs::is_empty(fitting));
}

template <class Build>
class StoreLinks : public StoreTest<Build> {};

using Builds = ::testing::Types<PimBuild, KvelBuild>;
TYPED_TEST_SUITE(StoreLinks, Builds);

// Links in the directories above a daily file are followed: a month
// directory that is a symbolic link to a directory elsewhere, as on another
// disk, is filed into as if it stood below the base directory, rewrites
// included, and stays a link.
TYPED_TEST(StoreLinks, MonthDirectoryThatIsALinkIsFiledInto)
{
    TempDir elsewhere;
    const std::string month = this->base_ + "/1998.03";
    fs::create_symlink(elsewhere.path(), month);
    const auto records = this->run(kMarch15 + 100, 6);
    this->put({records[0], records[2], records[4]});
    this->put({records[5], records[1], records[3]});

    const std::string reached = elsewhere.path() + "/" +
                                fs::relative(this->dailyFile(15), month).string();
    EXPECT_TRUE(fs::is_symlink(month));
    EXPECT_TRUE(readFile(reached) == this->image(records));
    EXPECT_TRUE(readFile(this->dailyFile(15)) == this->image(records));
    EXPECT_FALSE(fs::exists(reached + "-tmp"));
}

}  // namespace
