#pragma once
// The benchmarks' inputs: every regular file of a folder, in name order (001.bmp, 002.bmp, ...).

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

inline std::vector<std::string> FilesOf(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}
