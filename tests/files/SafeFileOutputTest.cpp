/*
 * Checks, on a real file system, that an output opened with open(), filled with write() and ended
 * with commit() takes its target's place only at the commit. The fixture gives a test a new folder
 * under the system's temporary directory, and its helpers put, read and count files relative to
 * that folder. Counting entries is how the tests notice a temporary file left behind. Several
 * tests first set up links, locks, modes or leftovers named after a dead process by hand, then
 * check what the next save does with them.
 */
#include "FileSizeLimit.h"

#include "fileformat/SafeFileOutput.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mirava;
using namespace mirava::test;
namespace fs = std::filesystem;

namespace {

class SafeFileOutputTest : public ::testing::Test {
protected:
    SafeFileOutputTest() {
        // mkdtemp replaces the six X in place, so it needs a writable buffer: a plain string and
        // data(), not a constant.
        std::string tmpl = (fs::temp_directory_path() / "safe-output-XXXXXX").string();
        folder = ::mkdtemp(tmpl.data());
    }
    // remove_all deletes symbolic links without following them, so a link back to the folder
    // itself, as one test makes, does no harm here.
    ~SafeFileOutputTest() override { fs::remove_all(folder); }

    std::string path(const char* name) const { return (folder / name).string(); }
    std::string contents(const char* name) const {
        // A file that cannot be opened reads as an empty string, so a comparison with expected
        // text fails instead of throwing.
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void put(const char* name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    // Counts direct entries only. A subfolder counts as one, and names starting with a dot are
    // included, so hidden temporaries show up.
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
    }

    fs::path folder;
};

} // namespace

TEST_F(SafeFileOutputTest, ReplacesOnlyWhenComplete) {
    put("a.csv", "old");
    ::chmod(path("a.csv").c_str(), 0640);
    SafeFileOutput out(path("a.csv"));
    ASSERT_TRUE(out.open());
    ASSERT_TRUE(out.write("new "));
    EXPECT_EQ(contents("a.csv"), "old") << "the old file stays while writing";
    ASSERT_TRUE(out.write("text"));
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(contents("a.csv"), "new text");
    EXPECT_EQ(entries(), 1u);
    struct stat st {};
    ::stat(path("a.csv").c_str(), &st);
    // The mask drops the file type bits that st_mode also holds and leaves the permissions, which
    // must be those of the old file.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SafeFileOutputTest, DroppedWithoutCommit) {
    {
        // The block ends the output's life before the count. As b.csv never existed, zero entries
        // means that neither the target nor a temporary is there.
        SafeFileOutput out(path("b.csv"));
        ASSERT_TRUE(out.open());
        ASSERT_TRUE(out.write("partial"));
    }
    EXPECT_EQ(entries(), 0u);
}

TEST_F(SafeFileOutputTest, FailedWriteLeavesTheOldFile) {
    put("c.csv", "old");
    SafeFileOutput out(path("c.csv"));
    ASSERT_TRUE(out.open());
    {
        const FileSizeLimit full(4096);
        // 10000 bytes do not fit under the limit of 4096. The failure must stick: the four bytes
        // of "more" and the commit are refused too, since committing would replace the old file
        // with an incomplete one.
        EXPECT_FALSE(out.write(std::string(10000, 'x')));
    }
    EXPECT_EQ(out.error(), EFBIG);
    EXPECT_FALSE(out.write("more"));
    EXPECT_FALSE(out.commit());
    EXPECT_EQ(contents("c.csv"), "old");
    // out is still alive here, so the temporary must be gone once the commit has failed, not only
    // when the output is destroyed.
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SafeFileOutputTest, NamesThatCannotBeCreated) {
    fs::create_directory(folder / "sub.csv");
    // One name is taken by a folder, the other lies in a folder that does not exist. They fail for
    // different reasons, so only a nonzero error is expected.
    for (const std::string& name : {path("sub.csv"), path("missing/d.csv")}) {
        SafeFileOutput out(name);
        EXPECT_FALSE(out.open()) << name;
        EXPECT_NE(out.error(), 0);
        EXPECT_FALSE(out.write("x"));
    }
}

TEST_F(SafeFileOutputTest, NewFilesArePrivateAndReplacedFilesKeepTheirMode) {
    // Under umask 022 an ordinarily created file gets 0644, so the 0600 expected of new.csv has to
    // come from the output itself. The mask belongs to the whole process and is put back after the
    // loop.
    const mode_t old = ::umask(022);
    put("kept.csv", "old");
    ::chmod(path("kept.csv").c_str(), 0644);
    for (const char* name : {"new.csv", "kept.csv"}) {
        SafeFileOutput out(path(name));
        ASSERT_TRUE(out.open());
        ASSERT_TRUE(out.write("x"));
        ASSERT_TRUE(out.commit());
    }
    ::umask(old);
    struct stat st {};
    ::stat(path("new.csv").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ::stat(path("kept.csv").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Temporary files left by a save that never finished: only those whose program is gone and that
// nobody holds go; a user's own file that merely looks alike stays.
TEST_F(SafeFileOutputTest, StaleTemporariesOfGoneProgramsAreRemovedAtTheNextSave) {
    // The child only supplies a process id. _exit keeps it from running the exit handlers copied
    // from the test program, and waitpid then reaps it; until that, the id would still belong to a
    // zombie process.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    // The parent process serves as a program that is running but is not this one.
    const std::string dead = std::to_string(child), alive = std::to_string(::getppid());
    // This name carries the dead id, so the lock alone is what keeps the file.
    const std::string locked = ".c.csv.mirava-" + dead + "-1.tmp";
    // Two names are kept for their form: "notes.tmp" lacks the .csv or .snirf that the removed
    // names of that pattern have, and "x" is no process id.
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {".a.csv.mirava-" + dead + "-0.tmp", true},
        {"b.csv.tmp" + dead + "-0", true}, // the earlier versions' name
        {"e.snirf.tmp" + dead + "-0", true}, // the earlier versions' export
        {".a.csv.mirava-" + alive + "-0.tmp", false},
        {locked, false},
        {"notes.tmp" + dead + "-0", false},
        {".a.csv.mirava-x-0.tmp", false},
    };
    for (const auto& c : cases) put(c.name.c_str(), "partial");
    // flock locks belong to the open file, not to the process, so this one also blocks an attempt
    // made through another open() in the same process. A read-only descriptor is enough for it.
    const int lock = ::open(path(locked.c_str()).c_str(), O_RDONLY);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    // d.csv matches none of the prepared names: the clean-up covers the folder, not just leftovers
    // of the file being saved.
    SafeFileOutput out(path("d.csv"));
    ASSERT_TRUE(out.open());
    ASSERT_TRUE(out.write("x"));
    ASSERT_TRUE(out.commit());
    ::close(lock);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(folder / c.name), !c.removed) << c.name;
}

TEST_F(SafeFileOutputTest, SavingOntoALinkReplacesItsTargetAndKeepsTheLink) {
    fs::create_directory(folder / "real");
    put("real/target.csv", "old");
    ::chmod(path("real/target.csv").c_str(), 0640);
    // A relative link target is resolved from the folder holding the link, not from the working
    // directory.
    fs::create_symlink("real/target.csv", folder / "link.csv");
    SafeFileOutput out(path("link.csv"));
    ASSERT_TRUE(out.open());
    ASSERT_TRUE(out.write("new"));
    ASSERT_TRUE(out.commit());
    EXPECT_TRUE(fs::is_symlink(folder / "link.csv"));
    EXPECT_EQ(contents("real/target.csv"), "new");
    EXPECT_EQ(fs::status(folder / "real/target.csv").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Looks in the target's folder, because entries() would count "real" as a single entry and
    // miss a leftover inside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "real"), {}), 1) << "no temporary file left";
}

// Any name the file system accepts saves, also one at its length limit (85 three-byte characters).
TEST_F(SafeFileOutputTest, NamesAtTheFileSystemLimitSave) {
    // The loop stops at 83 characters, 249 bytes, as another would make 252. With the extension
    // the name has 253 bytes.
    std::string longest;
    while (longest.size() + 3 <= 251) longest += "\xE6\xB8\xAC"; // "測"
    longest += ".csv";
    // 251 letters and ".csv" make exactly 255 bytes. A temporary named by adding to the whole
    // target name would be too long to create.
    for (const std::string& name : {std::string(251, 'a') + ".csv", longest}) {
        ASSERT_LE(name.size(), 255u);
        SafeFileOutput out((folder / name).string());
        ASSERT_TRUE(out.open()) << name.size() << " " << out.error();
        ASSERT_TRUE(out.write("x"));
        ASSERT_TRUE(out.commit());
        EXPECT_TRUE(fs::exists(folder / name));
    }
}

// The replaced file is freed on another thread after the rename; once that is done, the process
// holds nothing of it (no descriptor of a deleted file left open).
TEST_F(SafeFileOutputTest, ReplacedFilesAreLetGo) {
    // Each entry of /proc/self/fd links to what that descriptor has open. For a deleted file the
    // link reads as the old path followed by " (deleted)", so the prefix test still counts it.
    auto heldInFolder = [&] {
        int held = 0;
        for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
            // A descriptor may be closed between listing and reading it; the error code skips it
            // instead of throwing.
            std::error_code ec;
            const std::string target = fs::read_symlink(e.path(), ec).string();
            if (!ec && target.starts_with(folder.string())) ++held;
        }
        return held;
    };
    for (int round = 0; round < 3; ++round) {
        put("e.csv", std::string(1 << 20, static_cast<char>('a' + round)));
        SafeFileOutput out(path("e.csv"));
        ASSERT_TRUE(out.open());
        ASSERT_TRUE(out.write("new"));
        ASSERT_TRUE(out.commit());
        EXPECT_EQ(contents("e.csv"), "new");
    }
    // Must come before the count, or the other thread could still hold a replaced file.
    SafeFileOutput::waitForReleases();
    EXPECT_EQ(heldInFolder(), 0);
    EXPECT_EQ(entries(), 1u);
}

// Whether two names reach one file: a hard link and a symbolic link do, a copy does not.
TEST_F(SafeFileOutputTest, SameFileComparesTheFileNotTheName) {
    put("a.csv", "data");
    put("copy.csv", "data");
    fs::create_hard_link(folder / "a.csv", folder / "hard.csv");
    fs::create_symlink("a.csv", folder / "soft.csv");
    // The folder has to exist for "sub/../a.csv" to resolve.
    fs::create_directory(folder / "sub");
    const struct {
        const char* name;
        bool same;
    } cases[] = {{"a.csv", true},     {"hard.csv", true}, {"soft.csv", true},
                 {"sub/../a.csv", true}, {"copy.csv", false}, {"missing.csv", false}};
    for (const auto& c : cases) EXPECT_EQ(SafeFileOutput::sameFile(path("a.csv"), path(c.name)), c.same) << c.name;
}

// Whether an output takes a file's place: what sameFile says of existing files, and for a file not
// made yet (an events file a later save writes) the same place reached through links or "..".
TEST_F(SafeFileOutputTest, ReplacesTellsTheSamePlaceAlsoForFilesNotMadeYet) {
    put("a.csv", "data");
    fs::create_hard_link(folder / "a.csv", folder / "hard.csv");
    fs::create_symlink("a.csv", folder / "soft.csv");
    fs::create_directory(folder / "sub");
    // This link leads back to the folder itself, so "sub/up/a_events.tsv" and "a_events.tsv" are
    // one place.
    fs::create_symlink(folder, folder / "sub" / "up");
    // Its target does not exist yet, but saving through the link would create a_events.tsv, so the
    // pair counts as replacing.
    fs::create_symlink("a_events.tsv", folder / "dangling.tsv");
    const struct {
        const char* out;
        const char* file;
        bool replaces;
    } cases[] = {
        {"a.csv", "a.csv", true},
        {"hard.csv", "a.csv", true},
        {"soft.csv", "a.csv", true},
        {"sub/up/a.csv", "a.csv", true},
        {"a_events.tsv", "a_events.tsv", true},
        {"sub/../a_events.tsv", "a_events.tsv", true},
        {"sub/up/a_events.tsv", "a_events.tsv", true},
        {"dangling.tsv", "a_events.tsv", true},
        {"b_events.tsv", "a_events.tsv", false},
        {"sub/a_events.tsv", "a_events.tsv", false},
        {"a.csv.pdf", "a.csv", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeFileOutput::replaces(path(c.out), path(c.file)), c.replaces) << c.out << " over " << c.file;
    EXPECT_FALSE(SafeFileOutput::replaces(path("a.csv"), ""));
}

// Stale temporaries go at the start of any output into the folder, also one that is then refused.
TEST_F(SafeFileOutputTest, StaleTemporariesGoAlsoWhenTheOutputIsRefused) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string stale = ".x.snirf.mirava-" + std::to_string(child) + "-0.tmp";
    put(stale.c_str(), "");
    // A folder with the output's name makes open() fail with EISDIR, after the stale file has been
    // removed.
    fs::create_directory(folder / "x.snirf");
    SafeFileOutput out(path("x.snirf"));
    EXPECT_FALSE(out.open());
    EXPECT_EQ(out.error(), EISDIR);
    EXPECT_FALSE(fs::exists(folder / stale));
}

// A library that writes by name writes into the temporary, which keeps its mode and lock; a file
// put in the temporary's place instead is refused at the commit.
TEST_F(SafeFileOutputTest, WritingByTheTemporarysNameCommits) {
    {
        SafeFileOutput out(path("by-name.pdf"));
        ASSERT_TRUE(out.open());
        ASSERT_FALSE(out.temporaryPath().empty());
        // Truncating keeps the same file behind the name, so the descriptor the output holds still
        // refers to what is written here.
        std::ofstream(out.temporaryPath(), std::ios::binary | std::ios::trunc) << "written by name";
        ASSERT_TRUE(out.commit());
    }
    EXPECT_EQ(contents("by-name.pdf"), "written by name");
    EXPECT_EQ(fs::status(folder / "by-name.pdf").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    {
        SafeFileOutput out(path("by-name.pdf"));
        ASSERT_TRUE(out.open());
        const std::string temp = out.temporaryPath();
        // Removing and creating again gives a different file under the same name, so the commit
        // has to compare the file itself, not its path.
        fs::remove(temp);
        std::ofstream(temp) << "another file";
        EXPECT_FALSE(out.commit());
    }
    EXPECT_EQ(contents("by-name.pdf"), "written by name");
    EXPECT_EQ(entries(), 1u) << "no temporary file left";
}
