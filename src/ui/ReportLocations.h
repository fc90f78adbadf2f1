#pragma once
// Where the window's error reports say a failure happened: the form's name and one name per
// handler, as reports have always shown them ("in Tilvane2021/08/31.Form1.PushButton2_Click at
// line 12"). Users quote these in their mails, so the texts stay as they are whatever the code's
// own names become. The intake's handlers (PushButton1_Click, PushButton4_Click, PushButton7_Click,
// ListView1_OLEDragDrop) name their places themselves.

namespace report {

inline constexpr const char* kForm = "Form1";  // also the window's object name
inline constexpr const char* kLoad = "Form_Load";
inline constexpr const char* kStartJoining = "PushButton2_Click";
inline constexpr const char* kMoveUp = "PushButton3_Click";
inline constexpr const char* kMoveDown = "PushButton5_Click";
inline constexpr const char* kClearList = "PushButton6_Click";
inline constexpr const char* kHelp = "PushButton8_Click";
inline constexpr const char* kBrowseOutputFolder = "PushButton9_Click";
inline constexpr const char* kChooseBackground = "BackgroundButton_Click";

}  // namespace report
