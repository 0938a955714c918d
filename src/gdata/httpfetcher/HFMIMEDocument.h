#pragma once
// A multipart body built from parts (headers + body bytes), with a boundary
// that occurs in none of the parts, delivered as one stream with its length.
//
// Used on one thread at a time.

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <memory>

namespace tessaly {

class HFMIMEPart {
 public:
  using Ptr = std::shared_ptr<HFMIMEPart>;
  // Header names are written sorted without regard to case, as "Name: value\r\n",
  // followed by an empty line.
  static Ptr partWithHeaders(const QMap<QString, QString>& headers, const QByteArray& body);
  HFMIMEPart(const QMap<QString, QString>& headers, const QByteArray& body);

  const QByteArray& header() const { return headerData_; }
  const QByteArray& body() const { return bodyData_; }
  qint64 length() const { return headerData_.size() + bodyData_.size(); }
  // Whether `bytes` occurs in the header block or in the body.
  bool containsBytes(const char* bytes, size_t length) const;

 private:
  QByteArray headerData_;
  QByteArray bodyData_;
};

class HFMIMEDocument {
 public:
  static std::unique_ptr<HFMIMEDocument> MIMEDocument() { return std::make_unique<HFMIMEDocument>(); }

  void addPartWithHeaders(const QMap<QString, QString>& headers, const QByteArray& body);
  const QList<HFMIMEPart::Ptr>& parts() const { return parts_; }

  // Builds the body: "\r\n--BOUNDARY\r\n", headers and body for each part, then
  // "\r\n--BOUNDARY--\r\n". Each out-pointer may be null. The stream is a
  // gather stream over the blocks (owned by the caller).
  void generateInputStream(std::unique_ptr<QIODevice>* stream, qint64* length, QString* boundary);

  // Fixes the random sequence used for boundaries (0 = the system's source).
  void seedRandomWith(uint32_t seed) { randomSeed_ = seed; }

 private:
  QString uniqueBoundary();
  uint32_t random();

  QList<HFMIMEPart::Ptr> parts_;
  uint32_t randomSeed_ = 0;
};

}  // namespace tessaly
