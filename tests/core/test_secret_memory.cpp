// Passwords and keys are held in locked memory (kept out of swap) while they
// live, and the pages are unlocked once no secret lives on them any more.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <fstream>
#include <optional>
#include <string>

#include "core/secret.h"
#include "support/temp_home.h"
#include "support/unprivileged.h"

using namespace kaldren;

namespace {

// Locked memory of this process in kB, as the kernel counts it.
long locked_kb() {
    std::ifstream f("/proc/self/status");
    for (std::string line; std::getline(f, line);)
        if (line.starts_with("VmLck:")) return std::stol(line.substr(6));
    return -1;
}

class SecretMemory : public ::testing::Test {
  protected:
    void SetUp() override {
        // Root may lock without limit; others have a budget the test could exceed.
        if (!test::is_root()) GTEST_SKIP() << "locking without a budget needs root";
        base_ = locked_kb();
        if (base_ < 0) GTEST_SKIP() << "the kernel does not report locked memory";
        // AddressSanitizer, for one, turns mlock into a no-op.
        static char probe[8192];
        const bool locks = ::mlock(probe, sizeof probe) == 0 && locked_kb() > base_;
        ::munlock(probe, sizeof probe);
        if (!locks) GTEST_SKIP() << "mlock has no effect in this build or on this system";
    }
    long base_ = 0;
};

}  // namespace

TEST_F(SecretMemory, PasswordsAndTheirGrowthAreLockedUntilGone) {
    {
        SecretString pw;
        pw.str().reserve(200 * 1024);  // far beyond the object and one page
        pw.str().append("hunter2");
        EXPECT_GE(locked_kb(), base_ + 200);
        pw.str().append(400 * 1024, 'x');  // grows: the new buffer is locked too
        EXPECT_GE(locked_kb(), base_ + 400);
        EXPECT_LT(locked_kb(), base_ + 700);  // the old buffer is no longer locked
        SecretString moved(std::move(pw));
        EXPECT_EQ(moved.str().substr(0, 7), "hunter2");
    }
    EXPECT_EQ(locked_kb(), base_);
}

TEST_F(SecretMemory, KeysSharingAPageKeepItLockedUntilTheLastIsGone) {
    // Aligned to more than its size, so both keys always share one page
    // wherever the stack happens to lie.
    struct alignas(128) Two {
        Key32 a;
        std::optional<Key32> b;
    };
    static_assert(sizeof(Two) <= 128);
    {
        Two keys;
        keys.b.emplace();
        const long with_both = locked_kb();
        EXPECT_GT(with_both, base_);
        keys.b.reset();  // a still lives on the same page
        EXPECT_EQ(locked_kb(), with_both);
    }
    EXPECT_EQ(locked_kb(), base_);
}

// Locking is best effort: where the system refuses, secrets work all the same.
TEST(SecretMemoryRefused, SecretsWorkWhenLockingIsRefused) {
    const int rc = test::run_unprivileged([] {
        const struct rlimit none { 0, 0 };
        if (::setrlimit(RLIMIT_MEMLOCK, &none) != 0) return 3;
        SecretString pw(std::string_view("correct horse"));
        pw.str().append(10000, 'b');
        Key32 key;
        key.bytes[31] = 7;
        const Key32 copy = key;
        return pw.str().size() == 13 + 10000 && copy.bytes[31] == 7 ? 0 : 1;
    });
    if (rc == -1) GTEST_SKIP() << "cannot drop root rights to user nobody in this environment";
    EXPECT_EQ(rc, 0);
}
