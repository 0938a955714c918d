#pragma once
// Stands in for the controller's alerts and questions for one test: records
// what would have been shown and answers every question with "no" (or
// `confirmAnswer`).

#include "app/SlideshowMainObject.h"

#include <QString>

#include <vector>

namespace tessaly::test {

struct Prompted {
  QString title;
  QString message;
  QString selectable;
};

class PromptRecorder {
 public:
  PromptRecorder() : saved_(ShellPrompts::shared()) {
    ShellPrompts::shared().alert = [this](QWidget*, const QString& title, const QString& message) {
      alerts.push_back({title, message, {}});
    };
    ShellPrompts::shared().confirm = [this](QWidget*, const QString& title, const QString& message, const QString&,
                                            const QString&) {
      confirms.push_back({title, message, {}});
      return confirmAnswer;
    };
    ShellPrompts::shared().notice = [this](QWidget*, const QString& title, const QString& message,
                                           const QString& selectable) {
      notices.push_back({title, message, selectable});
    };
  }
  ~PromptRecorder() { ShellPrompts::shared() = saved_; }
  PromptRecorder(const PromptRecorder&) = delete;
  PromptRecorder& operator=(const PromptRecorder&) = delete;

  std::vector<Prompted> alerts;
  std::vector<Prompted> confirms;
  std::vector<Prompted> notices;  // `selectable` set
  bool confirmAnswer = false;     // what every question answers

 private:
  ShellPrompts saved_;
};

}  // namespace tessaly::test
