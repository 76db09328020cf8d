// The cascade's decryption (outer layer first, one pass less), the progress
// the file operations report, and the page cache that wiping leaves alone.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <fcntl.h>
#include <linux/magic.h>

#include "access/folder_batch.h"
#include "core/audit_log.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/stats.h"
#include "engine/container_format.h"
#include "engine/file_ops.h"
#include "engine/secure_delete.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using namespace kaldren;
using test::names_in;
using test::read_bytes;
using test::write_bytes;

namespace {

// A drive identifier of 64 characters, passed to every call here.
const std::string kUsb(64, 'c');
// The single message expected for every authentication failure, whichever layer or field was
// damaged.
const std::string kWrongAuth = "Authentication failed.\nWrong password or unauthorised USB drive.";

// Counts the files created in a folder while it lives.
class CreationWatch {
  public:
    // The descriptor is non-blocking, so created() can drain the queued events and stop when read
    // has nothing more.
    explicit CreationWatch(const fs::path& dir) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        ::inotify_add_watch(fd_, dir.c_str(), IN_CREATE);
    }
    ~CreationWatch() { ::close(fd_); }
    // Each record is an inotify_event followed by len bytes of name, so the offset advances by
    // both. Read returning 0 or -1 ends the count, and a later call counts only newer events.
    int created() const {
        // The buffer is aligned so the cast to inotify_event below is aligned too.
        alignas(inotify_event) char buf[8192];
        int n = 0;
        for (;;) {
            const ssize_t r = ::read(fd_, buf, sizeof buf);
            if (r <= 0) return n;
            for (ssize_t off = 0; off < r;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + off);
                if (e->mask & IN_CREATE) ++n;
                off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }

  private:
    int fd_;
};

// Collects each (done, total) pair the progress callback reports. The lambda captures this, so the
// Seen must outlive every call of the callback.
struct Seen {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    ByteProgress callback() {
        return [this](std::uint64_t d, std::uint64_t t) { calls.emplace_back(d, t); };
    }
    // Moves forward only, always of the same total, and ends complete.
    void expect_complete(std::uint64_t total, const char* what) const {
        ASSERT_FALSE(calls.empty()) << what;
        std::uint64_t last = 0;
        for (const auto& [d, t] : calls) {
            EXPECT_EQ(t, total) << what;
            EXPECT_GE(d, last) << what;
            last = d;
        }
        EXPECT_EQ(calls.back().first, total) << what;
    }
};

}  // namespace

class CascadeFiles : public test::TempHome {
  protected:
    // Each test works in home()/work, so names_in can prove the folder holds only the expected
    // files.
    void SetUp() override {
        TempHome::SetUp();
        dir_ = home() / "work";
        fs::create_directory(dir_);
    }
    fs::path dir_;
};

