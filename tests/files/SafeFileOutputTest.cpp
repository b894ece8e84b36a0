#include "FileSizeLimit.h"

#include "files/SafeFileOutput.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

using namespace mirava;
using namespace mirava::test;
namespace fs = std::filesystem;

namespace {

class SafeFileOutputTest : public ::testing::Test {
protected:
    SafeFileOutputTest() {
        std::string tmpl = (fs::temp_directory_path() / "safe-output-XXXXXX").string();
        folder = ::mkdtemp(tmpl.data());
    }
    ~SafeFileOutputTest() override { fs::remove_all(folder); }

    std::string path(const char* name) const { return (folder / name).string(); }
    std::string contents(const char* name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void put(const char* name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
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
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SafeFileOutputTest, DroppedWithoutCommit) {
    {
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
        EXPECT_FALSE(out.write(std::string(10000, 'x')));
    }
    EXPECT_EQ(out.error(), EFBIG);
    EXPECT_FALSE(out.write("more"));
    EXPECT_FALSE(out.commit());
    EXPECT_EQ(contents("c.csv"), "old");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SafeFileOutputTest, NamesThatCannotBeCreated) {
    fs::create_directory(folder / "sub.csv");
    for (const std::string& name : {path("sub.csv"), path("missing/d.csv")}) {
        SafeFileOutput out(name);
        EXPECT_FALSE(out.open()) << name;
        EXPECT_NE(out.error(), 0);
        EXPECT_FALSE(out.write("x"));
    }
}
