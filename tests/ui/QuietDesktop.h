#pragma once
// The window's desktop with nobody at it: every box answered with OK (and recorded), no folder or
// file chosen, nothing opened, no visit to the site, the program never ended, events left alone
// unless a watcher is set. For the preview's tests and the preview benchmark.

#include <functional>
#include <string>
#include <vector>

#include "DialogSeams.h"
#include "EventPump.h"

struct QuietDialogs : app::Dialogs {
  std::vector<std::string> messages, reports;
  void ShowErrorReport(const std::string& text) override { reports.push_back(text); }
  void ShowMessage(const std::string& text, const std::string&) override { messages.push_back(text); }
  std::string BrowseForFolder(const std::string&, const std::string&) override { return {}; }
  bool AskYesNo(const std::string&) override { return false; }
  std::string Prompt(const std::string&, const std::string&) override { return {}; }
  std::vector<std::string> OpenFiles(const std::string&, const std::string&, const std::string&) override { return {}; }
  std::string ChooseColour(const std::string&) override { return {}; }
  std::string ShowResultMessage(const std::string& text) override {
    messages.push_back(text);
    return {};
  }
};
struct NoVisit : app::RandomDraw {
  int Draw1To100() override { return 50; }
};
struct NoUrls : app::UrlOpener {
  bool Open(const std::string&) override { return true; }
};
struct NoEnd : app::ProgramEnd {
  void EndNow() override {}
};
struct WatchedPump : app::EventPump {
  std::function<void()> every;
  void ProcessEvents() override {
    if (every) every();
  }
};
