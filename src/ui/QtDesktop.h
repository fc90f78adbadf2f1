#pragma once
// The desktop seams as the program has them: Qt's message boxes and dialogs, a random draw, the
// web browser, the event loop, and the immediate end of the program.

#include <QWidget>
#include <random>

#include "DialogSeams.h"
#include "EventPump.h"

class QtDialogs : public app::Dialogs {
 public:
  explicit QtDialogs(QWidget* owner = nullptr) : owner_(owner) {}
  void SetOwner(QWidget* owner) { owner_ = owner; }
  void ShowErrorReport(const std::string& text) override;
  void ShowMessage(const std::string& text, const std::string& title) override;
  std::string BrowseForFolder(const std::string& prompt, const std::string& startFolder) override;
  bool AskYesNo(const std::string& text) override;
  std::string Prompt(const std::string& text, const std::string& initial) override;
  std::vector<std::string> OpenFiles(const std::string& title, const std::string& filter,
                                     const std::string& startFolder) override;
  std::string ChooseColour(const std::string& initial) override;
  std::string ShowResultMessage(const std::string& text) override;

 private:
  QWidget* owner_;
};

// Seeded from the time of day, as the start-up draw always was.
class QtRandomDraw : public app::RandomDraw {
 public:
  QtRandomDraw();
  int Draw1To100() override;

 private:
  std::mt19937 generator_;
};

// Opens through the desktop's opener (xdg-open), or Qt's own way where there is none.
class QtUrlOpener : public app::UrlOpener {
 public:
  bool Open(const std::string& address) override;
};

class QtEventPump : public app::EventPump {
 public:
  void ProcessEvents() override;
};

class QtProgramEnd : public app::ProgramEnd {
 public:
  void EndNow() override;
};

// CR LF and CR in a shown text are line breaks.
QString ShownText(const std::string& text);
