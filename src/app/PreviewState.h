#pragma once
// What the main window's preview shows and which slide is selected: one
// owner for both, changed only through the named events below. Every road
// (clicks, the import, playback, opening and making projects, deleting,
// the export and DVD roads) reports to it; none sets the selection or
// draws a slide into the preview from its own timer or queued callback.
//
// A person's choice wins over a queued one: an import clears the selection
// as it begins and selects its first slide as it ends only when nobody
// chose a slide (or opened another project) since the import was asked for.
// An import none of whose slides stays in the show (every photo refused)
// gives back the selection it cleared.
//
// Pure state: the controller gives it the two effects (apply a selection to
// the project and the panels; draw what shows() says) and it calls them in
// the order the events need. Main thread.

#include <QtGlobal>

#include <functional>
#include <vector>

namespace tessaly {

class PreviewState {
 public:
  enum class Shows {
    Welcome,  // "add photos ...": the project has no slides
    Slide,    // the selected slide's still (a clip slide: its poster picture)
    Playing,  // the director's frames
    Road,     // a picture a road drew itself (the DVD menu design, an editor's sample)
    Panel,    // the open pan-and-zoom panel's picture of the selected slide (what it edits)
  };
  struct Effects {
    std::function<void(int index)> select;  // the selection's side effects; -1 for none
    // Draw what shows() and selection() say; `again` also when the slide
    // shown is the selected one already (its pictures changed).
    std::function<void(bool again)> present;
  };

  explicit PreviewState(Effects effects) : effects_(std::move(effects)) {}

  int selection() const { return selection_; }
  Shows shows() const { return shows_; }

  // A project was opened (or the one reopened at start-up was shown): its
  // first slide is selected and shown, or the welcome picture.
  void opened(qsizetype slideCount);
  // A new, empty project: nothing selected, the welcome picture.
  void madeNew();
  // A person chose a slide (-1: none). The preview follows.
  void selected(int index);
  // Slides were taken out by a person; `index` is the slide selected after
  // it (-1: none). The preview shows it.
  void deleted(int index);
  // A person moved slides (a timeline drag, the arrange window); `index` is
  // where the slide to select is now (-1: none). The highlight, the preview
  // and the commands that follow all name that slide.
  void moved(int index);
  // An import was asked for; the token it hands back to importBegan() and
  // imported().
  quint64 importAsked() const { return personGeneration_; }
  // The import starts placing its photos: the selection is cleared unless
  // a person chose one since the request. The picture stays meanwhile.
  // Answers the import's number, which the events of its slides carry.
  quint64 importBegan(quint64 token);
  // A slide was placed at `at` (inserted or appended) by a road that is not
  // a person's choice (an import: `import` is its number; a clip: 0): a
  // selection at or after it moves along with its slide. A clip placed while
  // the welcome picture shows is selected and shown.
  void inserted(int at, quint64 import = 0);
  // A slide of import `import` left the project without a person asking
  // (it was refused); `index` is its place. The selection keeps its slide
  // when it can. When the import has ended and none of its slides is left,
  // the selection it cleared comes back (unless a person chose since).
  void refused(int index, qsizetype slideCountAfter, quint64 import = 0);
  // Import `import` ended; `firstIndex` is its first slide. Selected and
  // shown only when nobody chose otherwise since the request; with no slide
  // of it left, the selection it cleared comes back instead. True when its
  // first slide was selected.
  bool imported(quint64 token, quint64 import, int firstIndex);
  // Playback began / stopped on slide `index`.
  void played();
  void stopped(int index);
  // A road drew a picture of its own in the preview (the DVD menu design,
  // a colour or caption sample).
  void roadShown();
  // The pan-and-zoom panel opened: while it is open the selection shows as
  // the panel edits it (Shows::Panel) wherever the selected slide's still
  // would show. panelChanged(): its edit changed that picture. Closed, the
  // selected slide's still shows again.
  void panelOpened();
  void panelChanged();
  void panelClosed();
  bool isPanelOpen() const { return panelOpen_; }
  // Its road ended (the menu chooser left, the export or disc image made,
  // its dialog closed): the preview shows the selection again.
  void roadEnded();
  // What the preview shows must be drawn again: the view was (re)made or
  // resized.
  void refresh();
  // The selected slide's pictures or caption changed (turned, recoloured,
  // captioned): its still is shown again, in place of a road's picture too.
  void slideChanged();

 private:
  void showSelection();
  // An import that cleared the selection, until it ended with slides in the
  // show or gave the selection back.
  struct ClearingImport {
    quint64 import = 0;
    quint64 token = 0;   // the person's generation it cleared in
    int before = -1;     // the selection it cleared, kept on its slide
    int placed = 0;      // its slides in the show
    bool ended = false;
  };
  ClearingImport* clearingImport(quint64 import);
  // Gives `import`'s cleared selection back once it ended with no slide.
  void settle(quint64 import);

  Effects effects_;
  int selection_ = -1;
  Shows shows_ = Shows::Welcome;
  bool panelOpen_ = false;
  // Grows with every choice a queued road must not undo.
  quint64 personGeneration_ = 0;
  quint64 lastImport_ = 0;
  std::vector<ClearingImport> clearing_;
};

}  // namespace tessaly
