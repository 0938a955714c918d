#pragma once
// Stands in for the controller's alerts and questions for one test: records
// what would have been shown and answers every question with "no".

#include "app/SlideshowMainObject.h"

#include <QString>

#include <vector>

namespace tessaly::test {

struct Prompted {
  QString title;
  QString message;
};

class PromptRecorder {
 public:
  PromptRecorder() : saved_(ShellPrompts::shared()) {
    ShellPrompts::shared().alert = [this](QWidget*, const QString& title, const QString& message) {
      alerts.push_back({title, message});
    };
    ShellPrompts::shared().confirm = [this](QWidget*, const QString& title, const QString& message, const QString&,
                                            const QString&) {
      confirms.push_back({title, message});
      return false;
    };
  }
  ~PromptRecorder() { ShellPrompts::shared() = saved_; }
  PromptRecorder(const PromptRecorder&) = delete;
  PromptRecorder& operator=(const PromptRecorder&) = delete;

  std::vector<Prompted> alerts;
  std::vector<Prompted> confirms;

 private:
  ShellPrompts saved_;
};

}  // namespace tessaly::test
