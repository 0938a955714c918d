#pragma once
// The input the coded-body targets share, so one corpus serves them all: a
// line naming the Content-Encoding, one byte choosing the size of the pieces
// the body arrives in (1 to 4081 bytes), then the body.

#include "FuzzSupport.h"

#include "platform/http/HttpContentDecoding.h"
#include "platform/http/HttpHeaders.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace tessaly::fuzz {

struct CodedBody {
  QStringList codings;
  qsizetype piece = 1;
  QByteArray body;
};

// nullopt for an input too short to hold the line and the piece byte.
inline std::optional<CodedBody> codedBodyOf(const uint8_t* data, size_t size) {
  const QByteArray input = bytesOf(data, size);
  const qsizetype newline = input.indexOf('\n');
  if (newline < 0 || newline + 1 >= input.size()) return std::nullopt;
  HttpHeaders headers;
  headers.append(QStringLiteral("Content-Encoding"), QString::fromLatin1(input.left(newline)));
  return CodedBody{httpContentCodings(headers), 1 + uchar(input[newline + 1]) * 16, input.mid(newline + 2)};
}

}  // namespace tessaly::fuzz
