// Parses and writes a feed of 1,000 video entries through the GData object
// model and reports time and allocations, each as a ratio to the baseline:
// parsing and writing the same text as a plain XML tree (the layer the model
// sits on), measured in the same run.
//
// Usage: bench_gdata [repetitions]   (best of the repetitions is reported)

#include "gdata/base/GDataFeedBase.h"
#include "gdata/xml/GDataXMLNode.h"

#include <libxml/xmlmemory.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>

using namespace tessaly;

// ---- allocation counting: C++ new and libxml2's allocator --------------------------------

namespace {
// Counts allocations made through the replaced global operator new and through libxml2's malloc,
// realloc and strdup hooks. Relaxed ordering is enough because the total is only read before and
// after each run.
std::atomic<long> gAllocations{0};

void* countingMalloc(size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n);
}
// Each realloc call counts as one allocation, whether or not the block moves.
void* countingRealloc(void* p, size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::realloc(p, n);
}
char* countingStrdup(const char* s) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return strdup(s);
}
}  // namespace

// A zero-byte request asks malloc for one byte, so a usable pointer still comes back. A failed
// malloc throws std::bad_alloc.
void* operator new(size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The deletes free with std::free because the memory came from std::malloc. Frees are not counted.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// Builds the text once, outside any timing. Each entry's number n fills its etag, id, titles,
// links and counters, so no two entries are alike, and each entry also carries an element in a
// namespace the model does not know.
QByteArray makeFeed(int entries) {
  QByteArray xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:gd=\"http://schemas.google.com/g/2005\" "
      "xmlns:openSearch=\"http://a9.com/-/spec/opensearch/1.1/\" xmlns:yt=\"http://gdata.youtube.com/schemas/2007\" "
      "xmlns:media=\"http://search.yahoo.com/mrss/\" gd:kind=\"http://gdata.youtube.com/schemas/2007#video\">"
      "<id>feed</id><title>Uploads</title><openSearch:totalResults>1000</openSearch:totalResults>";
  for (int i = 0; i < entries; ++i) {
    const QByteArray n = QByteArray::number(i);
    xml += "<entry gd:etag=\"W/&quot;" + n + "&quot;\"><id>tag:example,2011:video:" + n + "</id>"
           "<published>2011-05-04T10:20:30.000Z</published><updated>2011-05-05T10:20:30.000Z</updated>"
           "<category scheme=\"http://schemas.google.com/g/2005#kind\" term=\"http://gdata.youtube.com/schemas/2007#video\"/>"
           "<title>Video " + n + "</title><content type=\"text\">Description of video " + n + "</content>"
           "<link rel=\"alternate\" type=\"text/html\" href=\"https://example.invalid/watch?v=" + n + "\"/>"
           "<link rel=\"self\" href=\"https://example.invalid/feeds/videos/" + n + "\"/>"
           "<author><name>someone</name><uri>https://example.invalid/users/someone</uri></author>"
           "<media:group><media:title>Video " + n + "</media:title><media:keywords>a, b, c</media:keywords>"
           "<media:thumbnail url=\"https://example.invalid/" + n + ".jpg\" time=\"0:00:01\"/>"
           "<yt:duration seconds=\"" + n + "\"/><yt:videoid>" + n + "</yt:videoid></media:group>"
           "<yt:statistics viewCount=\"" + n + "\" favoriteCount=\"3\"/><x:unknown xmlns:x=\"urn:x\">kept</x:unknown>"
           "</entry>";
  }
  return xml + "</feed>";
}

struct Measure {
  double ms;
  long allocations;
};

// Keeps the fastest wall time of the reps runs; the 1e300 start lets the first run always replace
// it. The allocation count is the last run's count, not the fastest run's.
Measure best(int reps, const std::function<void()>& work) {
  Measure m{1e300, 0};
  for (int i = 0; i < reps; ++i) {
    const long before = gAllocations.load();
    QElapsedTimer t;
    t.start();
    work();
    m.ms = std::min(m.ms, double(t.nsecsElapsed()) / 1e6);
    m.allocations = gAllocations.load() - before;
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  // Installed before any libxml2 work, so every parser allocation goes through the counting hooks.
  xmlMemSetup(std::free, countingMalloc, countingRealloc, countingStrdup);
  QCoreApplication app(argc, argv);
  // An argument of 0, a negative number or non-numeric text becomes 1 repetition; without an
  // argument, 5.
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const QByteArray text = makeFeed(1000);

  // Each run adds a value from its result to sink, and sink is printed at the end.
  size_t sink = 0;
  const Measure baseParse = best(reps, [&] {
    auto doc = GDataXMLDocument::documentWithData(text);
    sink += doc->rootElement()->childCount();
  });
  // Parsed outside the timer, so the write baseline measures only serializing.
  auto baseDoc = GDataXMLDocument::documentWithData(text);
  const Measure baseWrite = best(reps, [&] { sink += baseDoc->XMLData().size(); });

  // Holds the last parsed model; the write pass and the entry check below both use it.
  GDataFeedBase::Ptr feed;
  const Measure modelParse = best(reps, [&] {
    feed = GDataFeedBase::feedWithXMLData(text);
    sink += feed->entries().size();
  });
  const Measure modelWrite = best(reps, [&] { sink += feed->XMLDocument()->XMLData().size(); });

  // Checked after timing. A count other than 1000 means the model parse lost or gained entries, so
  // the table is not printed and main exits with 1.
  if (feed->entries().size() != 1000) {
    std::fprintf(stderr, "expected 1000 entries, got %lld\n", static_cast<long long>(feed->entries().size()));
    return 1;
  }
  std::printf("feed of 1000 entries, %lld bytes (best of %d)\n", static_cast<long long>(text.size()), reps);
  std::printf("%-28s %10s %12s %10s %12s\n", "", "ms", "allocations", "x time", "x allocs");
  // Each row divides by its baseline, so the baseline rows read 1.00. The allocation ratio divides
  // by at least 1 in case the baseline made no allocations.
  auto row = [](const char* name, const Measure& m, const Measure& base) {
    std::printf("%-28s %10.2f %12ld %10.2f %12.2f\n", name, m.ms, m.allocations, m.ms / base.ms,
                double(m.allocations) / double(std::max(1L, base.allocations)));
  };
  row("baseline: XML tree parse", baseParse, baseParse);
  row("object model parse", modelParse, baseParse);
  row("baseline: XML tree write", baseWrite, baseWrite);
  row("object model write", modelWrite, baseWrite);
  std::printf("(checksum %zu)\n", sink);
  return 0;
}
