#pragma once
// The button subpicture of a DVD menu: spumux lays the three four-colour
// button-state pictures and the button areas of the chosen menu template
// over the menu's motion stream, writing the result into a work file, and
// the menu section of "dvd.xml" is made to play title k from button k and to
// loop the menu on its first cell.
//
// The authoring run makes one per run and runs image_spumux() to its end on
// its calling thread before it writes "dvd.xml".

#include <QList>
#include <QRectF>
#include <QString>

#include <atomic>
#include <mutex>

namespace tessaly {

class Task;

class SpumuxObject {
 public:
  // Tool paths, the menu stream (the project's encoded-movie path for
  // 960 x 540 without extension, "_dvdmenu", ".mpg") and the work file.
  SpumuxObject();

  // The whole step: the current template's button areas, the XML, the tool,
  // the menu section. False (with error()) when the XML cannot be written or
  // the tool is missing or fails; the menu section is then empty.
  bool image_spumux();
  // Stops a running tool (any thread); image_spumux() then answers false.
  void cancel();

  // Writes "spumux.xml" from the "spumux_template" resource.
  bool createXMLFile();
  // Runs spumux: standard input the menu stream, standard output the work
  // file, "VIDEO_FORMAT" by the project's TV system.
  bool run_spumuxCommand();
  void createMenuCode();

  // ---- Texts, as plain functions ----
  // One "<button .../>" line per rectangle: name i + 1; x0, y0 cut to
  // integers, x1 = x0 + width and y1 = y0 + height cut to integers; up and
  // left the previous button (1 for the first two), down and right the next
  // (1 for the last).
  static QString buttonLines(const QList<QRectF>& rects);
  // "<button> jump title k; </button>" for k = 1..n, then the menu stream's
  // vob line (the path written as XML text).
  static QString menuCode(int buttons, const QString& menuStream);
  // The template with its three picture paths and the button lines filled in.
  static QString fillTemplate(const QString& templ, const QString& normal, const QString& highlight,
                              const QString& selected, const QString& buttons);

  QList<QRectF> buttonRectArray() const { return buttonRectArray_; }
  void setButtonRectArray(const QList<QRectF>& rects) { buttonRectArray_ = rects; }
  QString inputMpegFilePath() const { return inputMpegFilePath_; }
  void setInputMpegFilePath(const QString& path) { inputMpegFilePath_ = path; }
  QString outputMpegFilePath() const { return outputMpegFilePath_; }
  void setOutputMpegFilePath(const QString& path) { outputMpegFilePath_ = path; }
  QString xmlFilePath() const { return xmlFilePath_; }
  QString strMenuSectionCode() const { return strMenuSectionCode_; }
  QString error() const { return error_; }

 private:
  QList<QRectF> buttonRectArray_;
  QString inputMpegFilePath_;
  QString outputMpegFilePath_;
  QString pathToSpumux_;
  QString pathToPngquant_;
  QString xmlFilePath_;
  QString strMenuSectionCode_;
  QString error_;
  std::atomic<bool> cancelled_{false};
  std::mutex taskMutex_;
  Task* task_ = nullptr;  // the running tool
};

// Text made safe for an XML attribute or element ("&", "<", ">", '"', "'").
QString xmlEscaped(const QString& text);

}  // namespace tessaly
