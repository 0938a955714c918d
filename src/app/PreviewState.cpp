#include "app/PreviewState.h"

#include <algorithm>

namespace tessaly {

void PreviewState::showSelection() {
  shows_ = panelOpen_ ? Shows::Panel : Shows::Slide;
  if (effects_.present) effects_.present(false);
}

void PreviewState::opened(qsizetype slideCount) {
  // An import still running for the project that was open must not select
  // in this one.
  ++personGeneration_;
  clearing_.clear();  // their places were in the project that was open
  selection_ = slideCount > 0 ? 0 : -1;
  if (effects_.select) effects_.select(selection_);
  shows_ = slideCount <= 0 ? Shows::Welcome : panelOpen_ ? Shows::Panel : Shows::Slide;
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

void PreviewState::moved(int index) {
  ++personGeneration_;
  selection_ = index;
  if (effects_.select) effects_.select(index);
  // The slide shown may be the same one at its new place: drawn again only
  // when it changed.
  if (shows_ != Shows::Playing) showSelection();
}

PreviewState::ClearingImport* PreviewState::clearingImport(quint64 import) {
  auto found = std::find_if(clearing_.begin(), clearing_.end(),
                            [import](const ClearingImport& c) { return c.import == import; });
  return found == clearing_.end() ? nullptr : &*found;
}

quint64 PreviewState::importBegan(quint64 token) {
  const quint64 import = ++lastImport_;
  // Imports a person's choice has overtaken give nothing back any more.
  std::erase_if(clearing_, [this](const ClearingImport& c) { return c.token != personGeneration_; });
  if (token != personGeneration_) return import;
  clearing_.push_back({import, token, selection_, 0, false});
  selection_ = -1;
  if (effects_.select) effects_.select(-1);
  return import;
}

void PreviewState::inserted(int at, quint64 import) {
  for (ClearingImport& c : clearing_) {
    if (c.before >= 0 && at <= c.before) ++c.before;
    if (c.import == import) ++c.placed;
  }
  // A clip placed in an empty project: the welcome picture would stay over a
  // show that now has a slide. The clip is selected and shown, as an
  // import's first slide is at its end. (An import's own slides wait for its
  // end.)
  if (import == 0 && shows_ == Shows::Welcome && selection_ < 0) {
    selection_ = at;
    if (effects_.select) effects_.select(at);
    showSelection();
    return;
  }
  if (selection_ < 0 || at > selection_) return;
  ++selection_;
  if (effects_.select) effects_.select(selection_);
}

void PreviewState::refused(int index, qsizetype slideCountAfter, quint64 import) {
  const auto follow = [&](int selected) {
    if (selected > index) --selected;
    return selected >= slideCountAfter ? -1 : selected;
  };
  for (ClearingImport& c : clearing_) {
    c.before = follow(c.before);
    if (c.import == import) --c.placed;
  }
  const int next = follow(selection_);
  selection_ = next;
  if (effects_.select) effects_.select(next);
  if (shows_ == Shows::Slide || shows_ == Shows::Welcome || shows_ == Shows::Panel) showSelection();
  settle(import);
}

void PreviewState::settle(quint64 import) {
  ClearingImport* c = clearingImport(import);
  if (!c || !c->ended || c->placed > 0) return;
  const ClearingImport done = *c;
  std::erase_if(clearing_, [import](const ClearingImport& x) { return x.import == import; });
  if (done.token != personGeneration_) return;
  selection_ = done.before;
  if (effects_.select) effects_.select(selection_);
  if (shows_ != Shows::Playing) showSelection();
}

bool PreviewState::imported(quint64 token, quint64 import, int firstIndex) {
  if (ClearingImport* c = clearingImport(import)) {
    c->ended = true;
    if (c->placed <= 0) {
      settle(import);
      return false;
    }
  }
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

void PreviewState::panelOpened() {
  panelOpen_ = true;
  if (shows_ == Shows::Playing || shows_ == Shows::Welcome) return;
  shows_ = Shows::Panel;
  if (effects_.present) effects_.present(true);
}

void PreviewState::panelChanged() {
  if (!panelOpen_ || shows_ == Shows::Playing || shows_ == Shows::Welcome) return;
  shows_ = Shows::Panel;
  if (effects_.present) effects_.present(true);
}

void PreviewState::panelClosed() {
  panelOpen_ = false;
  if (shows_ == Shows::Panel) showSelection();
}

void PreviewState::slideChanged() {
  if (shows_ == Shows::Playing) return;
  shows_ = panelOpen_ ? Shows::Panel : Shows::Slide;
  if (effects_.present) effects_.present(true);
}

void PreviewState::refresh() {
  if (shows_ == Shows::Slide || shows_ == Shows::Welcome || shows_ == Shows::Panel) {
    if (effects_.present) effects_.present(true);
  }
}

}  // namespace tessaly
