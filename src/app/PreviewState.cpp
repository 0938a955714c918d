#include "app/PreviewState.h"

namespace tessaly {

void PreviewState::showSelection() {
  shows_ = Shows::Slide;
  if (effects_.present) effects_.present(false);
}

void PreviewState::opened(qsizetype slideCount) {
  // An import still running for the project that was open must not select
  // in this one.
  ++personGeneration_;
  selection_ = slideCount > 0 ? 0 : -1;
  if (effects_.select) effects_.select(selection_);
  shows_ = slideCount > 0 ? Shows::Slide : Shows::Welcome;
  if (effects_.present) effects_.present(true);
}

void PreviewState::madeNew() { opened(0); }

void PreviewState::selected(int index) {
  ++personGeneration_;
  selection_ = index;
  if (effects_.select) effects_.select(index);
  // While the show plays, the director's frames stay; the stop shows the
  // slide it stopped on.
  if (shows_ != Shows::Playing) showSelection();
}

void PreviewState::deleted(int index) {
  ++personGeneration_;
  selection_ = index;
  if (effects_.select) effects_.select(index);
  showSelection();
}

void PreviewState::importBegan(quint64 token) {
  if (token != personGeneration_) return;
  selection_ = -1;
  if (effects_.select) effects_.select(-1);
}

void PreviewState::inserted(int at) {
  if (selection_ < 0 || at > selection_) return;
  ++selection_;
  if (effects_.select) effects_.select(selection_);
}

void PreviewState::refused(int index, qsizetype slideCountAfter) {
  int next = selection_;
  if (next > index) --next;
  if (next >= slideCountAfter) next = -1;
  selection_ = next;
  if (effects_.select) effects_.select(next);
  if (shows_ == Shows::Slide || shows_ == Shows::Welcome) showSelection();
}

bool PreviewState::imported(quint64 token, int firstIndex) {
  if (token != personGeneration_) return false;
  selection_ = firstIndex;
  if (effects_.select) effects_.select(firstIndex);
  if (shows_ != Shows::Playing) showSelection();
  return true;
}

void PreviewState::played() {
  shows_ = Shows::Playing;
  if (effects_.present) effects_.present(false);
}

void PreviewState::stopped(int index) {
  if (shows_ != Shows::Playing) return;
  ++personGeneration_;
  selection_ = index;
  if (effects_.select) effects_.select(index);
  showSelection();
}

void PreviewState::roadShown() {
  shows_ = Shows::Road;
  if (effects_.present) effects_.present(false);
}

void PreviewState::roadEnded() {
  if (shows_ == Shows::Road) showSelection();
}

void PreviewState::slideChanged() {
  if (shows_ == Shows::Playing) return;
  shows_ = Shows::Slide;
  if (effects_.present) effects_.present(true);
}

void PreviewState::refresh() {
  if (shows_ == Shows::Slide || shows_ == Shows::Welcome) {
    if (effects_.present) effects_.present(true);
  }
}

}  // namespace tessaly
