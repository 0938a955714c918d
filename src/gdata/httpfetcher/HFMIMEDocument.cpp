/*
 * Builds a multipart MIME body. Each part keeps its header block as UTF-8 next to its body.
 * generateInputStream picks a boundary that no part's header or body contains, then lines up
 * separator, header and body for each part plus a closing line into one gathered stream. It
 * reports that stream's byte length and the boundary, so parts must all be added before it is
 * called.
 */
#include "gdata/httpfetcher/HFMIMEDocument.h"

#include "gdata/base/GDataUtilities.h"
#include "gdata/httpfetcher/HFGatherInputStream.h"

#include <QRandomGenerator>

#include <algorithm>

namespace tessaly {

HFMIMEPart::Ptr HFMIMEPart::partWithHeaders(const QMap<QString, QString>& headers, const QByteArray& body) {
  return std::make_shared<HFMIMEPart>(headers, body);
}

HFMIMEPart::HFMIMEPart(const QMap<QString, QString>& headers, const QByteArray& body) : bodyData_(body) {
  QStringList names = headers.keys();
  // Sorting names case-insensitively fixes the header order regardless of letter case.
  std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  QString block;
  for (const QString& name : names) block += QStringLiteral("%1: %2\r\n").arg(name, headers.value(name));
  // The blank line ends the header block, which the body follows directly.
  block += QStringLiteral("\r\n");
  headerData_ = block.toUtf8();
}

bool HFMIMEPart::containsBytes(const char* bytes, size_t length) const {
  // Header and body are searched separately.
  return memsrch(bytes, length, headerData_.constData(), size_t(headerData_.size())) ||
         memsrch(bytes, length, bodyData_.constData(), size_t(bodyData_.size()));
}

void HFMIMEDocument::addPartWithHeaders(const QMap<QString, QString>& headers, const QByteArray& body) {
  parts_ << HFMIMEPart::partWithHeaders(headers, body);
}

uint32_t HFMIMEDocument::random() {
  // A nonzero randomSeed_ gives a repeatable sequence: it is returned, then incremented.
  if (randomSeed_) return randomSeed_++;
  return QRandomGenerator::system()->generate();
}

QString HFMIMEDocument::uniqueBoundary() {
  QString candidate = QStringLiteral("END_OF_PART");
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (attempt > 0)
      candidate = QStringLiteral("%1_%2").arg(QStringLiteral("END_OF_PART")).arg(random(), 8, 16, QLatin1Char('0'));
    const QByteArray bytes = candidate.toUtf8();
    bool used = std::any_of(parts_.begin(), parts_.end(), [&](const HFMIMEPart::Ptr& p) {
      return p->containsBytes(bytes.constData(), size_t(bytes.size()));
    });
    if (!used) return candidate;
  }
  // After ten candidates all found in some part, two random words are used without a further
  // check.
  uint32_t a = random(), b = random();
  return QStringLiteral("%1_pelvanq_%2").arg(a, 8, 16, QLatin1Char('0')).arg(b, 8, 16, QLatin1Char('0'));
}

void HFMIMEDocument::generateInputStream(std::unique_ptr<QIODevice>* stream, qint64* length, QString* boundary) {
  const QString b = uniqueBoundary();
  const QByteArray separator = QStringLiteral("\r\n--%1\r\n").arg(b).toUtf8();
  const QByteArray closing = QStringLiteral("\r\n--%1--\r\n").arg(b).toUtf8();
  QList<QByteArray> blocks;
  qint64 total = 0;
  for (const HFMIMEPart::Ptr& part : parts_) {
    blocks << separator << part->header() << part->body();
    // For boundary "END_OF_PART", the separator is 17 bytes and the closing 19, so one part of
    // length L totals 36 + L.
    total += separator.size() + part->length();
  }
  blocks << closing;
  total += closing.size();
  if (stream) *stream = HFGatherInputStream::streamWithArray(blocks);
  if (length) *length = total;
  if (boundary) *boundary = b;
}

}  // namespace tessaly
