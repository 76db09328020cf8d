#pragma once
// Test fixtures that keep every test away from the real home folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kaldren::test {

// A fresh temporary folder, removed with everything in it on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Points HOME and the program's folder at temporary folders and re-derives
// every state path from them, for the duration of one test.
class TempHome : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    const std::filesystem::path& home() const { return home_.path(); }
    const std::filesystem::path& script_dir() const { return script_.path(); }
    // Re-reads the paths, e.g. after creating the portable flag.
    void reinit_paths();

  private:
    TempDir home_;
    TempDir script_;
    std::string saved_home_;
    bool had_home_ = false;
};

std::vector<std::uint8_t> random_data(std::size_t n, std::uint32_t seed = 1);
void write_bytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& data);
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& p);
// The names in a folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& dir);
bool is_root();

}  // namespace kaldren::test
