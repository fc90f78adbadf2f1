#pragma once
// The join tests' fixture: every test joins in folders of its own, with its own temporary folder
// for the work folder.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "JoinFixtures.h"

namespace join_testing {

const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kBackground{240, 240, 240};

class JoinJob : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(Input());
    std::filesystem::create_directories(Output());
    std::filesystem::create_directories(Temp());
  }
  std::string Input() const { return dir_.File("in"); }
  std::string Output() const { return dir_.File("out"); }
  std::string Temp() const { return dir_.File("temp"); }
  std::string In(const std::string& name) const { return Input() + "/" + name; }
  // The list holds these files of the input folder, in order.
  void ListInputs(const std::vector<std::string>& names) {
    join_.list.rows.clear();
    for (const auto& name : names) join_.list.rows.push_back(In(name));
  }
  std::string Joined(const std::string& name = "joined.bmp") const { return Output() + "/" + name; }
  std::string UserFolder() const { return Temp() + "/pictoweave-" + std::to_string(geteuid()); }
  // After a job only the shared converter and the sweep's lock stay: no job folder, no staged copy.
  void ExpectNothingLeft() const {
    for (const auto& entry : std::filesystem::directory_iterator(UserFolder())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "sweep.lock" || name.rfind("pictoweave-convert-", 0) == 0) << "left behind: " << name;
    }
    for (const auto& entry : std::filesystem::directory_iterator(Output())) {
      EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary result left: " << entry.path();
    }
  }

  testing_support::TempDir dir_;
  testing_support::ScopedEnvironment temp_{"TEMP", dir_.File("temp")};
  JoinHarness join_;
};

}  // namespace join_testing
