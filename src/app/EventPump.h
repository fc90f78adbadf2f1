#pragma once
// Lets the window handle what is pending (paint, clicks) during long work on its thread:
// QCoreApplication::processEvents in the program, a counter in tests, nothing on the command line.

namespace app {

class EventPump {
 public:
  virtual ~EventPump() = default;
  virtual void ProcessEvents() = 0;
};

class NoEventPump : public EventPump {
 public:
  void ProcessEvents() override {}
};

}  // namespace app