TEST_F(CascadeFiles, RoundTripAndEveryFailureBeforeAnyPlaintextIsPutInPlace) {
    // Over a chunk boundary, so both passes stream more than one chunk.
    const Bytes data = test::random_data((1 << 20) + 777);
    write_bytes(dir_ / "c.bin", data);
    const fs::path c =
        encrypt_file(dir_ / "c.bin", "pw", kUsb, 0, std::nullopt, {}, CIPHER_CASCADE);
    const Bytes good = read_bytes(c);
    // The layout gives the offset of each field, used below to damage one chosen byte.
    const ContainerLayout l = read_container_layout(c);
    ASSERT_TRUE(l.is_cascade());

    struct Case {
        const char* what;
        std::string password;
        std::uint64_t flip;  // offset of a damaged byte, or 0 for none
        bool outer_fails;    // fails before layer 1's key is derived: nothing created
    };
    // Wrong passwords and outer-layer damage fail on layer 2. Damage to layer 1's salt or tag is
    // found only after the outer pass.
    const Case cases[] = {
        {"wrong password", "PW", 0, true},
        {"damaged outer ciphertext", "pw", l.real_cascade.layer2.ciphertext.offset + 5, true},
        {"damaged outer tag", "pw", l.real_cascade.layer2.tag.offset, true},
        {"damaged inner salt", "pw", l.real_cascade.layer1.salt.offset + 3, false},
        {"damaged inner tag", "pw", l.real_cascade.layer1.tag.offset + 15, false},
    };
    for (const Case& k : cases) {
        Bytes bad = good;
        // An offset of 0 leaves the container intact; XOR with 0x40 changes exactly one bit.
        if (k.flip) bad[k.flip] ^= 0x40;
        write_bytes(c, bad);
        // Stats are read before the attempt, so a failure must leave the record unchanged.
        const auto stats_before = _load_stats();
        // The watch starts just before the decrypt call, so it counts only the files that call
        // creates.
        const CreationWatch watch(dir_);
        try {
            decrypt_file(c, k.password, kUsb);
            ADD_FAILURE() << k.what << ": decrypted";
        } catch (const OperationError& e) {
            EXPECT_EQ(e.what(), kWrongAuth) << k.what;
        }
        // The outer layer fails before anything is created; an inner
        // failure is found while the private temporary file is written, and
        // that file is overwritten and gone before the error is reported.
        if (k.outer_fails) {
            EXPECT_EQ(watch.created(), 0) << k.what;
        }
        // After any failure the folder holds only the unchanged container, and one FAIL entry is
        // logged.
        EXPECT_EQ(names_in(dir_), std::vector<std::string>{"c.bin.kaldren"}) << k.what;
        EXPECT_EQ(read_bytes(c), bad) << k.what;
        EXPECT_EQ(_load_stats(), stats_before) << k.what;
        EXPECT_EQ(load_audit_log().back().result, "FAIL") << k.what;
        EXPECT_FALSE(verify_file(c, k.password, kUsb).ok) << k.what;
    }

    // With the intact container restored, verify and decrypt succeed and the container is replaced
    // by the plain file.
    write_bytes(c, good);
    EXPECT_TRUE(verify_file(c, "pw", kUsb).ok);
    EXPECT_EQ(decrypt_file(c, "pw", kUsb).path, dir_ / "c.bin");
    EXPECT_EQ(read_bytes(dir_ / "c.bin"), data);
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"c.bin"});
}

TEST_F(CascadeFiles, DamagedRealInnerLayerStillFallsBackToTheDecoySlot) {
    // A duress password equal to the real one: the real slot's outer layer
    // opens, its damaged inner layer does not, and the decoy slot is tried
    // next, as before the outer layer alone decided which slot opened.
    write_bytes(dir_ / "d.txt", Bytes(4000, 1));
    const Bytes decoy(321, 9);
    const fs::path c = encrypt_file(dir_ / "d.txt", "same", kUsb, 0, "same", decoy, CIPHER_CASCADE);
    const ContainerLayout l = read_container_layout(c);
    Bytes bad = read_bytes(c);
    // One bit of the real slot's inner tag is flipped, so only that slot's layer 1 fails.
    bad[l.real_cascade.layer1.tag.offset] ^= 1;
    write_bytes(c, bad);
    // The decoy's content is written under the original name, and nothing else remains in the
    // folder.
    EXPECT_EQ(decrypt_file(c, "same", kUsb).path, dir_ / "d.txt");
    EXPECT_EQ(read_bytes(dir_ / "d.txt"), decoy);
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"d.txt"});
}

class Progress : public CascadeFiles {};

