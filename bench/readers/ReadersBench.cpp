// The XML and JSON readers on the worst documents they accept, against a
// plain document of the same size (a feed of video entries; a list of
// records), measured in the same run: time and peak memory at 1 MiB, 8 MiB
// and the ceiling. The worst documents are built to the readers' own limits:
// as many of the most expensive small nodes as the size allows (empty
// elements, attributes, texts, prefixed names under 256 namespace
// declarations, one huge text; empty arrays, zeros, small objects, short
// strings, 512-deep nesting).
//
// Each case runs in a child process of its own, so one case's memory cannot
// hide another's; the peak is the child's maximum resident size (wait4). The
// "reader x input" column is the memory the reader adds over a child that
// only builds the same-size document, divided by the document's size.
//
// Usage: bench_readers            (every case)
//        bench_readers --case <xml|json> <shape> <bytes>   (one case; used by the above)

#include "gdata/json/JSJsonParser.h"
#include "gdata/xml/GDataXMLInputCheck.h"
#include "gdata/xml/GDataXMLNode.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace tessaly;

namespace {

// `item` repeated, each padded with spaces to `width` bytes, until the text
// (with `head` and `tail`) is `size` bytes.
QByteArray fill(const QByteArray& head, QByteArray item, qsizetype width, const QByteArray& tail, qsizetype size,
                const QByteArray& separator = {}) {
  QByteArray out = head;
  out.reserve(size);
  item += separator;
  if (item.size() < width) item += QByteArray(width - item.size(), ' ');
  const qsizetype room = size - head.size() - tail.size();
  const qsizetype count = room / item.size();
  for (qsizetype i = 0; i < count; ++i) out += item;
  if (!separator.isEmpty() && count > 0) {
    // No separator after the last item.
    const qsizetype at = out.lastIndexOf(separator);
    out[at] = ' ';
  }
  out += QByteArray(size - out.size() - tail.size(), ' ');
  return out + tail;
}

// Bytes an item must take so that its estimated cost stays within the
// reader's budget per byte.
qsizetype widthFor(qsizetype cost, qsizetype perByte) { return (cost + perByte - 1) / perByte + 1; }

QByteArray feedEntry(int i) {
  const QByteArray n = QByteArray::number(i);
  return "<entry gd:etag=\"W/&quot;" + n + "&quot;\"><id>tag:example,2011:video:" + n + "</id>"
         "<published>2011-05-04T10:20:30.000Z</published><updated>2011-05-05T10:20:30.000Z</updated>"
         "<category scheme=\"http://schemas.google.com/g/2005#kind\" term=\"http://gdata.youtube.com/schemas/2007#video\"/>"
         "<title>Video " + n + "</title><content type=\"text\">Description of video " + n + "</content>"
         "<link rel=\"alternate\" type=\"text/html\" href=\"https://example.invalid/watch?v=" + n + "\"/>"
         "<author><name>someone</name><uri>https://example.invalid/users/someone</uri></author>"
         "<media:group><media:title>Video " + n + "</media:title><media:keywords>a, b, c</media:keywords>"
         "<media:thumbnail url=\"https://example.invalid/" + n + ".jpg\" time=\"0:00:01\"/>"
         "<yt:duration seconds=\"" + n + "\"/><yt:videoid>" + n + "</yt:videoid></media:group>"
         "<yt:statistics viewCount=\"" + n + "\" favoriteCount=\"3\"/></entry>";
}

QByteArray xmlDocument(const std::string& shape, qsizetype size) {
  using L = GDataXMLLimits;
  const qsizetype k = L::kMaxTreeBytesPerDocumentByte;
  if (shape == "plain") {
    QByteArray out =
        "<feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:gd=\"http://schemas.google.com/g/2005\" "
        "xmlns:yt=\"http://gdata.youtube.com/schemas/2007\" xmlns:media=\"http://search.yahoo.com/mrss/\">";
    out.reserve(size);
    for (int i = 0;; ++i) {
      const QByteArray entry = feedEntry(i);
      if (out.size() + entry.size() + 7 > size) break;
      out += entry;
    }
    return out + QByteArray(size - out.size() - 7, ' ') + "</feed>";
  }
  if (shape == "elements") return fill("<r>", "<b/>", widthFor(L::kElementCost, k), "</r>", size);
  if (shape == "attributes") {
    QByteArray item = "<b";
    for (int i = 0; i < 8; ++i) item += " a" + QByteArray::number(i) + "=''";
    return fill("<r>", item + "/>", widthFor(L::kElementCost + 8 * L::kAttributeCost, k), "</r>", size);
  }
  if (shape == "texts") return fill("<r>", "<b/>x", widthFor(L::kElementCost + L::kTextCost + 1, k), "</r>", size);
  if (shape == "namespaces") {
    QByteArray head = "<r";
    for (int i = 0; i < L::kMaxNamespacesInScope; ++i)
      head += " xmlns:p" + QByteArray::number(i) + "='urn:" + QByteArray::number(i) + "'";
    head += ">";
    return fill(head, "<p0:b/>", widthFor(L::kElementCost, k), "</r>", size);
  }
  if (shape == "one-text") return "<r>" + QByteArray(size - 7, 'x') + "</r>";
  return {};
}

QByteArray jsonDocument(const std::string& shape, qsizetype size) {
  const qsizetype k = JSJsonBase::kMaxValueBytesPerTextByte;
  // The reader's estimates (JSJsonParser): list entry 48, map 64, map entry 112, string 32.
  if (shape == "plain") {
    QByteArray out = "{\"data\":[";
    out.reserve(size);
    for (int i = 0;; ++i) {
      const QByteArray n = QByteArray::number(i);
      const QByteArray item = (i ? "," : "") + QByteArray("{\"id\":\"10000") + n + "\",\"name\":\"Friend number " + n +
                              "\",\"link\":\"https://example.invalid/profile.php?id=10000" + n + "\"}";
      if (out.size() + item.size() + 2 > size) break;
      out += item;
    }
    return out + QByteArray(size - out.size() - 2, ' ') + "]}";
  }
  if (shape == "empty-arrays") return fill("[", "[]", widthFor(48, k), "]", size, ",");
  if (shape == "zeros") return fill("[", "0", widthFor(48, k), "]", size, ",");
  if (shape == "objects") return fill("[", "{\"a\":0}", widthFor(48 + 64 + 112, k), "]", size, ",");
  if (shape == "strings") return fill("[", "\"ab\"", widthFor(48 + 32, k), "]", size, ",");
  if (shape == "deep") {
    const int depth = int(JSJsonBase::kDefaultMaxDepth) - 1;
    const qsizetype w = widthFor(48, k) / 2 + 1;
    const QByteArray open = "[" + QByteArray(w - 1, ' ');
    const QByteArray close = "]" + QByteArray(w - 1, ' ');
    return fill("[", open.repeated(depth) + close.repeated(depth), 0, "]", size, ",");
  }
  return {};
}

int runCase(const std::string& reader, const std::string& shape, qsizetype size, bool parse) {
  const QByteArray text = reader == "xml" ? xmlDocument(shape, size) : jsonDocument(shape, size);
  if (text.size() != size) {
    std::printf("error 0 built %lld bytes, not %lld\n", static_cast<long long>(text.size()), static_cast<long long>(size));
    return 0;
  }
  if (!parse) {
    std::printf("built 0 -\n");
    return 0;
  }
  QElapsedTimer timer;
  timer.start();
  QString refusal;
  if (reader == "xml") {
    ErrorPtr error;
    auto doc = GDataXMLDocument::documentWithData(text, 0, &error);
    if (!doc) refusal = error ? error->localizedDescription() : QStringLiteral("?");
  } else {
    JSJsonParser parser;
    if (!parser.objectWithData(text).isValid())
      refusal = parser.errorTrace().isEmpty() ? QStringLiteral("?") : parser.errorTrace().last()->localizedDescription();
  }
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  std::printf("%s %.1f %s\n", refusal.isEmpty() ? "accepted" : "refused", ms, qPrintable(refusal.left(90)));
  return 0;
}

struct Outcome {
  std::string verdict;
  double ms = 0;
  double peakMB = 0;
  std::string message;
};

Outcome runChild(const char* self, const std::string& reader, const std::string& shape, qsizetype size, bool parse) {
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  const std::string bytes = std::to_string(size);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(self, self, parse ? "--case" : "--build", reader.c_str(), shape.c_str(), bytes.c_str(), nullptr);
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Outcome o;
  char verdict[32] = {0};
  double ms = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "%31s %lf %n", verdict, &ms, &used) >= 2) {
    o.verdict = verdict;
    o.ms = ms;
    o.message = text.substr(size_t(used));
    while (!o.message.empty() && o.message.back() == '\n') o.message.pop_back();
  } else {
    o.verdict = "crashed";
  }
  o.peakMB = double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && (std::strcmp(argv[1], "--case") == 0 || std::strcmp(argv[1], "--build") == 0))
    return runCase(argv[2], argv[3], std::atoll(argv[4]), std::strcmp(argv[1], "--case") == 0);

  const qsizetype MiB = 1024 * 1024;
  struct Reader {
    const char* name;
    qsizetype ceiling;
    std::vector<std::string> shapes;
  };
  const Reader readers[] = {
      {"xml", GDataXMLLimits::kMaxDocumentBytes, {"elements", "attributes", "texts", "namespaces", "one-text"}},
      {"json", JSJsonBase::kMaxTextBytes, {"empty-arrays", "zeros", "objects", "strings", "deep"}},
  };
  std::printf("%-5s %8s %-12s %-9s %9s %9s %8s %8s %10s\n", "", "MiB", "document", "verdict", "ms", "peak MB",
              "x time", "x memory", "reader x input");
  for (const Reader& r : readers) {
    for (const qsizetype size : {1 * MiB, 8 * MiB, r.ceiling}) {
      const Outcome built = runChild(argv[0], r.name, "plain", size, false);
      const Outcome plain = runChild(argv[0], r.name, "plain", size, true);
      auto row = [&](const std::string& shape, const Outcome& o) {
        const double extra = (o.peakMB - built.peakMB) * double(MiB) / double(size);
        std::printf("%-5s %8.1f %-12s %-9s %9.1f %9.1f %8.2f %8.2f %10.1f %s\n", r.name, double(size) / double(MiB),
                    shape.c_str(), o.verdict.c_str(), o.ms, o.peakMB, o.ms / std::max(0.1, plain.ms),
                    o.peakMB / plain.peakMB, extra, o.verdict == "accepted" ? "" : o.message.c_str());
      };
      row("plain", plain);
      for (const std::string& shape : r.shapes) row(shape, runChild(argv[0], r.name, shape, size, true));
    }
  }
  return 0;
}
