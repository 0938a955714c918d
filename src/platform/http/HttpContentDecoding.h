#pragma once
// The "Content-Encoding" of an answer and a decoder for the codings the
// fetchers read. The transfer (HttpTransfer) never decodes: it hands the body
// on as received, and the head it reports names the coding (contentCodings),
// so each owner decides. The GData fetcher decodes gzip and deflate itself (an
// answer reaches its callers as the platform's URL loading would hand it:
// decoded); the request library asks for gzip and inflates it by its own
// rules. Any other coding is refused by both with its name, never passed on
// as if it were the body.
//
// One decoder per body; one thread at a time.

#include "platform/http/HttpHeaders.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tessaly {

// The codings applied to the body, outermost last, lower case, without
// "identity" (so empty for a body sent as it is).
QStringList httpContentCodings(const HttpHeaders& headers);

class HttpContentDecoder {
 public:
  // A decoder for `codings` (httpContentCodings), or nullptr when they
  // include one this decoder does not read (*unsupported: its name). Empty
  // codings need no decoder: nullptr with *unsupported left empty.
  static std::unique_ptr<HttpContentDecoder> forCodings(const QStringList& codings, QString* unsupported);

  ~HttpContentDecoder();
  HttpContentDecoder(const HttpContentDecoder&) = delete;
  HttpContentDecoder& operator=(const HttpContentDecoder&) = delete;

  // Decodes the next bytes of the body, handing the output to `sink` in
  // pieces; false with *error (in words for a person) when the data is not
  // in the coding, or when `sink` answers false (then *error is left empty).
  bool decode(const QByteArray& bytes, const std::function<bool(const QByteArray&)>& sink, QString* error);
  // Whether the coded stream came to its end (of its last member, for gzip
  // made of several members, each of which is decoded); a body cut short
  // did not. Bytes after the end that are not a further gzip member are
  // refused as data after its end.
  bool isComplete() const { return complete_; }
  QString coding() const { return coding_; }

 private:
  explicit HttpContentDecoder(QString coding);
  struct Stream;
  std::unique_ptr<Stream> stream_;
  QString coding_;
  bool complete_ = false;
};

}  // namespace tessaly