TEST_F(Progress, EachOperationReportsItsDataToTheEndAndChangesNothingElse) {
    for (int cipher : {CIPHER_AES, CIPHER_CHACHA20, CIPHER_CASCADE}) {
        // 3 MiB + 5 bytes per cipher, with the cipher id as the seed so each pass uses different
        // data.
        const Bytes data = test::random_data((3 << 20) + 5, static_cast<std::uint32_t>(cipher));
        write_bytes(dir_ / "p.bin", data);
        Seen enc, ver, dec;
        const fs::path c =
            encrypt_file(dir_ / "p.bin", "pw", kUsb, 0, std::nullopt, {}, cipher, enc.callback());
        // Encryption reports plaintext bytes, while verify and decrypt report container bytes
        // (csize).
        enc.expect_complete(data.size(), "encrypt");
        // Chunk by chunk: the encryption's pass and the source's wipe.
        EXPECT_GT(enc.calls.size(), 8u);

        const std::uint64_t csize = fs::file_size(c);
        EXPECT_TRUE(verify_file(c, "pw", kUsb, ver.callback()).ok);
        ver.expect_complete(csize, "verify");

        Seen wrong;
        EXPECT_FALSE(verify_file(c, "nope", kUsb, wrong.callback()).ok);
        // A failed verify may stop early, so it must only never report more than the total.
        for (const auto& [d, t] : wrong.calls) EXPECT_LE(d, t);

        EXPECT_EQ(decrypt_file(c, "pw", kUsb, dec.callback()).path, dir_ / "p.bin");
        dec.expect_complete(csize, "decrypt");
        EXPECT_EQ(read_bytes(dir_ / "p.bin"), data);
        // The container was removed by decryption, so removing the plain file leaves the folder
        // empty for the next cipher.
        fs::remove(dir_ / "p.bin");
    }
}

TEST_F(Progress, FolderBatchesCountTheBytesOfAllTheirFiles) {
    fs::create_directories(dir_ / "tree" / "sub");
    write_bytes(dir_ / "tree" / "a", Bytes(1000, 1));
    write_bytes(dir_ / "tree" / "sub" / "b", Bytes((1 << 20) + 10, 2));
    write_bytes(dir_ / "tree" / "empty", Bytes());
    Seen enc, dec;
    const FolderBatchResult e = encrypt_folder(dir_ / "tree", "pw", kUsb, 0, std::nullopt, {}, {},
                                               CIPHER_AES, enc.callback());
    // The empty file counts as a file but adds no bytes: the total is 1000 + 1 MiB + 10.
    EXPECT_EQ(e.count, 3u);
    enc.expect_complete(1000 + (1 << 20) + 10, "encrypt folder");

    std::uint64_t containers = 0;
    // Container sizes are summed after encryption, because decryption progress is counted in
    // container bytes.
    for (const auto& f : fs::recursive_directory_iterator(dir_ / "tree"))
        if (f.is_regular_file()) containers += f.file_size();
    const FolderBatchResult d = decrypt_folder(dir_ / "tree", "pw", kUsb, {}, dec.callback());
    EXPECT_EQ(d.count, 3u);
    dec.expect_complete(containers, "decrypt folder");
}

// mincore sets bit 0 of a page's byte when that page is resident; after wipe_open_file, none of
// the file's pages may be.
TEST(Wipe, EachPassLeavesThePageCacheAsItWas) {
    test::TempDir dir;
    struct statfs fsinfo {};
    ASSERT_EQ(::statfs(dir.path().c_str(), &fsinfo), 0);
    if (fsinfo.f_type == TMPFS_MAGIC)
        GTEST_SKIP() << "SKIPPED: on tmpfs the page cache is the storage itself";
    constexpr std::size_t kSize = 4 << 20;
    write_bytes(dir / "w", test::random_data(kSize));
    const int fd = ::open((dir / "w").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(wipe_open_file(fd, kSize));
    // A shared mapping of the file lets mincore report residency in the page cache for each page
    // of the file.
    void* map = ::mmap(nullptr, kSize, PROT_READ, MAP_SHARED, fd, 0);
    ASSERT_NE(map, MAP_FAILED);
    // One byte per page of the 4 MiB file.
    std::vector<unsigned char> resident(kSize / static_cast<std::size_t>(::getpagesize()));
    ASSERT_EQ(::mincore(map, kSize, resident.data()), 0);
    std::size_t cached = 0;
    for (unsigned char r : resident) cached += r & 1;
    EXPECT_EQ(cached, 0u) << "pages of the wiped file left in the page cache";
    ::munmap(map, kSize);
    ::close(fd);
}
